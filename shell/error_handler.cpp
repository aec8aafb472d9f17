#include "shell/error_handler.h"

#include "guard/guard.h"
#include "guard/notice.h"
#include "platform/errors.h"
#include "platform/keys.h"
#include "platform/pc.h"

namespace shell {
namespace {

using guard::Resume;
using guard::ShowNotice;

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
        case pc::FileLocked: return "Liste von anderem Programm belegt !";
        case pc::DataBehindEndMark: return "Liste hat Daten hinter Endemarke !";
        case pc::DirectoryReadOnly: return "Verzeichnis ist schreibgesch\x81tzt !";
        default:
            // A failed save is never silent.
            return saving ? "Schreibfehler in der Liste !" : nullptr;
    }
}

Resume Handle(const pc::RunTimeError& error) {
    switch (error.number) {
        case pc::OutOfPaper:
        case pc::DeviceIoError: {
            uint16_t answer = ShowNotice(
                400, {{9, 25, "Kein Drucker eingeschaltet !"}, {10, 22, "Einschalten und weiter mit Taste"}});
            // Esc is the way out: without it an absent printer would hold the user for good.
            return answer == key::Esc ? Resume::Abandon : Resume::Retry;
        }
        case pc::FileNotFound:
            if (!error.saving) {
                ShowNotice(600, {{9, 28, "Datei nicht gefunden !"}});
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
    ShowNotice(600,
               {{9, 0, trouble}, {10, 0, error.saving ? "Nichts gespeichert, weiter mit Taste" : "Weiter mit Taste"}});
    return Resume::Continue;
}

}  // namespace

void InstallErrorHandler() { guard::InstallHandler(Handle); }

}  // namespace shell
