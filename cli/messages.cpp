/*
 * Turns message numbers into the text korventa prints, in the user's language where a gettext
 * catalog has it and in English otherwise. A constant table pairs each listed number with an
 * English text, which is both the catalog's lookup key and the fallback. At start, main passes the
 * directory found by CatalogDir to StartMessages; after that T takes a pattern through Pattern,
 * which remembers what Find and Translated gave it, and Filled puts the arguments into its {}
 * places. Lookup state lives in function statics: the index of the table, made once, and the
 * remembered patterns, which are dropped when locale or LANGUAGE changes.
 */
#include "cli/messages.h"

#include <libintl.h>
#include <locale.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace cli {

namespace {

// Also the file name of the catalogs: gettext looks for korventa.mo in a language's LC_MESSAGES
// directory below the bound one. Each lookup names this domain itself, since no default text
// domain is set here.
constexpr const char* kDomain = "korventa";

// A message id: the English text, with a context where one English word
// stands for two things another language tells apart.
struct Text {
    // Null for a text without context. Rows with the same id and no context share one translation,
    // as WhereRow and WhereLine do with "line {}"; a context gives a row an entry of its own, as
    // for ImportSummaryDryOne, whose English is the same as that of ImportSummaryDry.
    const char* context;
    // Serves as catalog key and as fallback text at once: a changed wording here no longer finds
    // its translation until the catalogs carry the new wording too. Translations need the same {}
    // places in the same order, because arguments are filled in by position.
    const char* id;
};
// N_ and NC_ only mark a text and wrap its pointers; nothing is translated here. The table is
// built before main has chosen a locale, so translation has to wait until a message is asked for.
// The pointers are kept as they are, so the arguments must be string literals or otherwise live as
// long as the table.
constexpr Text N_(const char* id) { return {nullptr, id}; }
// The context comes first, then the id, the order in which Translated joins them into a key.
constexpr Text NC_(const char* context, const char* id) { return {context, id}; }

// One row of the table. Rows may stand in any order, since Find places them by the value of their
// message, not by their position. A new message needs its row here, otherwise it is printed as
// "?".
struct Entry {
    M message;
    Text text;
};

// clang-format off
const Entry kTable[] = {
    {M::AppDescription, N_("korventa - import, export, check, search, sort and print the address list of addrman (liste.dat)")},
    {M::HelpFooter, N_("The list is liste.dat in the current directory unless --file names another. Exit status: 0 done, 1 not done "
     "(nothing found, problems, refused), 2 bad usage. See korventa(1).")},
    {M::GroupOptions, N_("Options")},
    {M::GroupCommands, N_("Commands")},
    {M::OptHelp, N_("show this help and exit")},
    {M::OptVersion, N_("show the version and exit")},
    {M::OptFile, N_("the list file (default: liste.dat in the current directory)")},
    {M::OptFormatExport, N_("vcard (4.0), csv (RFC 4180, values as they are), csv-de (semicolons, formula guard, for German "
     "spreadsheets) or json")},
    {M::OptSortExport, N_("in German phone-book order")},
    {M::OptFormulaGuard, N_("csv: an apostrophe before a value beginning with = + - @, so that a spreadsheet takes it for text "
     "(csv-de always has it; plain csv is data as RFC 4180 has it)")},
    {M::OptImportFile, N_("the file to import (vCard 2.1/3.0/4.0, CSV, JSON)")},
    {M::OptFormatImport, N_("auto (by content), vcard, csv or json")},
    {M::OptDryRun, N_("show what would be imported and the report; write nothing")},
    {M::OptStrict, N_("refuse every address that cannot be stored exactly (transliteration, control characters)")},
    {M::OptCutLong, N_("cut a value longer than the list's readers take (1,048,576 bytes) to that length instead of refusing the address")},
    {M::OptRepair, N_("write the repaired list (the previous one is kept as liste.bak)")},
    {M::OptFindText, N_("words and numbers to look for")},
    {M::OptDeleteText, N_("words and numbers of the address to delete")},
    {M::OptYes, N_("delete without asking when exactly one address matches")},
    {M::OptByName, N_("also group addresses that share only their name and first name")},
    {M::OptSortBy, N_("name (surname, first name, town), plz (post code) or ort (town)")},
    {M::OptSheet, N_("label sheet: 3x8, 3x7, 3x10, 2x8, 2x7, 2x4 (A4); 3x10, 2x10, 2x5 (letter); or any CxR up to 10x30")},
    {M::OptPaper, N_("a4 or letter")},
    {M::OptStart, N_("first label to use on the first sheet (for a sheet used in part)")},
    {M::OptTitleCase, N_("print \"Hans Müller\" instead of the stored \"HANS MÜLLER\"")},
    {M::OptTitleCaseExport, N_("names, towns and streets as \"von Bülow\", not the stored \"VON BÜLOW\": for address books that show "
     "them as they get them (import reads them back as stored)")},
    {M::OptEnvelopeFormat, N_("dl (220 x 110 mm) or c6 (162 x 114 mm)")},
    {M::OptSender, N_("return address, printed small above the address")},
    {M::CmdExport, N_("write the list to standard output in UTF-8")},
    {M::CmdImport, N_("add the addresses of a vCard, CSV or JSON file")},
    {M::CmdCheck, N_("check the list file line by line")},
    {M::CmdFind, N_("show the addresses that match (case, umlauts, accents and phone formats do not matter)")},
    {M::CmdDelete, N_("delete an address (asks which)")},
    {M::CmdDuplicates, N_("list the groups of addresses that are likely the same person")},
    {M::CmdSort, N_("sort the list in German phone-book order")},
    {M::CmdLabels, N_("address labels as PDF on standard output")},
    {M::CmdEnvelopes, N_("envelopes (DIN 5008 address field) as PDF on standard output")},
    {M::SortHelpFooter, N_("Phone-book order is DIN 5007 variant 2: ä as ae, ö as oe, ü as ue, ß as ss. Each address keeps its bytes. "
     "addrman's \"Suchen\" shows the first address whose surname matches: after sorting, that is the first one in "
     "alphabetical order. A file with a cut-short record or another problem is not sorted: korventa check --repair first.")},
    {M::BadUsage, N_("command line not understood: {}.")},
    {M::BadUsageNoCommand, N_("which command? export, import, check, find, delete, duplicates, sort, labels or envelopes.")},
    {M::BadUsageMissing, N_("something is missing: {}.")},
    {M::BadUsageExtra, N_("too much on the command line: {}.")},
    {M::BadUsageValue, N_("value not accepted: {}.")},
    {M::UsageHint, N_("(korventa --help)")},
    {M::EmptyPath, N_("an empty name is no file")},
    {M::BadUsageEmptyText, N_("TEXT is empty: every address would match.")},
    {M::BadUsageFormulaGuard, N_("--formula-guard is for --format csv.")},
    {M::ListError, N_("korventa: {}: {}{}")},
    {M::CauseUnreadable, N_("cannot be read (error {})")},
    {M::CauseUnwritable, N_("could not be written (error {})")},
    {M::CauseInUseBy, N_("{} is reading the list")},
    {M::CauseLockedBy, N_("{} holds the list's lock far longer than a save takes (does it hang?)")},
    {M::HolderKorventa, N_("another korventa")},
    {M::HolderAddrman, N_("addrman")},
    {M::HolderOther, N_("another program")},
    {M::CauseNameTooLong, N_("the name is too long (the file or a directory on its path)")},
    {M::CauseLinkLoop, N_("too many symbolic links on the path (a loop?)")},
    {M::CauseNotDirectoryInPath, N_("a part of the path is not a directory")},
    {M::CauseIsDirectory, N_("is a directory, not a file")},
    {M::CauseNotPermitted, N_("operation not permitted (an immutable or append-only file?)")},
    {M::CauseReadOnlyFileSystem, N_("the file system is read-only")},
    {M::CauseNoSpace, N_("no room left on the disk")},
    {M::CauseQuota, N_("the disk quota is used up")},
    {M::CauseFileTooLarge, N_("larger than a file may be here (the file size limit)")},
    {M::CauseProgramFiles, N_("too many open files in this program")},
    {M::CauseSystemFiles, N_("too many open files in the system")},
    {M::CauseNoMedium, N_("no medium in the drive")},
    {M::CauseNoDevice, N_("the device is not there")},
    {M::CauseStale, N_("the network drive has lost the file (stale file handle)")},
    {M::CauseNetworkGone, N_("the network drive is not reachable")},
    {M::CauseReaderGone, N_("the program reading it has ended (a closed pipe)")},
    {M::OutputError, N_("korventa: standard output: {}")},
    {M::NothingWritten, N_("; nothing written, the list is as it was")},
    {M::NothingWrittenTryAgain, N_("; nothing written, please try again")},
    {M::TryAgain, N_("; please try again")},
    {M::LockWaiting, N_("korventa: {}: waiting for another program to release the list's lock (at most 15 s, Ctrl-C ends)")},
    {M::LockWaitingFor, N_("korventa: {}: waiting for {} to release the list's lock (at most 15 s, Ctrl-C ends)")},
    {M::CutShortWarning, N_("korventa: {}: the last address is cut short (see korventa check)")},
    {M::ImportUnreadable, N_("korventa: {}: {}")},
    {M::InputMissing, N_("no such file")},
    {M::InputPermission, N_("cannot be read: permission denied")},
    {M::InputDirectory, N_("is a directory, not a file")},
    {M::InputDevice, N_("is a device, not a file")},
    {M::InputTooLarge, N_("larger than 1 GiB: no address file")},
    {M::InputReadError, N_("cannot be read (read error)")},
    {M::InputWaiting, N_("korventa: {}: waiting for a program to write into it (Ctrl-C ends)")},
    {M::InputEmpty, N_("the file is empty: no address")},
    {M::ImportUnknownCsv, N_("korventa: {}: not a known CSV address export (no known column in the header row)")},
    {M::ImportUnclosedQuote, N_("korventa: {}: line {}: a double quote opened here is never closed; nothing imported")},
    {M::ImportBadJson, N_("korventa: {}: not a JSON array of addresses ({})")},
    {M::JsonTooDeep, N_("nested deeper than {} levels")},
    {M::JsonSingleValue, N_("a single value, no object")},
    {M::ImportNoVcard, N_("korventa: {}: no vCard found")},
    {M::WhereCard, N_("card {}")},
    {M::WhereRow, N_("line {}")},
    {M::WhereEntry, N_("entry {}")},
    {M::WhereLine, N_("line {}")},
    {M::NoName, N_("(no name)")},
    {M::NotImported, N_("not imported: {}")},
    {M::FourDigitPlz, N_("post code {} has four digits: a spreadsheet may have dropped its leading 0")},
    {M::PhoneAsNumber, N_("phone number {} was written as a number: its leading 0 is lost")},
    {M::GroupSkipped, N_("group \"{}\" ({}): skipped, a group of contacts is no address")},
    {M::MemberOne, N_("{} member")},
    {M::MemberMany, N_("{} members")},
    {M::NotUnderstood, N_("not understood, not imported: {}")},
    {M::Transliterated, N_("transliterated: {} \"{}\" → \"{}\"")},
    {M::Dropped, N_("left out of {}: {} (no character of the list stands for it)")},
    {M::LineBreak, N_("line break in {} stored as a blank")},
    {M::Controls, N_("control characters in {} left out")},
    {M::Quote, N_("double quote in {} stored as ' (the list cannot hold it)")},
    {M::RefusedStrict, N_("refused (--strict): cannot be stored exactly")},
    {M::RefusedEmpty, N_("refused: no name, address or phone number for the list")},
    {M::RefusedLong, N_("refused: {} is {} bytes long, more than the list's readers take ({}); --cut-long keeps its first {}")},
    {M::CutLong, N_("{} cut to its first {} of {} bytes (--cut-long)")},
    {M::OverwrittenBehindMark, N_("{}: {} behind the end-of-file mark (0x1A) overwritten: {}")},
    {M::OverwrittenBehindMarkDry, N_("{}: {} behind the end-of-file mark (0x1A) would be overwritten: {}")},
    {M::ByteOne, N_("{} byte")},
    {M::ByteMany, N_("{} bytes")},
    {M::ImportSummary, N_("{} imported, {} already in the list, {} refused")},
    {M::ImportSummaryDry, N_("{} would be imported, {} already in the list, {} refused (nothing written)")},
    {M::ImportSummaryDryOne, NC_("one address", "{} would be imported, {} already in the list, {} refused (nothing written)")},
    {M::AddressOne, N_("{} address")},
    {M::AddressMany, N_("{} addresses")},
    {M::PageOne, N_("{} page")},
    {M::PageMany, N_("{} pages")},
    {M::ProblemOne, N_("{} problem")},
    {M::ProblemMany, N_("{} problems")},
    {M::AlreadyThere, N_("(already in the list)")},
    {M::ProgressPercent, N_("korventa {}: {} %")},
    {M::ProgressCount, N_("korventa {}: {} addresses")},
    {M::FieldName, N_("name")},
    {M::FieldVorname, N_("first name")},
    {M::FieldPlz, N_("post code")},
    {M::FieldWohnort, N_("town")},
    {M::FieldStrasse, N_("street")},
    {M::FieldTelefon, N_("phone")},
    {M::ExtraPhone, N_("phone")},
    {M::ExtraEmail, N_("e-mail")},
    {M::ExtraAddress, N_("address")},
    {M::ExtraRegion, N_("state")},
    {M::ExtraCountry, N_("country")},
    {M::ExtraCompany, N_("company")},
    {M::ExtraJobTitle, N_("job title")},
    {M::ExtraDepartment, N_("department")},
    {M::ExtraNamePart, N_("name part")},
    {M::ExtraNickname, N_("nickname")},
    {M::ExtraNote, N_("note")},
    {M::ExtraWeb, N_("web page")},
    {M::ExtraBirthday, N_("birthday")},
    {M::ExtraAnniversary, N_("anniversary")},
    {M::ExtraPicture, N_("picture")},
    {M::ExtraOther, N_("other")},
    {M::BinaryData, N_("(binary data)")},
    {M::TypePhoto, N_("photo")},
    {M::TypeHome, N_("home")},
    {M::TypeWork, N_("work")},
    {M::TypeCell, N_("mobile")},
    {M::TypeFax, N_("fax")},
    {M::TypePager, N_("pager")},
    {M::TypeOther, NC_("kind of phone or address", "other")},
    {M::TypePrefix, N_("title")},
    {M::TypeSuffix, N_("suffix")},
    {M::TypePobox, N_("PO box")},
    {M::CheckCutShort, N_("address cut short: {} of 6 lines, then the file ends")},
    {M::CheckCutShortSeparator, N_("the empty line after the last address is missing")},
    {M::CheckLines, N_("address of {} lines instead of 6: the addresses after it are read shifted")},
    {M::CheckExtraEmpty, N_("empty line too many: the addresses after it are read shifted")},
    {M::CheckNoClosingQuote, N_("closing double quote missing: the value runs on into the next lines")},
    {M::CheckNoOpeningQuote, N_("opening double quote missing")},
    {M::CheckNoQuotes, N_("value without double quotes")},
    {M::CheckNoQuotesComma, N_("value without double quotes holds a comma: it is read as two values")},
    {M::CheckStrayQuote, N_("double quote inside the value: it ends the value early")},
    {M::CheckControl, N_("control characters inside the value")},
    {M::CheckEofMark, N_("end-of-file mark (0x1A) inside the file: addrman stops reading there")},
    {M::CheckLfOnly, N_("line ends in LF only (from here on): the empty lines between addresses are lost on reading")},
    {M::CheckCrOnly, N_("line ends in CR only (from here on)")},
    {M::CheckUtf16, N_("the file is UTF-16 text (Windows' \"Unicode\"): addrman reads none of it as meant")},
    {M::CheckByteOrderMark, N_("UTF-8 byte order mark at the start of the file: it is read as part of the first value")},
    {M::CheckCrCrLf, N_("line ends in CR CR LF (from here on), a CR LF converted once more: every value is read as an address")},
    {M::CheckUtf8, N_("looks like UTF-8 text: \"{}\" is meant as \"{}\"")},
    {M::CheckCp1252, N_("looks like Windows/Latin-1 text: \"{}\" is meant as \"{}\"")},
    {M::CheckNotSeparator, N_("empty line inside an address (read as an empty value)")},
    {M::CheckTooLong, N_("value of {} bytes, longer than the {} a reader takes: it is read cut, and no command can rewrite the list")},
    {M::CheckNoAddressBehindMark, N_("text behind the end-of-file mark (0x1A) that is no address")},
    {M::CheckClean, N_("{}: no problems")},
    {M::CheckReads, N_("addrman reads {}")},
    {M::RepairClosingQuote, N_("closing double quote added")},
    {M::RepairOpeningQuote, N_("opening double quote added")},
    {M::RepairQuotes, N_("double quotes added")},
    {M::RepairStrayQuote, N_("double quote inside the value written as '")},
    {M::RepairControl, N_("control characters removed (TAB as a blank)")},
    {M::RepairEofMark, N_("end-of-file mark removed")},
    {M::RepairByteOrderMark, N_("byte order mark removed")},
    {M::RepairUtf16, N_("the file read as UTF-16 and written in code page 437")},
    {M::RepairLineEnds, N_("every line end written as CR LF")},
    {M::RepairUtf8, N_("\"{}\" converted to \"{}\"")},
    {M::RepairCp1252, N_("\"{}\" converted to \"{}\"")},
    {M::RepairPadded, N_("address completed with empty lines")},
    {M::RepairRemovedEmpty, N_("empty line removed")},
    {M::RepairSplit, N_("empty lines between the addresses added")},
    {M::RepairNotPossible, N_("cannot be repaired automatically: please correct by hand")},
    {M::RepairTooLong, N_("value cut to its first {} bytes")},
    {M::RepairRemovedBehindMark, N_("removed: no address behind the end-of-file mark")},
    {M::RepairSeparator, N_("written as an empty value")},
    {M::Repaired, N_("{} repaired; previous contents in {}")},
    {M::RepairNothing, N_("nothing the repair could change")},
    {M::RepairStillBroken, N_("some problems are left; see above")},
    {M::NothingFound, N_("korventa: nothing matches \"{}\"")},
    {M::DeleteWhich, N_("Delete which? (number 1-{}, several with blanks; 0 or empty: none) ")},
    {M::DeleteTheOne, N_("Delete it? (1: yes; 0 or empty: no) ")},
    {M::DeleteNone, N_("nothing deleted")},
    {M::DeleteYesAmbiguous, N_("korventa: {} addresses match; --yes deletes only when exactly one does: nothing deleted")},
    {M::Deleted, N_("{} deleted; previous contents in {}")},
    {M::DeleteBadAnswer, N_("korventa: \"{}\" is no number of the list: nothing deleted")},
    {M::DuplicatesNone, N_("no likely duplicates")},
    {M::DupPerson, N_("same name, first name and address")},
    {M::DupName, N_("same name and first name")},
    {M::DupByNameOnly,
     N_("sets of addresses that share only their name and first name, as many people do: {} (--by-name lists them "
        "too)")},
    {M::DupPhone, N_("same phone number")},
    {M::DupStreet, N_("same name and address")},
    {M::DupGroup, N_("{} addresses: {}")},
    {M::SortRefused, N_("korventa: {}: the file has problems that sorting could make worse; nothing changed (korventa check --repair first)")},
    {M::Sorted, N_("{} sorted; previous contents in {}")},
    {M::SortAlready, N_("{}, already in order")},
    {M::PdfToTerminal, N_("korventa: the PDF goes to standard output: korventa {} > file.pdf")},
    {M::PdfWriteFailed, N_("korventa: the PDF could not be written to standard output")},
    {M::PdfUnknownSheet, N_("korventa: unknown format {} {}")},
    {M::PdfGridOutOfRange, N_("korventa: --sheet {}: a grid has 1 to 10 columns and 1 to 30 rows (korventa --help)")},
    {M::PdfNothing, N_("korventa: {}: no address to print")},
    {M::PdfWritten, N_("{} on {}")},
    {M::PdfFontMissing, N_("korventa: font DejaVu Sans not found")},
    {M::PdfCut, N_("korventa: address {} ({}) does not fit its place even in small print: printed in part")},
    {M::PdfStartBeyondSheet, N_("korventa: --start {}: a sheet {} has {} labels (korventa --help)")},
    {M::PdfSenderTooLong, N_("korventa: --sender: too long for the one line of the return address (korventa --help)")},
    {M::PdfSenderNoFont, N_("korventa: --sender: no installed font has the character {} ({})")},
    {M::OutOfMemory, N_("korventa: not enough memory for {} of {}; the list is unchanged")},
    {M::OutOfMemoryAfterRewrite, N_("korventa: not enough memory for the rest of {}: {} is rewritten, previous contents in {}")},
    {M::OutOfMemoryAfterAppend, N_("korventa: not enough memory for the rest of {}: the addresses are appended to {}")},
};
// clang-format on

const Entry* Find(M message) {
    // Built at the first call and kept for the rest of the run, so that a lookup is one array
    // access instead of a walk through the table. The pointers stay good because the table is
    // constant and static.
    static const std::vector<const Entry*> index = [] {
        std::vector<const Entry*> byMessage;
        for (const Entry& e : kTable) {
            // Grows the index to fit the highest value met so far and marks the gaps with null. If
            // the first row had value 5, the index would get 6 slots, with 0 to 4 null until their
            // own rows come by. A value without a row below the highest one therefore stays null.
            if (size_t(e.message) >= byMessage.size()) byMessage.resize(size_t(e.message) + 1, nullptr);
            // Should two rows name the same message, the later one wins.
            byMessage[size_t(e.message)] = &e;
        }
        return byMessage;
    }();
    // Null has two sources: a value beyond the highest one in the table, and a gap below it.
    // Callers have to check for it: Pattern turns it into "?", MessageId into an empty text.
    return size_t(message) < index.size() ? index[size_t(message)] : nullptr;
}

}  // namespace

