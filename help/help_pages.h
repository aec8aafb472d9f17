// "Hilfe über": the fixed help pages of the help submenu. Each page is a
// framed window with a title, a hint in the bottom frame and a few lines;
// any key (or a click on a registered zone) closes it again.
#pragma once

#include <span>
#include <string_view>

namespace help {

// Opens the page at row 3, column 6 (21 x 68), waits for one key, and
// leaves the screen as it was before. Texts are code page 437.
void ShowHelpPage(std::string_view title, std::string_view hint, std::span<const std::string_view> lines);

void ShowDialogHelp();   // "Erfassen": the entry dialog
void ShowListHelp();     // "Ansehen": the list view
void ShowSearchHelp();   // "Suchen": the search
void ShowPrintHelp();    // "Drucken": the print-out
void ShowProgramHelp();  // "Zum Programm": about the program

}  // namespace help
