#include "cli/messages.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace cli {

namespace {

Language language = Language::English;

struct Entry {
    M message;
    const char* english;
    const char* german;
};

// clang-format off
const Entry kTable[] = {
    {M::AppDescription,
     "korventa - import, export, check, search, sort and print the address list of addrman (liste.dat)",
     "korventa – Adressliste von addrman (liste.dat) importieren, exportieren, prüfen, durchsuchen, sortieren, drucken"},
    {M::HelpFooter,
     "The list is liste.dat in the current directory unless --file names another. Exit status: 0 done, 1 not done "
     "(nothing found, problems, refused), 2 bad usage. See korventa(1).",
     "Die Liste ist liste.dat im aktuellen Verzeichnis, wenn --file keine andere nennt. Rückgabewert: 0 erledigt, "
     "1 nicht erledigt (nichts gefunden, Probleme, abgewiesen), 2 falscher Aufruf. Siehe korventa(1)."},
    {M::GroupOptions, "Options", "Optionen"},
    {M::GroupCommands, "Commands", "Befehle"},
    {M::OptHelp, "show this help and exit", "diese Hilfe zeigen"},
    {M::OptVersion, "show the version and exit", "Version zeigen"},
    {M::OptFile, "the list file (default: liste.dat in the current directory)",
     "die Listendatei (sonst liste.dat im aktuellen Verzeichnis)"},
    {M::OptFormatExport,
     "vcard (4.0), csv (RFC 4180, values as they are), csv-de (semicolons, formula guard, for German "
     "spreadsheets) or json",
     "vcard (4.0), csv (RFC 4180, Werte wie sie sind), csv-de (Semikolon, Formelschutz, für deutsche "
     "Tabellenprogramme) oder json"},
    {M::OptSortExport, "in German phone-book order", "in Telefonbuch-Reihenfolge"},
    {M::OptFormulaGuard,
     "csv: an apostrophe before a value beginning with = + - @, so that a spreadsheet takes it for text "
     "(csv-de always has it; plain csv is data as RFC 4180 has it)",
     "csv: ein Apostroph vor einem Wert, der mit = + - @ beginnt, damit ein Tabellenprogramm ihn als Text nimmt "
     "(csv-de hat ihn immer; einfaches csv sind Daten nach RFC 4180)"},
    {M::OptImportFile, "the file to import (vCard 2.1/3.0/4.0, CSV, JSON)",
     "die einzulesende Datei (vCard 2.1/3.0/4.0, CSV, JSON)"},
    {M::OptFormatImport, "auto (by content), vcard, csv or json", "auto (nach Inhalt), vcard, csv oder json"},
    {M::OptDryRun, "show what would be imported and the report; write nothing",
     "zeigen, was übernommen würde, samt Bericht; nichts schreiben"},
    {M::OptStrict, "refuse every address that cannot be stored exactly (transliteration, control characters)",
     "jede Adresse abweisen, die nicht genau so gespeichert werden kann (Umschrift, Steuerzeichen)"},
    {M::OptCutLong, "cut a value longer than the list's readers take (1,048,576 bytes) to that length instead of refusing the address",
     "einen Wert, länger als die Leser der Liste nehmen (1.048.576 Bytes), auf diese Länge kürzen, statt die Adresse abzuweisen"},
    {M::OptRepair, "write the repaired list (the previous one is kept as liste.bak)",
     "die reparierte Liste schreiben (die vorige bleibt als liste.bak)"},
    {M::OptFindText, "words and numbers to look for", "gesuchte Wörter und Nummern"},
    {M::OptDeleteText, "words and numbers of the address to delete", "Wörter und Nummern der zu löschenden Adresse"},
    {M::OptYes, "delete without asking when exactly one address matches",
     "ohne Rückfrage löschen, wenn genau eine Adresse passt"},
    {M::OptSortBy, "name (surname, first name, town), plz (post code) or ort (town)",
     "name (Name, Vorname, Ort), plz (Postleitzahl) oder ort (Wohnort)"},
    {M::OptSheet, "label sheet: 3x8, 3x7, 3x10, 2x8, 2x7, 2x4 (A4); 3x10, 2x10, 2x5 (letter); or any CxR up to 10x30",
     "Etikettenbogen: 3x8, 3x7, 3x10, 2x8, 2x7, 2x4 (A4); 3x10, 2x10, 2x5 (Letter); oder beliebig SxZ bis 10x30"},
    {M::OptPaper, "a4 or letter", "a4 oder letter"},
    {M::OptStart, "first label to use on the first sheet (for a sheet used in part)",
     "erstes freies Etikett auf dem ersten Bogen (für angebrochene Bögen)"},
    {M::OptTitleCase, "print \"Hans Müller\" instead of the stored \"HANS MÜLLER\"",
     "\"Hans Müller\" statt des gespeicherten \"HANS MÜLLER\" drucken"},
    {M::OptTitleCaseExport,
     "names, towns and streets as \"von Bülow\", not the stored \"VON BÜLOW\": for address books that show "
     "them as they get them (import reads them back as stored)",
     "Namen, Orte und Straßen als \"von Bülow\", nicht als gespeichertes \"VON BÜLOW\": für Adressbücher, die sie "
     "zeigen, wie sie sie bekommen (import liest sie wie gespeichert zurück)"},
    {M::OptEnvelopeFormat, "dl (220 x 110 mm) or c6 (162 x 114 mm)", "dl (220 x 110 mm) oder c6 (162 x 114 mm)"},
    {M::OptSender, "return address, printed small above the address", "Absender, klein über der Anschrift"},
    {M::CmdExport, "write the list to standard output in UTF-8", "die Liste in UTF-8 auf die Standardausgabe schreiben"},
    {M::CmdImport, "add the addresses of a vCard, CSV or JSON file", "Adressen aus einer vCard-, CSV- oder JSON-Datei aufnehmen"},
    {M::CmdCheck, "check the list file line by line", "die Listendatei Zeile für Zeile prüfen"},
    {M::CmdFind, "show the addresses that match (case, umlauts, accents and phone formats do not matter)",
     "passende Adressen zeigen (Groß/klein, Umlaute, Akzente und Telefonschreibweise egal)"},
    {M::CmdDelete, "delete an address (asks which)", "eine Adresse löschen (fragt nach)"},
    {M::CmdDuplicates, "list addresses that are likely the same", "wahrscheinlich doppelte Adressen zeigen"},
    {M::CmdSort, "sort the list in German phone-book order", "die Liste in Telefonbuch-Reihenfolge sortieren"},
    {M::CmdLabels, "address labels as PDF on standard output", "Adressetiketten als PDF auf die Standardausgabe"},
    {M::CmdEnvelopes, "envelopes (DIN 5008 address field) as PDF on standard output",
     "Briefumschläge (Anschriftfeld nach DIN 5008) als PDF auf die Standardausgabe"},
    {M::SortHelpFooter,
     "Phone-book order is DIN 5007 variant 2: ä as ae, ö as oe, ü as ue, ß as ss. Each address keeps its bytes. "
     "addrman's \"Suchen\" shows the first address whose surname matches: after sorting, that is the first one in "
     "alphabetical order. A file with a cut-short record or another problem is not sorted: korventa check --repair first.",
     "Telefonbuch-Reihenfolge nach DIN 5007 Variante 2: ä wie ae, ö wie oe, ü wie ue, ß wie ss. Jede Adresse behält "
     "ihre Bytes. \"Suchen\" in addrman zeigt die erste Adresse mit passendem Namen: nach dem Sortieren ist das die "
     "alphabetisch erste. Eine Datei mit abgeschnittener Adresse oder anderem Fehler wird nicht sortiert: erst "
     "korventa check --repair."},
    {M::BadUsage, "command line not understood: {}.", "Aufruf nicht verstanden: {}."},
    {M::BadUsageNoCommand, "which command? export, import, check, find, delete, duplicates, sort, labels or envelopes.",
     "welcher Befehl? export, import, check, find, delete, duplicates, sort, labels oder envelopes."},
    {M::BadUsageMissing, "something is missing: {}.", "es fehlt etwas: {}."},
    {M::BadUsageExtra, "too much on the command line: {}.", "zu viel im Aufruf: {}."},
    {M::BadUsageValue, "value not accepted: {}.", "Wert nicht zulässig: {}."},
    {M::UsageHint, "(korventa --help)", "(korventa --help)"},
    {M::EmptyPath, "an empty name is no file", "ein leerer Name ist keine Datei"},
    {M::BadUsageEmptyText, "TEXT is empty: every address would match.", "TEXT ist leer: jede Adresse würde passen."},
    {M::BadUsageFormulaGuard, "--formula-guard is for --format csv.", "--formula-guard gilt für --format csv."},

    {M::ListError, "korventa: {}: {}{}", "korventa: {}: {}{}"},
    {M::CauseUnreadable, "cannot be read (error {})", "nicht lesbar (Fehler {})"},
    {M::CauseUnwritable, "could not be written (error {})", "konnte nicht geschrieben werden (Fehler {})"},
    {M::CauseInUseBy, "{} is reading the list", "{} liest gerade die Liste"},
    {M::CauseLockedBy, "{} holds the list's lock far longer than a save takes (does it hang?)",
     "{} hält die Sperre der Liste viel länger, als ein Speichern dauert (hängt es?)"},
    {M::HolderKorventa, "another korventa", "ein anderes korventa"},
    {M::HolderAddrman, "addrman", "addrman"},
    {M::HolderOther, "another program", "ein anderes Programm"},
    {M::CauseNameTooLong, "the name is too long (the file or a directory on its path)",
     "der Name ist zu lang (die Datei oder ein Verzeichnis auf dem Weg dorthin)"},
    {M::CauseLinkLoop, "too many symbolic links on the path (a loop?)",
     "zu viele symbolische Verweise auf dem Weg (eine Schleife?)"},
    {M::CauseNotDirectoryInPath, "a part of the path is not a directory",
     "ein Teil des Pfads ist kein Verzeichnis"},
    {M::CauseIsDirectory, "is a directory, not a file", "ist ein Verzeichnis, keine Datei"},
    {M::CauseNotPermitted, "operation not permitted (an immutable or append-only file?)",
     "Vorgang nicht erlaubt (eine unveränderliche Datei oder eine, an die nur angefügt werden darf?)"},
    {M::CauseReadOnlyFileSystem, "the file system is read-only", "das Dateisystem ist schreibgeschützt"},
    {M::CauseNoSpace, "no room left on the disk", "kein Platz mehr auf dem Datenträger"},
    {M::CauseQuota, "the disk quota is used up", "das Kontingent auf dem Datenträger ist erschöpft"},
    {M::CauseFileTooLarge, "larger than a file may be here (the file size limit)",
     "größer, als eine Datei hier sein darf (Größengrenze für Dateien)"},
    {M::CauseProgramFiles, "too many open files in this program", "zu viele offene Dateien in diesem Programm"},
    {M::CauseSystemFiles, "too many open files in the system", "zu viele offene Dateien im System"},
    {M::CauseNoMedium, "no medium in the drive", "kein Datenträger im Laufwerk"},
    {M::CauseNoDevice, "the device is not there", "das Gerät ist nicht vorhanden"},
    {M::CauseStale, "the network drive has lost the file (stale file handle)",
     "das Netzlaufwerk hat die Datei verloren (veraltetes Datei-Handle)"},
    {M::CauseNetworkGone, "the network drive is not reachable", "das Netzlaufwerk ist nicht erreichbar"},
    {M::CauseReaderGone, "the program reading it has ended (a closed pipe)",
     "das Programm, das sie liest, ist beendet (eine geschlossene Pipe)"},
    {M::OutputError, "korventa: standard output: {}", "korventa: Standardausgabe: {}"},
    {M::NothingWritten, "; nothing written, the list is as it was", "; nichts geschrieben, die Liste ist unverändert"},
    {M::NothingWrittenTryAgain, "; nothing written, please try again", "; nichts geschrieben, bitte noch einmal"},
    {M::TryAgain, "; please try again", "; bitte noch einmal"},
    {M::LockWaiting, "korventa: {}: waiting for another program to release the list's lock (at most 15 s, Ctrl-C ends)",
     "korventa: {}: wartet, bis ein anderes Programm die Sperre der Liste freigibt (höchstens 15 s, Strg-C beendet)"},
    {M::LockWaitingFor, "korventa: {}: waiting for {} to release the list's lock (at most 15 s, Ctrl-C ends)",
     "korventa: {}: wartet, bis {} die Sperre der Liste freigibt (höchstens 15 s, Strg-C beendet)"},
    {M::BackupKept, "previous contents kept in {}", "vorige Fassung in {}"},
    {M::CutShortWarning, "korventa: {}: the last address is cut short (see korventa check)",
     "korventa: {}: die letzte Adresse ist abgeschnitten (siehe korventa check)"},
    {M::Exported, "{} addresses exported", "{} Adressen exportiert"},

    {M::ImportUnreadable, "korventa: {}: {}", "korventa: {}: {}"},
    {M::InputMissing, "no such file", "Datei nicht gefunden"},
    {M::InputPermission, "cannot be read: permission denied", "nicht lesbar: Zugriff verweigert"},
    {M::InputDirectory, "is a directory, not a file", "ist ein Verzeichnis, keine Datei"},
    {M::InputDevice, "is a device, not a file", "ist ein Gerät, keine Datei"},
    {M::InputTooLarge, "larger than 1 GiB: no address file", "größer als 1 GiB: keine Adressdatei"},
    {M::InputReadError, "cannot be read (read error)", "nicht lesbar (Lesefehler)"},
    {M::InputWaiting, "korventa: {}: waiting for a program to write into it (Ctrl-C ends)",
     "korventa: {}: warte, bis ein Programm hineinschreibt (Strg-C bricht ab)"},
    {M::InputEmpty, "the file is empty: no address", "die Datei ist leer: keine Adresse"},
    {M::ImportUnknownCsv, "korventa: {}: not a known CSV address export (no known column in the header row)",
     "korventa: {}: kein bekannter CSV-Adressexport (keine bekannte Spalte in der Kopfzeile)"},
    {M::ImportUnclosedQuote,
     "korventa: {}: line {}: a double quote opened here is never closed; nothing imported",
     "korventa: {}: Zeile {}: ein hier geöffnetes Anführungszeichen wird nie geschlossen; nichts übernommen"},
    {M::ImportBadJson, "korventa: {}: not a JSON array of addresses ({})",
     "korventa: {}: keine JSON-Liste von Adressen ({})"},
    {M::JsonTooDeep, "nested deeper than {} levels", "tiefer als {} Ebenen verschachtelt"},
    {M::JsonSingleValue, "a single value, no object", "ein einzelner Wert, kein Objekt"},
    {M::ImportNoVcard, "korventa: {}: no vCard found", "korventa: {}: keine vCard gefunden"},
    {M::WhereCard, "card {}", "Karte {}"},
    {M::WhereRow, "line {}", "Zeile {}"},
    {M::WhereEntry, "entry {}", "Eintrag {}"},
    {M::WhereLine, "line {}", "Zeile {}"},
    {M::NoName, "(no name)", "(ohne Namen)"},
    {M::NotImported, "not imported: {}", "nicht übernommen: {}"},
    {M::FourDigitPlz, "post code {} has four digits: a spreadsheet may have dropped its leading 0",
     "PLZ {} hat vier Ziffern: ein Tabellenprogramm hat vielleicht die führende 0 weggelassen"},
    {M::PhoneAsNumber, "phone number {} was written as a number: its leading 0 is lost",
     "Telefonnummer {} steht als Zahl in der Datei: ihre führende 0 fehlt"},
    {M::GroupSkipped, "group \"{}\" ({}): skipped, a group of contacts is no address",
     "Gruppe „{}“ ({}): übersprungen, eine Kontaktgruppe ist keine Adresse"},
    {M::MemberOne, "{} member", "{} Mitglied"},
    {M::MemberMany, "{} members", "{} Mitglieder"},
    {M::NotUnderstood, "not understood, not imported: {}", "nicht verstanden, nicht übernommen: {}"},
    {M::Transliterated, "transliterated: {} \"{}\" \u2192 \"{}\"", "umgeschrieben: {} „{}“ \u2192 „{}“"},
    {M::Dropped, "left out of {}: {} (no character of the list stands for it)",
     "in {} weggelassen: {} (kein Zeichen der Liste steht dafür)"},
    {M::LineBreak, "line break in {} stored as a blank", "Zeilenumbruch in {} als Leerzeichen gespeichert"},
    {M::Controls, "control characters in {} left out", "Steuerzeichen in {} weggelassen"},
    {M::Quote, "double quote in {} stored as ' (the list cannot hold it)",
     "Anführungszeichen in {} als ' gespeichert (die Liste kann es nicht halten)"},
    {M::RefusedStrict, "refused (--strict): cannot be stored exactly", "abgewiesen (--strict): nicht genau speicherbar"},
    {M::RefusedEmpty, "refused: no name, address or phone number for the list",
     "abgewiesen: kein Name, keine Anschrift, keine Telefonnummer für die Liste"},
    {M::RefusedLong, "refused: {} is {} bytes long, more than the list's readers take ({}); --cut-long keeps its first {}",
     "abgewiesen: {} ist {} Bytes lang, mehr als die Leser der Liste nehmen ({}); --cut-long behält die ersten {}"},
    {M::CutLong, "{} cut to its first {} of {} bytes (--cut-long)",
     "{} auf die ersten {} von {} Bytes gekürzt (--cut-long)"},
    {M::OverwrittenBehindMark, "{}: {} behind the end-of-file mark (0x1A) overwritten: {}",
     "{}: {} hinter der Dateiende-Marke (0x1A) überschrieben: {}"},
    {M::OverwrittenBehindMarkDry, "{}: {} behind the end-of-file mark (0x1A) would be overwritten: {}",
     "{}: {} hinter der Dateiende-Marke (0x1A) würden überschrieben: {}"},
    {M::ByteOne, "{} byte", "{} Byte"},
    {M::ByteMany, "{} bytes", "{} Bytes"},
    {M::ImportSummary, "{} imported, {} already in the list, {} refused", "{} übernommen, {} schon in der Liste, {} abgewiesen"},
    {M::ImportSummaryDry, "{} would be imported, {} already in the list, {} refused (nothing written)",
     "{} würden übernommen, {} schon in der Liste, {} abgewiesen (nichts geschrieben)"},
    {M::ImportSummaryDryOne, "{} would be imported, {} already in the list, {} refused (nothing written)",
     "{} würde übernommen, {} schon in der Liste, {} abgewiesen (nichts geschrieben)"},
    {M::AddressOne, "{} address", "{} Adresse"},
    {M::AddressMany, "{} addresses", "{} Adressen"},
    {M::PageOne, "{} page", "{} Seite"},
    {M::PageMany, "{} pages", "{} Seiten"},
    {M::ProblemOne, "{} problem", "{} Problem"},
    {M::ProblemMany, "{} problems", "{} Probleme"},
    {M::AlreadyThere, "(already in the list)", "(schon in der Liste)"},
    {M::ProgressPercent, "korventa {}: {} %", "korventa {}: {} %"},
    {M::ProgressCount, "korventa {}: {} addresses", "korventa {}: {} Adressen"},
    {M::FieldName, "name", "Name"},
    {M::FieldVorname, "first name", "Vorname"},
    {M::FieldPlz, "post code", "PLZ"},
    {M::FieldWohnort, "town", "Wohnort"},
    {M::FieldStrasse, "street", "Straße"},
    {M::FieldTelefon, "phone", "Telefon"},
    {M::ExtraPhone, "phone", "Telefon"},
    {M::ExtraEmail, "e-mail", "E-Mail"},
    {M::ExtraAddress, "address", "Anschrift"},
    {M::ExtraRegion, "state", "Bundesland"},
    {M::ExtraCountry, "country", "Land"},
    {M::ExtraCompany, "company", "Firma"},
    {M::ExtraJobTitle, "job title", "Position"},
    {M::ExtraDepartment, "department", "Abteilung"},
    {M::ExtraNamePart, "name part", "Namenszusatz"},
    {M::ExtraNickname, "nickname", "Spitzname"},
    {M::ExtraNote, "note", "Notiz"},
    {M::ExtraWeb, "web page", "Webseite"},
    {M::ExtraBirthday, "birthday", "Geburtstag"},
    {M::ExtraAnniversary, "anniversary", "Jahrestag"},
    {M::ExtraPicture, "picture", "Bild"},
    {M::ExtraOther, "other", "Sonstiges"},
    {M::BinaryData, "(binary data)", "(Binärdaten)"},
    {M::TypePhoto, "photo", "Foto"},
    {M::TypeHome, "home", "privat"},
    {M::TypeWork, "work", "geschäftlich"},
    {M::TypeCell, "mobile", "mobil"},
    {M::TypeFax, "fax", "Fax"},
    {M::TypePager, "pager", "Pager"},
    {M::TypeOther, "other", "weitere"},
    {M::TypePrefix, "title", "Titel"},
    {M::TypeSuffix, "suffix", "Zusatz"},
    {M::TypePobox, "PO box", "Postfach"},

    {M::CheckCutShort, "address cut short: {} of 6 lines, then the file ends",
     "Adresse abgeschnitten: {} von 6 Zeilen, dann endet die Datei"},
    {M::CheckCutShortSeparator, "the empty line after the last address is missing",
     "die Leerzeile nach der letzten Adresse fehlt"},
    {M::CheckLines, "address of {} lines instead of 6: the addresses after it are read shifted",
     "Adresse mit {} statt 6 Zeilen: die Adressen danach werden verschoben gelesen"},
    {M::CheckExtraEmpty, "empty line too many: the addresses after it are read shifted",
     "Leerzeile zu viel: die Adressen danach werden verschoben gelesen"},
    {M::CheckNoClosingQuote, "closing double quote missing: the value runs on into the next lines",
     "schließendes Anführungszeichen fehlt: der Wert läuft in die nächsten Zeilen weiter"},
    {M::CheckNoOpeningQuote, "opening double quote missing", "öffnendes Anführungszeichen fehlt"},
    {M::CheckNoQuotes, "value without double quotes", "Wert ohne Anführungszeichen"},
    {M::CheckNoQuotesComma, "value without double quotes holds a comma: it is read as two values",
     "Wert ohne Anführungszeichen enthält ein Komma: er wird als zwei Werte gelesen"},
    {M::CheckStrayQuote, "double quote inside the value: it ends the value early",
     "Anführungszeichen im Wert: es beendet den Wert zu früh"},
    {M::CheckControl, "control characters inside the value", "Steuerzeichen im Wert"},
    {M::CheckEofMark, "end-of-file mark (0x1A) inside the file: addrman stops reading there",
     "Dateiende-Zeichen (0x1A) mitten in der Datei: addrman liest dort nicht weiter"},
    {M::CheckLfOnly, "line ends in LF only (from here on): the empty lines between addresses are lost on reading",
     "Zeilenende nur LF (ab hier): die Leerzeilen zwischen den Adressen gehen beim Lesen verloren"},
    {M::CheckCrOnly, "line ends in CR only (from here on)", "Zeilenende nur CR (ab hier)"},
    {M::CheckUtf16, "the file is UTF-16 text (Windows' \"Unicode\"): addrman reads none of it as meant",
     "die Datei ist UTF-16-Text (Windows' „Unicode“): addrman liest nichts davon wie gemeint"},
    {M::CheckByteOrderMark, "UTF-8 byte order mark at the start of the file: it is read as part of the first value",
     "UTF-8-Byte-Order-Mark am Dateianfang: es wird als Teil des ersten Werts gelesen"},
    {M::CheckCrCrLf, "line ends in CR CR LF (from here on), a CR LF converted once more: every value is read as an address",
     "Zeilenende CR CR LF (ab hier), ein noch einmal umgewandeltes CR LF: jeder Wert wird als Adresse gelesen"},
    {M::CheckUtf8, "looks like UTF-8 text: \"{}\" is meant as \"{}\"", "sieht nach UTF-8 aus: „{}“ ist als „{}“ gemeint"},
    {M::CheckCp1252, "looks like Windows/Latin-1 text: \"{}\" is meant as \"{}\"",
     "sieht nach Windows/Latin-1 aus: „{}“ ist als „{}“ gemeint"},
    {M::CheckNotSeparator, "empty line inside an address (read as an empty value)",
     "Leerzeile mitten in einer Adresse (als leerer Wert gelesen)"},
    {M::CheckTooLong, "value of {} bytes, longer than the {} a reader takes: it is read cut, and no command can rewrite the list",
     "Wert von {} Bytes, länger als die {}, die ein Leser nimmt: er wird gekürzt gelesen, und kein Befehl kann die Liste neu schreiben"},
    {M::CheckNoAddressBehindMark, "text behind the end-of-file mark (0x1A) that is no address",
     "Text hinter dem Dateiende-Zeichen (0x1A), der keine Adresse ist"},
    {M::CheckClean, "{}: no problems", "{}: keine Probleme"},
    {M::CheckReads, "addrman reads {}", "addrman liest {}"},
    {M::RepairClosingQuote, "closing double quote added", "schließendes Anführungszeichen ergänzt"},
    {M::RepairOpeningQuote, "opening double quote added", "öffnendes Anführungszeichen ergänzt"},
    {M::RepairQuotes, "double quotes added", "Anführungszeichen ergänzt"},
    {M::RepairStrayQuote, "double quote inside the value written as '", "Anführungszeichen im Wert als ' geschrieben"},
    {M::RepairControl, "control characters removed (TAB as a blank)", "Steuerzeichen entfernt (TAB als Leerzeichen)"},
    {M::RepairEofMark, "end-of-file mark removed", "Dateiende-Zeichen entfernt"},
    {M::RepairByteOrderMark, "byte order mark removed", "Byte-Order-Mark entfernt"},
    {M::RepairUtf16, "the file read as UTF-16 and written in code page 437",
     "die Datei als UTF-16 gelesen und in Codepage 437 geschrieben"},
    {M::RepairLineEnds, "every line end written as CR LF", "alle Zeilenenden als CR LF geschrieben"},
    {M::RepairUtf8, "\"{}\" converted to \"{}\"", "„{}“ umgewandelt in „{}“"},
    {M::RepairCp1252, "\"{}\" converted to \"{}\"", "„{}“ umgewandelt in „{}“"},
    {M::RepairPadded, "address completed with empty lines", "Adresse mit leeren Zeilen ergänzt"},
    {M::RepairRemovedEmpty, "empty line removed", "Leerzeile entfernt"},
    {M::RepairSplit, "empty lines between the addresses added", "Leerzeilen zwischen den Adressen ergänzt"},
    {M::RepairNotPossible, "cannot be repaired automatically: please correct by hand",
     "nicht selbsttätig reparierbar: bitte von Hand berichtigen"},
    {M::RepairTooLong, "value cut to its first {} bytes", "Wert auf seine ersten {} Bytes gekürzt"},
    {M::RepairRemovedBehindMark, "removed: no address behind the end-of-file mark",
     "entfernt: keine Adresse hinter dem Dateiende-Zeichen"},
    {M::RepairSeparator, "written as an empty value", "als leerer Wert geschrieben"},
    {M::Repaired, "{} repaired; previous contents in {}", "{} repariert; vorige Fassung in {}"},
    {M::RepairNothing, "nothing the repair could change", "nichts, was die Reparatur ändern könnte"},
    {M::RepairStillBroken, "some problems are left; see above", "einige Probleme bleiben; siehe oben"},

    {M::NothingFound, "korventa: nothing matches \"{}\"", "korventa: nichts passt zu „{}“"},
    {M::Phone, "phone", "Tel."},
    {M::DeleteWhich, "Delete which? (number 1-{}, several with blanks; 0 or empty: none) ",
     "Welche löschen? (Nummer 1-{}, mehrere mit Leerzeichen; 0 oder leer: keine) "},
    {M::DeleteTheOne, "Delete it? (1: yes; 0 or empty: no) ", "Löschen? (1: ja; 0 oder leer: nein) "},
    {M::DeleteNone, "nothing deleted", "nichts gelöscht"},
    {M::DeleteYesAmbiguous, "korventa: {} addresses match; --yes deletes only when exactly one does: nothing deleted",
     "korventa: {} Adressen passen; --yes löscht nur, wenn genau eine passt: nichts gelöscht"},
    {M::Deleted, "{} deleted; previous contents in {}", "{} gelöscht; vorige Fassung in {}"},
    {M::DeleteBadAnswer, "korventa: \"{}\" is no number of the list: nothing deleted",
     "korventa: „{}“ ist keine Nummer der Liste: nichts gelöscht"},
    {M::DuplicatesNone, "no likely duplicates", "keine wahrscheinlichen Doppel"},
    {M::DuplicatesFound, "{} and {}: {}", "{} und {}: {}"},
    {M::DupName, "same name and first name", "gleicher Name und Vorname"},
    {M::DupPhone, "same phone number", "gleiche Telefonnummer"},
    {M::DupStreet, "same name and street", "gleicher Name und Straße"},
    {M::DupGroup, "{} addresses: {}", "{} Adressen: {}"},

    {M::SortRefused,
     "korventa: {}: the file has problems that sorting could make worse; nothing changed (korventa check --repair first)",
     "korventa: {}: die Datei hat Fehler, die das Sortieren verschlimmern könnte; nichts geändert (erst korventa check --repair)"},
    {M::Sorted, "{} sorted; previous contents in {}", "{} sortiert; vorige Fassung in {}"},
    {M::SortAlready, "{}, already in order", "{}, schon in Reihenfolge"},

    {M::PdfToTerminal, "korventa: the PDF goes to standard output: korventa {} > file.pdf",
     "korventa: das PDF geht auf die Standardausgabe: korventa {} > datei.pdf"},
    {M::PdfWriteFailed, "korventa: the PDF could not be written to standard output",
     "korventa: das PDF konnte nicht auf die Standardausgabe geschrieben werden"},
    {M::PdfUnknownSheet, "korventa: unknown format {} {}", "korventa: unbekanntes Format {} {}"},
    {M::PdfGridOutOfRange, "korventa: --sheet {}: a grid has 1 to 10 columns and 1 to 30 rows (korventa --help)",
     "korventa: --sheet {}: ein Raster hat 1 bis 10 Spalten und 1 bis 30 Zeilen (korventa --help)"},
    {M::PdfNothing, "korventa: {}: no address to print", "korventa: {}: keine Adresse zu drucken"},
    {M::PdfWritten, "{} on {}", "{} auf {}"},
    {M::PdfFontMissing, "korventa: font DejaVu Sans not found", "korventa: Schrift DejaVu Sans nicht gefunden"},
    {M::PdfCut, "korventa: address {} ({}) does not fit its place even in small print: printed in part",
     "korventa: Adresse {} ({}) passt auch klein gedruckt nicht auf ihren Platz: nur zum Teil gedruckt"},
    {M::PdfStartBeyondSheet, "korventa: --start {}: a sheet {} has {} labels (korventa --help)",
     "korventa: --start {}: ein Bogen {} hat {} Etiketten (korventa --help)"},
    {M::PdfSenderTooLong, "korventa: --sender: too long for the one line of the return address (korventa --help)",
     "korventa: --sender: zu lang für die eine Zeile des Absenders (korventa --help)"},
    {M::PdfSenderNoFont, "korventa: --sender: no installed font has the character {} ({})",
     "korventa: --sender: keine installierte Schrift hat das Zeichen {} ({})"},
    {M::OutOfMemory, "korventa: not enough memory for {} of {}; the list is unchanged",
     "korventa: nicht genug Speicher für {} von {}; die Liste ist unverändert"},
    {M::OutOfMemoryAfterRewrite, "korventa: not enough memory for the rest of {}: {} is rewritten, previous contents in {}",
     "korventa: nicht genug Speicher für den Rest von {}: {} ist neu geschrieben, vorige Fassung in {}"},
    {M::OutOfMemoryAfterAppend, "korventa: not enough memory for the rest of {}: the addresses are appended to {}",
     "korventa: nicht genug Speicher für den Rest von {}: die Adressen sind an {} angehängt"},
};
// clang-format on

const Entry* Find(M message) {
    static const std::vector<const Entry*> index = [] {
        std::vector<const Entry*> byMessage;
        for (const Entry& e : kTable) {
            if (size_t(e.message) >= byMessage.size()) byMessage.resize(size_t(e.message) + 1, nullptr);
            byMessage[size_t(e.message)] = &e;
        }
        return byMessage;
    }();
    return size_t(message) < index.size() ? index[size_t(message)] : nullptr;
}

}  // namespace

Language LanguageFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        return std::strncmp(value, "de", 2) == 0 ? Language::German : Language::English;
    }
    return Language::English;
}

void SetLanguage(Language l) { language = l; }
Language CurrentLanguage() { return language; }

std::string Count(uint64_t n, M one, M many) { return T(n == 1 ? one : many, {std::to_string(n)}); }

std::string T(const pc::Words& words) { return language == Language::German ? words.german : words.english; }

std::string T(M message, std::initializer_list<std::string_view> args) {
    const Entry* entry = Find(message);
    if (!entry) return "?";
    std::string_view pattern = language == Language::German ? entry->german : entry->english;
    std::string out;
    auto arg = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
            if (arg != args.end()) out += *arg++;
            ++i;
            continue;
        }
        out += pattern[i];
    }
    return out;
}

}  // namespace cli
