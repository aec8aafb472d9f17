// The korventa commands. Each works on the store's list file, writes its
// results to `out` and its messages to `err`, and returns the exit status:
// 0 done, 1 not done (nothing found, problems, refused), 2 bad usage.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "cli/list.h"
#include "cli/messages.h"
#include "platform/errors.h"
#include "store/address.h"

namespace cli {

struct Io {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;  // progress lines only then
    bool outIsTerminal = false;  // no PDF onto a terminal
    bool outputFailureTold = false;
    bool listRewritten = false;      // the command's rewrite is done: what fails after it did not undo it
    bool listAppended = false;       // the same for import's append
    int (*outputError)() = nullptr;  // the errno of the first failed write to `out`, where known
    // How the terminal on `err` goes back to the start of the line and
    // clears it (terminfo's cr and el); without both, no progress line.
    std::string lineStart{}, lineClear{};
};

// The whole command line (argv[0] included).
int Run(int argc, const char* const* argv, Io& io);

// titleCase: names, towns and streets as labels --title-case prints them.
enum class ExportFormat { Vcard, Csv, CsvDe, Json };
int ExportCommand(Io& io, ExportFormat format, bool sorted, bool formulaGuard, bool titleCase);

enum class ImportFormat { Auto, Vcard, Csv, Json };  // Auto: as the file's first bytes say
struct ImportOptions {
    std::string file;
    ImportFormat format = ImportFormat::Auto;
    bool dryRun = false;
    bool strict = false;
    bool cutLong = false;  // a value longer than the readers take is cut, not refused
};
int ImportCommand(Io& io, const ImportOptions& options);

int CheckCommand(Io& io, bool repair);
int FindCommand(Io& io, const std::string& text);
int DeleteCommand(Io& io, const std::string& text, bool yes);
int DuplicatesCommand(Io& io, bool byName);
int SortCommand(Io& io, SortKey by);

enum class Paper { A4, Letter };
struct LabelOptions {
    std::string sheet = "3x8";
    Paper paper = Paper::A4;
    int start = 1;  // first free label on a sheet already used in part
    bool titleCase = false;
};
int LabelsCommand(Io& io, const LabelOptions& options);

enum class EnvelopeFormat { Dl, C6 };  // DIN 678
struct EnvelopeOptions {
    EnvelopeFormat format = EnvelopeFormat::Dl;
    std::string sender;
    bool titleCase = false;
};
int EnvelopesCommand(Io& io, const EnvelopeOptions& options);

// ---- Shared by the commands ----------------------------------------------------

// A record on one line, readable: "MÜLLER, HANS · HAUPTSTRAßE 5 · 10115 BERLIN · 030 1234567".
std::string RecordLine(const store::AddressRecord& record);
// "MÜLLER, HANS" (or the message for an address without a name).
std::string WhoOf(const store::AddressRecord& record);

// The message for an errno, where korventa has one of its own.
std::optional<M> CauseOfSystemError(int error);
// "another korventa", "addrman" or "another program" for the process
// holding a lock; empty where there is none to be found.
std::string LockHolderName(int32_t pid);

// The message for a failure of the list file's services, by its cause and
// whether it came while saving; `path` is the file it concerns (the list
// unless given). Returns 1.
int ReportListError(Io& io, const pc::RunTimeError& error, const std::string& path = "");

// Runs `read`, which reads the list; when the list cannot be read, says
// why (as ReportListError does) and returns false.
bool ReadOrReport(Io& io, const std::function<void()>& read);

// Rewrites the list as RewriteList does; when that fails, says why (the
// backup's failure or the list's) and returns false.
struct ListContents;
bool Rewritten(Io& io, const ListContents& list, std::string_view replacement);

// Flushes standard output; when what was written to it did not all get
// there (a full disk, a closed descriptor), says so once and returns true.
bool OutputFailed(Io& io);

// A line on standard error that tells how far a long run has come: shown
// only on a terminal that can write a line over, and only once the work
// has taken a second.
struct Progress {
    Io& io;
    std::string what;
    uint64_t total = 0;  // 0: unknown
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last = start;
    bool shown = false;
    uint32_t calls = 0;
    // Results go to standard output meanwhile: on the same terminal the
    // line would go back over one half written, so there is none then.
    bool withOutput = true;

    void update(uint64_t done);
    void finish();
    ~Progress() { finish(); }
};

}  // namespace cli
