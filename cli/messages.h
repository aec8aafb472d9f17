// korventa's messages in German and English: German where the user's
// locale (LC_ALL, else LC_MESSAGES, else LANG) starts with "de".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace cli {

// Gives the program its user-facing text by identifier: a caller names a message with M, and T
// returns it in the current language with the arguments filled into its placeholders by position.
// The language is shared state behind SetLanguage and CurrentLanguage, so callers of T and Count
// don't pass one. A string that T has returned belongs to the caller and keeps its language if the
// setting changes later. Results nest: Count's text can itself be an argument of T.
enum class Language { English, German };

// The first variable of the three decides: LC_ALL=en_US with LANG=de_DE gives English.
Language LanguageFromEnvironment();
void SetLanguage(Language language);
Language CurrentLanguage();

// The values follow the order of declaration from 0, so inserting or moving a name renumbers those
// after it. The type doesn't say how many arguments a message takes, so the compiler can't catch a
// call with too few or in the wrong order.
enum class M {
    // command line
    AppDescription, HelpFooter, GroupOptions, GroupCommands, OptHelp, OptVersion, OptFile, OptFormatExport, OptSortExport, OptImportFile, OptFormatImport, OptDryRun,
    OptStrict, OptRepair, OptFindText, OptDeleteText, OptYes, OptSortBy, OptSheet, OptPaper, OptEnvelopeFormat,
    OptSender, OptTitleCase, OptStart, CmdExport, CmdImport, CmdCheck, CmdFind, CmdDelete, CmdDuplicates, CmdSort,
    CmdLabels, CmdEnvelopes, SortHelpFooter, BadUsage, BadUsageNoCommand, BadUsageMissing, BadUsageExtra, BadUsageValue, UsageHint, EmptyPath, BadUsageEmptyText,
    // the list
    ListError, CauseMissing, CauseGone, CauseDiskFull, CausePermission, CauseNotReady, CauseReadError,
    CauseNotRegular, CauseNoDirectory, CauseChanged, CauseInUse, CauseReadOnly, CauseWriteError, CauseTooManyFiles,
    CauseLocked, CauseDataBehindMark, CauseDirectoryReadOnly,
    // For PDFs, CutShortWarning comes once, after the whole list is read, and by itself leaves the
    // exit status alone.
    CauseUnreadable, CauseUnwritable, CauseNotOpen, OutputError, NothingWritten, NothingWrittenTryAgain, TryAgain, BackupKept, CutShortWarning, LockWaiting,
    // export
    Exported,
    // import
    ImportUnreadable, InputMissing, InputPermission, InputDirectory, InputDevice, InputTooLarge, InputReadError,
    InputEmpty, InputWaiting, ImportUnknownCsv, ImportUnclosedQuote, ImportBadJson, ImportNoVcard, WhereCard, WhereRow, WhereEntry, WhereLine,
    NoName, NotImported, NotUnderstood, FourDigitPlz, Transliterated, Dropped, LineBreak, Controls, Quote, RefusedStrict, RefusedEmpty,
    // The One and Many forms go to Count as a pair: 25 addresses on 3x8 sheets from the first
    // label make (25 + 0 + 24 - 1) / 24 = 2 pages.
    ImportSummary, ImportSummaryDry, ImportSummaryDryOne, AddressOne, AddressMany, PageOne, PageMany, ProblemOne,
    ProblemMany, AlreadyThere, ProgressPercent, ProgressCount,
    FieldName, FieldVorname, FieldPlz, FieldWohnort, FieldStrasse, FieldTelefon,
    ExtraPhone, ExtraEmail, ExtraAddress, ExtraRegion, ExtraCountry, ExtraCompany, ExtraJobTitle, ExtraDepartment,
    ExtraNamePart, ExtraNickname, ExtraNote, ExtraWeb, ExtraBirthday, ExtraAnniversary, ExtraPicture, ExtraOther,
    BinaryData, TypePhoto, TypeHome, TypeWork, TypeCell, TypeFax, TypePager, TypeOther, TypePrefix, TypeSuffix, TypePobox,
    // check
    CheckCutShort, CheckCutShortSeparator, CheckLines, CheckExtraEmpty, CheckNoClosingQuote, CheckNoOpeningQuote,
    CheckNoQuotes, CheckNoQuotesComma, CheckStrayQuote, CheckControl, CheckEofMark, CheckLfOnly, CheckCrOnly,
    CheckUtf8, CheckCp1252, CheckNotSeparator, CheckClean, CheckReads,
    RepairClosingQuote, RepairOpeningQuote, RepairQuotes, RepairStrayQuote, RepairControl, RepairEofMark,
    RepairLineEnds, RepairUtf8, RepairCp1252, RepairPadded, RepairRemovedEmpty, RepairSplit, RepairNotPossible,
    RepairSeparator, Repaired, RepairNothing, RepairStillBroken,
    // find, delete, duplicates
    NothingFound, Phone, DeleteWhich, DeleteNone, DeleteYesAmbiguous, Deleted, DeleteBadAnswer,
    DuplicatesNone, DuplicatesFound, DupName, DupPhone, DupStreet, DupGroup,
    // sort
    SortRefused, Sorted, SortAlready,
    // labels, envelopes
    PdfToTerminal, PdfWriteFailed, PdfUnknownSheet, PdfNothing, PdfWritten, PdfFontMissing, PdfCut, PdfStartBeyondSheet,
    // Told before any PDF output, with status 2, when the joined sender line is wider than 85 - 5
    // - 2 = 78 mm at 5 pt.
    PdfSenderTooLong,
};

// The message in the current language, each "{}" replaced by the next argument.
std::string T(M message, std::initializer_list<std::string_view> args = {});

// "1 address", "2 addresses": the message `one` or `many` with the number.
std::string Count(uint64_t n, M one, M many);

}  // namespace cli
