#include "shell/error_handler.h"

#include <initializer_list>
#include <string>

#include "platform/errors.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "tui/input.h"
#include "tui/text.h"
#include "tui/windows.h"

namespace shell {
namespace {

bool installed = false;

// The red "Fehler" window over rows 7 to 12, columns 18 to 57. Its texts
// stand on rows 9 and 10, with a blank row and a blank column between them
// and the frame: at most kLineWidth characters from column 20 on.
constexpr int16_t kTop = 7, kLeft = 18, kHeight = 6, kWidth = 40;
constexpr int16_t kLineWidth = kWidth - 4;

struct Message {
    int16_t row, col;  // col 0: centred inside the frame
    const char* text;  // code page 437
};

// After a tone; returns the key that closed it.
uint16_t ShowError(int hertz, std::initializer_list<Message> lines) {
    pc::Tone(hertz, 3);
    tui::OpenWindow(kTop, kLeft, kHeight, kWidth, 0x4B, 2, 0);
    tui::SetWindowTitle(2, "Fehler", 0x3F);
    for (const Message& line : lines) {
        int16_t length = int16_t(std::char_traits<char>::length(line.text));
        int16_t col = line.col ? line.col : int16_t(kLeft + 1 + (kWidth - 2 - length) / 2);
        tui::PrintAt(line.row, col, line.text);
    }
    uint16_t key = tui::GetKey(-1);
    tui::CloseWindow();
    return key;
}

// What is wrong with the list file, in one line; nullptr for the errors
// that are not the file's (they go on silently).
const char* FileTrouble(int16_t number, bool saving) {
    switch (number) {
        case pc::FileNotFound: return "Datei nicht gefunden !";  // while saving: the directory went
        case pc::DiskFull: return "Kein Platz mehr f\x81r die Liste !";
        case pc::PermissionDenied: return "Zugriff auf die Liste verweigert !";
        case pc::DiskNotReady: return "Datentr\x84ger nicht bereit !";
        case pc::DiskMediaError: return "Lesefehler in der Liste !";
        case pc::PathFileAccessError: return "Liste ist keine normale Datei !";
        case pc::PathNotFound: return "Verzeichnis nicht gefunden !";
        case pc::FileChanged: return "Liste wurde inzwischen ge\x84ndert !";
        case pc::FileInUse: return "Liste wird gerade gelesen !";
        case pc::ReadOnlyFile: return "Liste ist schreibgesch\x81tzt !";
        case pc::DiskWriteError: return "Schreibfehler in der Liste !";
        default:
            // A failed save is never silent.
            return saving ? "Schreibfehler in der Liste !" : nullptr;
    }
}

Resume Handle(const pc::RunTimeError& error) {
    switch (error.number) {
        case pc::OutOfPaper:
        case pc::DeviceIoError: {
            uint16_t key = ShowError(400, {{9, 25, "Kein Drucker eingeschaltet !"},
                                           {10, 22, "Einschalten und weiter mit Taste"}});
            // Esc is the way out: without it an absent printer would hold the user for good.
            return key == key::Esc ? Resume::Abandon : Resume::Retry;
        }
        case pc::FileNotFound:
            if (!error.saving) {
                ShowError(600, {{9, 28, "Datei nicht gefunden !"}});
                pc::ClearScreen(0x07);
                pc::ExitProgram(0);
            }
            break;
        case pc::DeviceTimeout:
        case pc::InputPastEnd: return Resume::Continue;
        default: break;
    }
    // The list file: what is wrong, and that the file is as it was.
    const char* trouble = FileTrouble(error.number, error.saving);
    if (!trouble) return Resume::Continue;
    ShowError(600, {{9, 0, trouble}, {10, 0, error.saving ? "Nichts gespeichert, weiter mit Taste" : "Weiter mit Taste"}});
    return Resume::Continue;
}

}  // namespace

void InstallErrorHandler() { installed = true; }

Resume HandleRunTimeError(const pc::RunTimeError& error) {
    return installed ? Handle(error) : Resume::NotInstalled;
}

}  // namespace shell