// Tries the directories around the running program first and falls back to the one fixed at build
// time. The result is only a place to look: the fallback is returned without a test whether it
// exists, and without catalogs there the messages simply stay English.
std::string CatalogDir() {
    // A program in a build tree has its catalogs beside it. An installed
    // one has none there (bin/locale is not a directory) and finds them
    // where its prefix has them, wherever the package put the prefix.
    std::error_code error;
    // The link leads to the program file itself, however it was called (through PATH, a relative
    // name or a symbolic link), which argv[0] would not tell. With the error argument a missing
    // /proc raises nothing; it just leads to the fallback below.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && program.is_absolute()) {
        // The order matters: the build tree's own catalogs are taken before installed ones, so a
        // freshly built program does not show the texts of an older installation. The path is
        // normalized as text before it is returned, so a step up such as
        // /opt/k/bin/../share/locale becomes /opt/k/share/locale.
        for (const std::filesystem::path& dir :
             {program.parent_path() / "locale", program.parent_path() / KORVENTA_LOCALEDIR_FROM_BINDIR})
            if (std::filesystem::is_directory(dir, error)) return dir.lexically_normal().string();
    }
    // Reached when the program's path could not be read or neither directory exists.
    return KORVENTA_LOCALEDIR;
}

// Has to run before the first message is looked up. Until setlocale is called the process is in
// the C locale, where gettext hands back the English ids. The empty name takes the locale from the
// environment (LC_ALL, LC_MESSAGES, LANG).
void StartMessages(const std::string& catalogDir) {
    // Only the messages follow the locale: numbers, letters and sort order
    // stay those of the C locale that the list and its exports are made in.
    setlocale(LC_MESSAGES, "");
    // Pattern remembers texts by locale and LANGUAGE, not by directory. Binding another directory
    // later, with both of these unchanged, would leave the texts already looked up as they are.
    bindtextdomain(kDomain, catalogDir.c_str());
    // The terminal gets UTF-8 like every other text korventa writes.
    bind_textdomain_codeset(kDomain, "UTF-8");
}

