// addrman's start-up and main menu loop.
#pragma once

#include <cstdint>
#include <string>

namespace shell {

// The main menu in the menu markup; built once, then only the menu engine
// writes into it (each level's state lives in the bytes after its "{").
inline std::string MainMenu;
// The menu engine's result area: word 1 the main menu's choice, word 2 the
// help submenu's.
inline int16_t MenuResult[17] = {};

void CursorHook(int16_t flag);  // shows (non-zero) or hides the text cursor
void KeyIdleHook();             // nothing to do while waiting

void StartUp();
[[noreturn]] void MainLoop();  // ends through "Ende" or a missing list file

}  // namespace shell
