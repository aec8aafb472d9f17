#include "tui/state.h"

#include "tui/settings.h"

namespace tui {

void ResetToolkit() {
    // Dialogs and windows first: what they hold goes back to the text
    // memory, which is reset last.
    ResetDialogState();
    ResetMenuState();
    ResetWindowState();
    ResetControlState();
    ResetTextState();
    ResetInputState();
    ResetScreenState();
    settings = Settings{};
}

}  // namespace tui
