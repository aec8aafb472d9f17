#include "shell/error_handler.h"

#include <initializer_list>

#include "platform/dos_files.h"
#include "platform/errors.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "tui/input.h"
#include "tui/text.h"
#include "tui/windows.h"

namespace shell {
namespace {

bool installed = false;


struct Message {
    int16_t row, col;
    const char* text;  // code page 437
};

// The red "Fehler" window over rows 7 to 12, columns 18 to 57, after a
// tone; returns the key that closed it.
uint16_t ShowError(int hertz, std::initializer_list<Message> lines) {
    pc::Tone(hertz, 3);
    tui::OpenWindow(7, 18, 6, 40, 0x4B, 2, 0);
    tui::SetWindowTitle(2, "Fehler", 0x3F);
    for (const Message& line : lines) tui::PrintAt(line.row, line.col, line.text);
    uint16_t key = tui::GetKey(-1);
    tui::CloseWindow();
    return key;
}

Resume Handle(int16_t number) {
    switch (number) {
        case pc::OutOfPaper:
        case pc::DeviceIoError: {
            uint16_t key = ShowError(400, {{9, 25, "Kein Drucker eingeschaltet !"},
                                           {10, 22, "Einschalten und weiter mit Taste"}});
            // Esc is the way out: without it an absent printer would hold the user for good.
            return key == key::Esc ? Resume::Abandon : Resume::Retry;
        }
        case pc::FileNotFound:
            ShowError(600, {{9, 28, "Datei nicht gefunden !"}});
            pc::ClearScreen(0x07);
            pc::ExitProgram(0);
        case pc::WriteFailed:
            // A failed save is never silent; the list file is as it was before.
            ShowError(600, {{9, 25, "Adresse nicht gespeichert !"}, {10, 21, "Datentr\x84ger voll ? Weiter mit Taste"}});
            return Resume::Continue;
        case pc::FileChanged:
            // Another program changed the list since it was read: a change
            // made on the old state is not forced over the new one.
            ShowError(600, {{9, 21, "Liste wurde inzwischen ge\x84ndert !"},
                            {10, 20, "Nichts gespeichert - weiter mit Taste"}});
            return Resume::Continue;
        default: return Resume::Continue;
    }
}

}  // namespace

void InstallErrorHandler() { installed = true; }

Resume HandleRunTimeError(int16_t number) { return installed ? Handle(number) : Resume::NotInstalled; }

}  // namespace shell
