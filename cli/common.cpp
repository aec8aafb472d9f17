/*
 * Turns stored records into readable text, puts failures into words and draws the progress line
 * for the commands. A record goes through ExportedFields first, so WhoOf and RecordLine work on
 * UTF-8 with the form's filling blanks gone. ReadOrReport and Rewritten run list work and hand a
 * caught error to ReportListError, which prefers the system's cause or the lock's holder to the
 * table's general words. The Io object carries what must outlast one call: whether the rewrite is
 * done and whether an output failure was already told.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <ostream>

#include "cli/commands.h"
#include "cli/contact.h"
#include "cli/list.h"
#include "cli/messages.h"
#include "cli/text.h"
#include "platform/error_causes.h"
#include "platform/errors.h"
#include "store/fields.h"

namespace cli {

// Without a blank the whole text becomes the surname and vorname keeps what it held.
void TakeFullName(store::AddressRecord& fields, const std::string& full) {
    const size_t blank = full.find_last_of(' ');
    if (blank == std::string::npos) {
        fields.name = full;
    } else {
        fields.name = full.substr(blank + 1);
        fields.vorname = full.substr(0, blank);
    }
}

store::AddressRecord ExportedFields(const store::AddressRecord& record, bool titleCase) {
    store::AddressRecord exported;
    for (const store::AddressField& field : store::kAddressFields) {
        std::string& value = exported.*field.value;
        // The filling comes off the value as stored, before conversion; TitleCase below then works
        // on UTF-8.
        value = Cp437ToUtf8(store::WithoutFilling(field, record.*field.value));
        // What the list holds in upper case; a surname with its particles small.
        if (titleCase && field.upperCased) value = TitleCase(value, field.value == &store::AddressRecord::name);
    }
    return exported;
}

std::string WhoOf(const store::AddressRecord& record) {
    const store::AddressRecord f = ExportedFields(record);
    if (f.name.empty() && f.vorname.empty()) return T(M::NoName);
    if (f.vorname.empty()) return Printable(f.name);
    if (f.name.empty()) return Printable(f.vorname);
    return Printable(f.name + ", " + f.vorname);
}

std::string RecordLine(const store::AddressRecord& record) {
    const store::AddressRecord f = ExportedFields(record);
    std::string line = WhoOf(record);
    auto add = [&line](const std::string& part) {
        if (part.empty()) return;
        line += " \u00b7 ";
        line += part;
    };
    add(f.strasse);
    // "10115" and "BERLIN" give "10115 BERLIN"; one alone stands without the blank, and with both
    // empty add() drops the part.
    std::string town = f.plz.empty() ? f.wohnort : f.wohnort.empty() ? f.plz : f.plz + " " + f.wohnort;
    add(town);
    // Then every field that is neither the name nor the postal address, as it stands.
    for (const store::AddressField& field : store::kAddressFields)
        if (!IsNameOrPostal(field)) add(f.*field.value);
    // Only the name has been through Printable so far; the other parts were added as they are.
    return Printable(line);
}

// EACCES has no case here because SystemCause answers it first. 0, meaning no system error, falls
// to the default, so callers keep their own words.
std::optional<M> CauseOfSystemError(int error) {
    switch (error) {
        case EPERM: return M::CauseNotPermitted;
        case ENAMETOOLONG: return M::CauseNameTooLong;
        case ELOOP: return M::CauseLinkLoop;
        case ENOTDIR: return M::CauseNotDirectoryInPath;
        case EISDIR: return M::CauseIsDirectory;
        case EROFS: return M::CauseReadOnlyFileSystem;
        case ENOSPC: return M::CauseNoSpace;
        case EDQUOT: return M::CauseQuota;
        case EFBIG: return M::CauseFileTooLarge;
        case EMFILE: return M::CauseProgramFiles;
        case ENFILE: return M::CauseSystemFiles;
        case ENOMEDIUM: return M::CauseNoMedium;
        case ENXIO:
        case ENODEV: return M::CauseNoDevice;
        case ESTALE: return M::CauseStale;
        case ENOTCONN:
        case EHOSTDOWN: return M::CauseNetworkGone;
        case EPIPE: return M::CauseReaderGone;
        default: return std::nullopt;
    }
}

std::string LockHolderName(int32_t pid) {
    if (pid <= 0) return "";
    // Linux gives the process name here. If the process has ended, the open fails and the name
    // stays empty.
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name == "korventa") return T(M::HolderKorventa);
    if (name == "addrman") return T(M::HolderAddrman);
    return name.empty() ? "" : T(M::HolderOther);  // gone already, or not ours to look at
}

namespace {

// The words of an error number of the table.
std::string CauseText(int16_t number) { return T(pc::CauseOf(number)->cause); }

// The system's own cause where korventa has words for it; EACCES is the
// list's PermissionDenied.
std::optional<std::string> SystemCause(int error) {
    if (error == EACCES) return CauseText(pc::PermissionDenied);
    if (std::optional<M> cause = CauseOfSystemError(error)) return T(*cause);
    return std::nullopt;
}

}  // namespace

int ReportListError(Io& io, const pc::RunTimeError& error, const std::string& path) {
    const bool saving = error.saving;
    const pc::ErrorCause* entry = pc::CauseOf(error.number);
    // A number outside the table is shown as such; an entry's reading words are used only when not
    // saving and only where it has them.
    std::string cause = !entry ? T(saving ? M::CauseUnwritable : M::CauseUnreadable, {std::to_string(error.number)})
                        : !saving && entry->whileReading.english ? T(entry->whileReading)
                                                                 : T(entry->cause);
    // The system's own cause, and who holds the lock, say more than the number.
    if (std::optional<std::string> system = SystemCause(error.systemError)) {
        cause = *system;
    } else if (const std::string holder = LockHolderName(error.lockHolder); !holder.empty()) {
        // The holder is named only for these two errors; with other numbers the table's cause
        // stays.
        if (error.number == pc::FileInUse) cause = T(M::CauseInUseBy, {holder});
        if (error.number == pc::FileLocked) cause = T(M::CauseLockedBy, {holder});
    }
    const bool tryAgain = entry && entry->passing;
    std::string after = saving     ? T(tryAgain ? M::NothingWrittenTryAgain : M::NothingWritten)
                        : tryAgain ? T(M::TryAgain)
                                   : "";
    io.err << T(M::ListError, {QuotedName(path.empty() ? store::ListPath() : path), cause, after}) << '\n';
    return 1;
}

bool ReadOrReport(Io& io, const std::function<void()>& read) {
    try {
        read();
        return true;
    } catch (const pc::RunTimeError& error) {
        ReportListError(io, error);
        return false;
    }
}

bool Rewritten(Io& io, const ListContents& list, std::string_view replacement) {
    try {
        RewriteList(list, replacement);
        // Set only once RewriteList has returned, so a throw leaves the flag as it was.
        io.listRewritten = true;
        return true;
    } catch (const BackupFailed& failed) {
        // The path tells the user that the backup failed, not the list.
        ReportListError(io, failed.error, BackupPath());
    } catch (const pc::RunTimeError& error) {
        ReportListError(io, error);
    }
    return false;
}

bool OutputFailed(Io& io) {
    // Buffered text may fail only when it is really written, so the stream's state counts after
    // the flush.
    io.out.flush();
    if (io.out) return false;
    if (!io.outputFailureTold) {
        const int error = io.outputError ? io.outputError() : 0;
        // EBADF is worded here since SystemCause has no case for it; an unknown cause (0) ends as
        // a disk write error.
        std::string cause =
            error == EBADF ? CauseText(pc::BadFileNumber) : SystemCause(error).value_or(CauseText(pc::DiskWriteError));
        io.err << T(M::OutputError, {cause}) << '\n';
        io.outputFailureTold = true;
    }
    return true;
}

void Progress::update(uint64_t done) {
    // The counter comes last, so only calls that could draw are counted, and only each 4096th of
    // them reads the clock.
    if (!io.errIsTerminal || io.lineStart.empty() || io.lineClear.empty() || (withOutput && io.outIsTerminal) ||
        (++calls & 0xFFF) != 0)
        return;
    auto now = std::chrono::steady_clock::now();
    if (now - start < std::chrono::seconds(1) || now - last < std::chrono::milliseconds(200)) return;
    last = now;
    shown = true;
    // 50 of 200 gives 25 percent; the cap holds it at 100 if done passes total.
    std::string line = total
                           ? T(M::ProgressPercent, {what, std::to_string(std::min<uint64_t>(done * 100 / total, 100))})
                           : T(M::ProgressCount, {what, std::to_string(done)});
    // Clearing after the text removes what a longer earlier line left behind. No newline ends it,
    // hence the flush.
    io.err << io.lineStart << line << io.lineClear << std::flush;
}

void Progress::finish() {
    // The destructor calls this again, so a line already cleared must not be cleared twice:
    // results may stand there by then.
    if (!shown) return;
    io.err << io.lineStart << io.lineClear << std::flush;
    shown = false;
}

}  // namespace cli
