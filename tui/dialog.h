// The dialog engine: form dialogs of labelled fields and push buttons in a
// framed window, driven by keyboard and mouse. A dialog is declared by
// DialogOpen, the add calls and DialogRemember, then run one step at a time
// by DialogRun, whose result is the focused control's number (controls
// count from 1 in the order they were added) while LastKey tells what the
// step meant: Enter on a button = pressed, Esc = leave. Field values are
// the caller's own strings, edited in place; they must outlive the dialog.
//
// Positions of controls are relative to the dialog's top-left corner.
// Dialogs nest: opening one saves the current dialog, closing it brings
// that one back exactly as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tui/settings.h"

namespace tui {

constexpr int16_t kMaxDialogs = 10;
constexpr int16_t kMaxDialogControls = 75;

// Loads colour set 0 ... 10 (above 10: 10) into the Dlg* settings and
// applies the settings the editors, buttons and scroll bars take from them.
void DialogScheme(int16_t scheme);

// top or left 0: centred on the screen; the values used are written back,
// and again after the user has dragged the dialog. framed nonzero: frame,
// title, close box (sends Esc), draggable by the title line.
// Returns -1; 0 when ten dialogs are open already or the window cannot be
// opened: then nothing has changed and the caller must not go on with
// this dialog (no adds, DialogRun or DialogClose for it).
int16_t DialogOpen(int16_t& top, int16_t& left, int16_t height, int16_t width, std::string_view title, int16_t framed);

// Labels and captions carry "^" before their hot letter (Alt+letter) and
// are cut to 29 characters. A 76th control is ignored.
void DialogAddTextField(int16_t labelRow, int16_t labelCol, std::string_view label, int16_t fieldRow, int16_t fieldCol,
                        int16_t width, std::string& value);
// format is the masked field kind ("C"; "D" makes the length 8, "L" 1); the
// value is cut or padded with blanks to length at once.
void DialogAddFormField(int16_t labelRow, int16_t labelCol, std::string_view label, int16_t fieldRow, int16_t fieldCol,
                        int16_t format, int16_t length, int16_t decimals, std::string& value);
void DialogAddButton(int16_t row, int16_t col, std::string_view caption);
void DialogPrint(int16_t row, int16_t col, std::string_view text);  // in DlgPrintColor; no control

void DialogRemember();  // the values DialogUndo goes back to; only the first call counts
int16_t DialogRun();    // one step; 0 without controls
// The remembered value back in a field (-1: in all fields), shown by the
// next DialogRun; nothing before DialogRemember. 0 for a number that is no
// control, else -1.
int16_t DialogUndo(int16_t control);
// The next DialogRun starts on that control, a field edited at once as on
// entering it; nothing for a number that is no control.
void DialogFocus(int16_t control);
void DialogClose();

// Dialogs open now (0 ... 10).
int16_t DialogDepth();

}  // namespace tui
