/*
 * Holds the help texts as constant tables, one string per screen line, and shows one of them at a
 * time in a window. Each public page function only pairs its table with a title and a hint;
 * ShowHelpPage does all the drawing and waiting. It returns once the page is closed again, so
 * callers have nothing to clean up.
 */
#include "help/help_pages.h"

#include "tui/input.h"
#include "tui/text.h"
#include "tui/windows.h"

namespace help {
namespace {

// The page texts, code page 437; leading and trailing blanks are part of them.
constexpr std::string_view kDialogLines[] = {
    "   Das Dialogsystem ist eine komfortable Methode um Daten",
    "   auch nach der Eingabe nochmals zu editieren. Dazu mu\xE1 nur",
    "   mit der Maus oder den Cursortasten das gew\x81nschte Feld an-",
    "   gew\x84hlt werden.",
    "   Nach Best\x84tigen des Buttons <OK>, wird der Datensatz in der",
    "   Datei <liste.dat> gespeichert.Diese Datei mu\xE1 im aktuellen",
    "   Verzeichnis stehen und darf auch nicht umbenannt werden.",
    "   Die Datei <liste.dat> wird automatisch nach der Eingabe",
    "   des ersten Datensatzes erstellt.",
    "   Soll der gesamte Dialog verworfen werden, so mu\xE1 der Button",
    "   <Undo> gew\x84hlt werden.",
    "   Mit der Taste <ESC> wird die Eingabe verlassen und zum ",
    "   Hauptmenu zur\201ckgekehrt.",
};

constexpr std::string_view kListLines[] = {
    "   Mit dem Menupunkt <Ansehen> werden die Adressen untereinander",
    "   aufgelistet und angezeigt.Die Scrollbalken k\x94nnen mit der",
    "   Maus oder den Cursortasten, Pgup, Pgdn, Home und End be-",
    "   wegt werden.",
};

// Some umlauts are octal because a hex escape takes in every hex digit after it: \x81 before the c
// of "ber\201cksichtigt" would be read as \x81c, too large for a char. An octal escape ends after
// three digits. Keep to octal wherever a digit or a letter from a to f follows.
constexpr std::string_view kSearchLines[] = {
    "  Mit dem Menupunkt <Suchen> k\x94nnen die einzelnen Adressdaten",
    "  abgerufen werden. Das geschieht nach einen sehr schnellen",
    "  Suchalgorithmus. Zum Finden der gesuchten Adresse wird der",
    "  Name bzw. die ersten vier Buchstaben des Namens ben\x94tigt.",
    "  Gro\xE1- oder Kleinschreibung braucht nicht zu ber\201cksichtigt",
    "  werden. Das gilt \201brigens auch f\x81r den Eingabedialog im",
    "  Menupunkt <Erfassen>.",
};

constexpr std::string_view kPrintLines[] = {
    "  Mit dem Menupunkt <Drucken> erfolgt ein Ausdruck aller in",
    "  der Datei <Liste.dat> gespeicherten Adressdaten. Der Ausdruck",
    "  \201ber LPT1 erfolgt ohne speziellen Druckertreiber. Ist kein ",
    "  Drucker angeschlossen oder Paper out erfolgt eine Fehler-",
    "  meldung. ",
};

constexpr std::string_view kProgramLines[] = {
    "  Das Programm wurde unter folgenden Gesichtspunkten entwickelt",
    "  1.- es sollte m\x94glichst einfach gehalten werden, ohne Setups",
    "  und gro\341artigen Druckermenus.",
    "  2.- die Eingabe sollte unkompliziert und doch komfortabel",
    "  sein.",
    "  3.- der Suchalgorithmus mu\xE1te auch bei gro\341en Datenbestand",
    "  schnell und einfach(!) bleiben.",
};

}  // namespace

// The lines are only read while the page is open, so the span need not outlive the call.
void ShowHelpPage(std::string_view title, std::string_view hint, std::span<const std::string_view> lines) {
    // 21 rows from row 3 and 68 columns from column 6: the frame covers rows 3 to 23 and columns 6
    // to 73.
    tui::OpenWindow(3, 6, 21, 68, 0x30, 2, 0);
    tui::SetWindowTitle(1, title, 0x70);
    tui::SetWindowTitle(6, hint, 0x70);
    // Set once, before the loop: the lines carry no positions of their own, and their left margin
    // is the blanks they begin with.
    tui::WindowLocate(2, 1);
    for (std::string_view line : lines) tui::WindowPrint(line);
    tui::GetKey(-1);
    // A click that closed the page must not reach whatever lies under it.
    tui::WaitMouseRelease();
    tui::CloseWindow();
}

// The table converts to a span that carries its length, so a line can be added or removed without
// changing a count here.
void ShowDialogHelp() { ShowHelpPage(" Hilfe zum Dialogsystem ", " Zur\201ck mit Taste...", kDialogLines); }

void ShowListHelp() { ShowHelpPage(" Hilfe zum Liste Ansehen", " Zur\201ck mit Taste....", kListLines); }

void ShowSearchHelp() { ShowHelpPage("Hilfe zum Suchen", "Zur\201ck mit Taste....", kSearchLines); }

void ShowPrintHelp() { ShowHelpPage("Hilfe zum Drucken", "Weiter mit Taste....", kPrintLines); }

void ShowProgramHelp() { ShowHelpPage("Allgemeines", "Weiter mit Taste....", kProgramLines); }

}  // namespace help
