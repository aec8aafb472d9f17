// "Aufnehmen": the form for a new address, appended to the list file on OK.
#pragma once

namespace dialogs {

// After each saved address a fresh form opens over the saved one; Esc
// leaves the top-most form.
void RunEntryDialog();

}  // namespace dialogs
