// Shared by the reliability tests: the list file's bytes and the program
// state each test starts from.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "platform/script_host.h"
#include "shell/addrman.h"
#include "tui/dialog.h"
#include "tui/menu.h"

namespace reliability {

inline std::string Record(const std::string& name, const std::string& vorname = "HANS") {
    return "\"" + name + "\"\r\n\"" + vorname +
           "\"\r\n\"12345\"\r\n\"BERLIN\"\r\n\"HAUPTSTR. 1\"\r\n\"030 123        \"\r\n\r\n";
}

inline std::string ListFile() {
    std::ifstream in("liste.dat", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteList(const std::string& bytes) { std::ofstream("liste.dat", std::ios::binary) << bytes; }

inline std::string Text(int row, int col, int length) {
    std::string text;
    for (int c = col; c < col + length; ++c) text += char(script::CharAt(row, c));
    return text;
}

// The program as after its start-up; menus and forms of an earlier test closed.
inline void StartProgram() {
    tui::MenuClose(-1);
    while (tui::DialogDepth() > 0) tui::DialogClose();
    script::Start();
    shell::StartUp();
}

}  // namespace reliability
