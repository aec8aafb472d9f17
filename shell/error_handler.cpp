#include "shell/error_handler.h"

#include "guard/guard.h"
#include "guard/notice.h"
#include "platform/error_causes.h"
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
    const pc::ErrorCause* cause = pc::CauseOf(number);
    if (cause && cause->listTrouble) return cause->listTrouble;
    // A failed save is never silent.
    return saving ? pc::CauseOf(pc::DiskWriteError)->listTrouble : nullptr;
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
                ShowNotice(600, {{9, 28, pc::CauseOf(pc::FileNotFound)->listTrouble}});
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