// The result is either the id passed in or a string held by gettext, never a pointer into a local
// buffer; Pattern depends on that, as it keeps the pointer between calls. The id must therefore
// outlive the kept pointer, which the literals of the table do.
const char* Translated(const char* context, const char* id) {
    if (!context) return dgettext(kDomain, id);
    // The byte 4 between context and id is how gettext stores an entry with a context in its
    // catalogs. TypeOther, for example, is looked up as "kind of phone or address", the byte 4,
    // then "other", and so does not meet the plain "other" of ExtraOther.
    const std::string key = std::string(context) + '\004' + id;
    const char* translated = dgettext(kDomain, key.c_str());
    // When gettext finds no translation it returns the very pointer it was given, so comparing
    // addresses is enough. The id must be returned then, not the key: the key would show the
    // context to the user, and its memory is gone when this function returns.
    return translated == key.c_str() ? id : translated;
}

namespace {

// A template so that the views of a braced list and the strings of a vector go through the same
// loop. Arguments are used strictly in order: "{} on {}" with "12 addresses" and "3 pages" gives
// "12 addresses on 3 pages". There are no numbered places, so a translation cannot swap two
// arguments.
template <typename Args>
std::string FilledWith(std::string_view pattern, const Args& args) {
    std::string out;
    auto arg = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Only an opening brace directly followed by a closing one is a place to fill; a single
        // brace is copied like any other character. The bounds test comes first, so a pattern
        // ending in "{" does not read past its end.
        if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
            // With too few arguments the place vanishes from the output instead of failing;
            // arguments left over at the end are ignored. The inserted text is not searched again,
            // so a value from the list that itself holds "{}" is printed as it is and takes no
            // argument away from later places.
            if (arg != args.end()) out += *arg++;
            // Skips the closing brace; the loop's own step then moves on to the character after
            // it.
            ++i;
            continue;
        }
        out += pattern[i];
    }
    return out;
}

}  // namespace

