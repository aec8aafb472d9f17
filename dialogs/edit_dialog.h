// "Editieren": an address called up by the first three letters of its
// surname, shown in the change form; OK with changed values puts the
// changed address in its place in the list file.
#pragma once

namespace dialogs {

// The first record whose surname agrees in three letters (case folded; a
// shorter typed name compares as if padded with blanks); without a match
// the last record, and blank fields for a file without records.
void RunEditDialog();

}  // namespace dialogs
