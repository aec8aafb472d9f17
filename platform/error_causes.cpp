/*
 * Keeps one constant table that pairs run-time error numbers with their wording, and offers it
 * whole or by number. A row lists its fields in the order of ErrorCause, and fields left out at
 * the end take their defaults; that is why rows that set the last flag, passing, first write an
 * empty pair for whileReading. The second field holds code page 437 bytes as hex escapes, the
 * Words pairs hold UTF-8. A hex escape swallows every hex digit after it, so a text with a letter
 * from a to f right behind one needs its literal split there.
 */
#include "platform/error_causes.h"

#include "platform/errors.h"

namespace pc {
namespace {

// clang-format off
const ErrorCause kCauses[] = {
    {DeviceTimeout, nullptr, {"the printer does not answer", "der Drucker antwortet nicht"}},
    {OutOfPaper, nullptr, {"the printer is out of paper", "der Drucker hat kein Papier"}},
    {BadFileNumber, nullptr, {"not open", "nicht geöffnet"}},
    // While saving the file goes missing when its directory went.
    {FileNotFound, "Datei nicht gefunden !", {"no such file", "Datei nicht gefunden"},
     {"no such file (no address saved yet?)", "Datei nicht gefunden (noch keine Adresse gespeichert?)"}},
    {DeviceIoError, nullptr,
     {"printer error (switched off or not connected?)", "Druckerfehler (ausgeschaltet oder nicht angeschlossen?)"}},
    {DiskFull, "Kein Platz mehr f\x81r die Liste !",
     {"no room left on the disk (disk full, quota or file size limit)",
      "kein Platz mehr auf dem Datenträger (Platte voll, Kontingent oder Größengrenze für Dateien)"}},
    {InputPastEnd, nullptr, {"the file ends inside an address", "die Datei endet mitten in einer Adresse"}},
    {TooManyFiles, nullptr, {"too many open files", "zu viele offene Dateien"}},
    {PermissionDenied, "Zugriff auf die Liste verweigert !",
     {"permission denied (the file or its directory)", "Zugriff verweigert (die Datei oder ihr Verzeichnis)"}},
    {DiskNotReady, "Datentr\x84ger nicht bereit !",
     {"the disk or network drive is not reachable", "Datenträger oder Netzlaufwerk nicht erreichbar"}},
    {DiskMediaError, "Lesefehler in der Liste !", {"read error", "Lesefehler"}},
    {PathFileAccessError, "Liste ist keine normale Datei !",
     {"not a regular file (a directory, FIFO, device or a link to nothing)",
      "keine normale Datei (ein Verzeichnis, FIFO, Gerät oder ein Verweis ins Leere)"}},
    {PathNotFound, "Verzeichnis nicht gefunden !", {"the directory does not exist", "Verzeichnis nicht gefunden"}},
    {FileChanged, "Liste wurde inzwischen ge\x84ndert !",
     {"the list was changed meanwhile", "die Liste wurde inzwischen geändert"}, {}, true},
    {FileInUse, "Liste wird gerade gelesen !",
     {"another program is reading the list (addrman?)", "ein anderes Programm liest gerade die Liste (addrman?)"},
     {}, true},
    {ReadOnlyFile, "Liste ist schreibgesch\x81tzt !",
     {"read-only (the file or its file system)", "schreibgeschützt (die Datei oder ihr Dateisystem)"}},
    {DiskWriteError, "Schreibfehler in der Liste !", {"write error", "Schreibfehler"}},
    {FileLocked, "Liste von anderem Programm belegt !",
     {"another program holds the list's lock (addrman, or one that hangs)",
      "ein anderes Programm hält die Sperre der Liste (addrman oder eines, das hängt)"},
     {}, true},
    {DataBehindEndMark, "Liste hat Daten hinter Endemarke !",
     {"addresses behind an end-of-file mark (0x1A) would be overwritten (korventa check --repair)",
      "Adressen hinter einer Dateiende-Marke (0x1A) würden überschrieben (korventa check --repair)"}},
    {DirectoryReadOnly, "Verzeichnis ist schreibgesch\x81tzt !",
     {"its directory takes no new file (read-only or no permission to write)",
      "das Verzeichnis nimmt keine neue Datei an (schreibgeschützt oder keine Schreibberechtigung)"}},
    {ValueTooLong, nullptr,
     {"a value longer than a reader takes (1 MiB): korventa check --repair names and cuts it",
      "ein Wert, länger als ein Leser nimmt (1 MiB): korventa check --repair nennt und kürzt ihn"}},
};
// clang-format on

}  // namespace

// The span looks straight into the static table, so it stays valid for as long as the program runs
// and nobody has to free it. Its length comes from the array, so a new row shows up here and in
// CauseOf without a count to adjust.
std::span<const ErrorCause> ErrorCauses() { return kCauses; }

// Walks the rows from the top and returns the first match, so a second row with the same number
// would never be found. For 81 it gives the FileInUse row, whose passing is true. A row that is
// found may still have a null listTrouble, as 24 does.
const ErrorCause* CauseOf(int16_t number) {
    for (const ErrorCause& cause : kCauses)
        if (cause.number == number) return &cause;
    // Reached for a number without a row, such as 0 or 99, so the result needs a null check before
    // use.
    return nullptr;
}

}  // namespace pc