// For arguments known where the call is written. The views only need to last for the call, as the
// result is a string of its own.
std::string Filled(std::string_view pattern, std::initializer_list<std::string_view> args) {
    return FilledWith(pattern, args);
}

// For a number of arguments known only at run time.
std::string Filled(std::string_view pattern, const std::vector<std::string>& args) { return FilledWith(pattern, args); }

// Only 1 takes the first form; 0 takes the second, so AddressOne and AddressMany give "0
// addresses", "1 address", "2 addresses". Both messages need a {} for the number, which is written
// in plain digits without grouping.
std::string Count(uint64_t n, M one, M many) { return T(n == 1 ? one : many, {std::to_string(n)}); }

// The English text itself is the key here, without table or context, and comes back unchanged when
// the catalog lacks it. Nothing is filled in, and the text is looked up anew at each call, not
// remembered as in Pattern.
std::string T(const pc::Words& words) { return dgettext(kDomain, words.english); }

namespace {

// A message's text in the run's language, looked up once: gettext takes a
// lock and searches its catalog on every call, and a report prints a line
// for each of a million addresses. Looked up again when the language
// changes (the tests change it within one run).
const char* Pattern(M message) {
    // One slot for each message, null until that message is first asked for. These statics have no
    // lock, so messages have to be asked for from one thread at a time.
    static std::vector<const char*> looked;
    static std::string locale, language;
    // A null argument only asks for the current locale and changes nothing. The answer is copied
    // into a string below, because a later setlocale may overwrite the memory it points to.
    const char* nowLocale = setlocale(LC_MESSAGES, nullptr);
    // LANGUAGE is watched as well because GNU gettext prefers its list of languages to the
    // locale's own, so the text can change while the locale's name stays the same.
    const char* nowLanguage = std::getenv("LANGUAGE");
    if (!nowLocale) nowLocale = "";
    // Null becomes an empty text here and above, since a std::string cannot be compared with a
    // null pointer. An unset LANGUAGE and an empty one thus count as the same.
    if (!nowLanguage) nowLanguage = "";
    // The test for an empty vector is needed for the first call: were both names empty, they would
    // equal the fresh strings, and the slot below would be read from a vector without any.
    if (looked.empty() || locale != nowLocale || language != nowLanguage) {
        // Empties every slot and sizes the vector for all values below M::End, which must
        // therefore stay behind the last message of the enumeration.
        looked.assign(size_t(M::End), nullptr);
        locale = nowLocale;
        language = nowLanguage;
    }
    // Not checked against the size, unlike the index in Find: the message must be below M::End.
    // The reference lets the lookup below fill the slot in place.
    const char*& pattern = looked[size_t(message)];
    if (!pattern) {
        const Entry* entry = Find(message);
        // The "?" for a message without a row is kept like a real text, so the table is not asked
        // again for it.
        pattern = entry ? Translated(entry->text.context, entry->text.id) : "?";
    }
    return pattern;
}

}  // namespace

// The usual way to a finished message. Arguments are inserted as given; a word among them that
// should be in the user's language has to be translated before it is passed in.
std::string T(M message, std::initializer_list<std::string_view> args) { return Filled(Pattern(message), args); }

// The English text whatever the locale, with its {} places still unfilled. The context is not part
// of it, so two messages that differ only in context, such as ImportSummaryDry and
// ImportSummaryDryOne, give the same text. The view points into the table's literals and stays
// valid for the whole run.
std::string_view MessageId(M message) {
    const Entry* entry = Find(message);
    return entry ? entry->text.id : "";
}

}  // namespace cli
