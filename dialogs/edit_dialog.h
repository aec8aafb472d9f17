// "Editieren": an address called up by the first three letters of its
// surname, shown in the change form; OK puts the fields the user changed
// in place of that address in the list file. Only the address the typed
// name found is ever replaced: when there is none (no match, no records,
// the file unreadable or that record cut short), a change is not saved,
// the user is told why and stays in the form, as after a failed save.
#pragma once

namespace dialogs {

// The first record whose surname agrees in three letters (case folded; a
// shorter typed name compares as if padded with blanks); without a match
// the last record, and blank fields for a file without records.
void RunEditDialog();

}  // namespace dialogs
