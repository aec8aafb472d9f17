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
#include "platform/errors.h"

namespace cli {

namespace {

// Without the blanks the form fills a field up to `width` with; a longer
// value (written by hand) keeps its own, so that an import puts back the
// same bytes.
std::string WithoutFilling(std::string text, size_t width) {
    if (text.size() > width) return text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

Contact ExportedFields(const store::AddressRecord& record, bool titleCase) {
    Contact c;
    c.name = Cp437ToUtf8(record.name);
    c.vorname = Cp437ToUtf8(record.vorname);
    c.plz = Cp437ToUtf8(WithoutFilling(record.plz, 5));
    c.wohnort = Cp437ToUtf8(record.wohnort);
    c.strasse = Cp437ToUtf8(record.strasse);
    c.telefon = Cp437ToUtf8(WithoutFilling(record.telefon, 15));
    if (titleCase) {
        c.name = TitleCase(c.name, true);
        for (std::string* field : {&c.vorname, &c.wohnort, &c.strasse}) *field = TitleCase(*field);
    }
    return c;
}

std::string WhoOf(const store::AddressRecord& record) {
    Contact f = ExportedFields(record);
    if (f.name.empty() && f.vorname.empty()) return T(M::NoName);
    if (f.vorname.empty()) return Printable(f.name);
    if (f.name.empty()) return Printable(f.vorname);
    return Printable(f.name + ", " + f.vorname);
}

std::string RecordLine(const store::AddressRecord& record) {
    Contact f = ExportedFields(record);
    std::string line = WhoOf(record);
    auto add = [&line](const std::string& part) {
        if (part.empty()) return;
        line += " \u00b7 ";
        line += part;
    };
    add(f.strasse);
    std::string town = f.plz.empty() ? f.wohnort : f.wohnort.empty() ? f.plz : f.plz + " " + f.wohnort;
    add(town);
    add(f.telefon);
    return Printable(line);
}

std::optional<M> CauseOfSystemError(int error) {
    switch (error) {
        case EACCES: return M::CausePermission;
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
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name == "korventa") return T(M::HolderKorventa);
    if (name == "addrman") return T(M::HolderAddrman);
    return name.empty() ? "" : T(M::HolderOther);  // gone already, or not ours to look at
}

int ReportListError(Io& io, const pc::RunTimeError& error, const std::string& path) {
    const bool saving = error.saving;
    std::string cause;
    switch (error.number) {
        case pc::FileNotFound: cause = T(saving ? M::CauseGone : M::CauseMissing); break;
        case pc::DiskFull: cause = T(M::CauseDiskFull); break;
        case pc::PermissionDenied: cause = T(M::CausePermission); break;
        case pc::DiskNotReady: cause = T(M::CauseNotReady); break;
        case pc::DiskMediaError: cause = T(M::CauseReadError); break;
        case pc::PathFileAccessError: cause = T(M::CauseNotRegular); break;
        case pc::PathNotFound: cause = T(M::CauseNoDirectory); break;
        case pc::FileChanged: cause = T(M::CauseChanged); break;
        case pc::FileInUse: cause = T(M::CauseInUse); break;
        case pc::ReadOnlyFile: cause = T(M::CauseReadOnly); break;
        case pc::DiskWriteError: cause = T(M::CauseWriteError); break;
        case pc::TooManyFiles: cause = T(M::CauseTooManyFiles); break;
        case pc::FileLocked: cause = T(M::CauseLocked); break;
        case pc::DataBehindEndMark: cause = T(M::CauseDataBehindMark); break;
        case pc::ValueTooLong: cause = T(M::CauseValueTooLong); break;
        case pc::DirectoryReadOnly: cause = T(M::CauseDirectoryReadOnly); break;
        case pc::BadFileNumber: cause = T(M::CauseNotOpen); break;
        case pc::InputPastEnd: cause = T(M::CausePastEnd); break;
        case pc::DeviceTimeout: cause = T(M::CausePrinterTimeout); break;
        case pc::OutOfPaper: cause = T(M::CauseOutOfPaper); break;
        case pc::DeviceIoError: cause = T(M::CausePrinterError); break;
        default: cause = T(saving ? M::CauseUnwritable : M::CauseUnreadable, {std::to_string(error.number)}); break;
    }
    // The system's own cause, and who holds the lock, say more than the number.
    if (std::optional<M> system = CauseOfSystemError(error.systemError)) {
        cause = T(*system);
    } else if (const std::string holder = LockHolderName(error.lockHolder); !holder.empty()) {
        if (error.number == pc::FileInUse) cause = T(M::CauseInUseBy, {holder});
        if (error.number == pc::FileLocked) cause = T(M::CauseLockedBy, {holder});
    }
    // Changed, read or locked by someone else: another try may well work.
    const bool tryAgain =
        error.number == pc::FileChanged || error.number == pc::FileInUse || error.number == pc::FileLocked;
    std::string after = saving     ? T(tryAgain ? M::NothingWrittenTryAgain : M::NothingWritten)
                        : tryAgain ? T(M::TryAgain)
                                   : "";
    io.err << T(M::ListError, {QuotedName(path.empty() ? store::ListPath() : path), cause, after}) << '\n';
    return 1;
}

bool Rewritten(Io& io, const ListContents& list, std::string_view replacement) {
    try {
        RewriteList(list, replacement);
        io.listRewritten = true;
        return true;
    } catch (const BackupFailed& failed) {
        ReportListError(io, failed.error, BackupPath());
    } catch (const pc::RunTimeError& error) {
        ReportListError(io, error);
    }
    return false;
}

bool OutputFailed(Io& io) {
    io.out.flush();
    if (io.out) return false;
    if (!io.outputFailureTold) {
        const int error = io.outputError ? io.outputError() : 0;
        M cause = error == EBADF ? M::CauseNotOpen : CauseOfSystemError(error).value_or(M::CauseWriteError);
        io.err << T(M::OutputError, {T(cause)}) << '\n';
        io.outputFailureTold = true;
    }
    return true;
}

void Progress::update(uint64_t done) {
    if (!io.errIsTerminal || io.lineStart.empty() || io.lineClear.empty() || (withOutput && io.outIsTerminal) ||
        (++calls & 0xFFF) != 0)
        return;
    auto now = std::chrono::steady_clock::now();
    if (now - start < std::chrono::seconds(1) || now - last < std::chrono::milliseconds(200)) return;
    last = now;
    shown = true;
    std::string line = total
                           ? T(M::ProgressPercent, {what, std::to_string(std::min<uint64_t>(done * 100 / total, 100))})
                           : T(M::ProgressCount, {what, std::to_string(done)});
    io.err << io.lineStart << line << io.lineClear << std::flush;
}

void Progress::finish() {
    if (!shown) return;
    io.err << io.lineStart << io.lineClear << std::flush;
    shown = false;
}

}  // namespace cli
