// A CUPS server of the test's own: cupsd with its configuration, spool,
// logs and backends in a temporary directory, listening on a socket there
// only (no network port), so that nothing of the machine's own printing
// is used or touched. Queues:
//   capture:/path    a raw queue whose backend appends the job to a file;
//   paperless:/path  takes the job, then reports media-empty and stops;
//   cups-pdf:/       the PDF printer; its configuration is the server's
//                    own, bound over /etc/cups/cups-pdf.conf in a mount
//                    namespace that only this server sees.
// A server made with AsksForPassword wants a user and password for every
// job (no peer credentials on its socket).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace testing_support {

inline constexpr const char* kCupsd = "/usr/sbin/cupsd";

inline bool CupsInstalled() { return access(kCupsd, X_OK) == 0; }

// Polls until the condition holds, at most about timeoutMs.
inline bool PollUntil(const std::function<bool()>& condition, int timeoutMs = 20'000) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (condition()) return true;
        poll(nullptr, 0, 10);
    }
    return condition();
}

enum class Login { None, AsksForPassword };

class CupsServer {
public:
    explicit CupsServer(Login login = Login::None) : login(login) {
        std::string pattern = (std::filesystem::temp_directory_path() / "korventa-cups-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        // The filters run as lp: they must reach the spool and their temp dir.
        chmod(dir.c_str(), 0755);
        socket = (dir / "cups.sock").string();
        out = dir / "out";
        std::filesystem::create_directories(out);
        chmod(out.c_str(), 0777);
        std::filesystem::create_directories(dir / "tmp");
        // Only root can give it to lp; a cupsd of another user runs its filters as that user.
        [[maybe_unused]] const int given = chown((dir / "tmp").c_str(), 0, LpGroup());
        chmod((dir / "tmp").c_str(), 01770);
        WriteConfiguration();
        Start();
    }
    ~CupsServer() {
        Stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    bool Running() const { return pid > 0; }
    // The cups-pdf queue writes only where this server says.
    bool PdfPrivate() const { return std::filesystem::exists(dir / "namespace"); }

    void Stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    // Stops the server at once, as a crash would.
    void Kill() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    void Freeze() {
        if (pid > 0) kill(pid, SIGSTOP);
    }
    void Thaw() {
        if (pid > 0) kill(pid, SIGCONT);
    }

    // An admin command against this server: lpadmin, cupsdisable, ...
    int Admin(const std::string& command, const std::string& args) const {
        return std::system(("/usr/sbin/" + command + " -h '" + socket + "' " + args + " >/dev/null 2>&1").c_str());
    }
    std::string CaptureQueue(const std::string& name) {
        Admin("lpadmin", "-p " + name + " -E -v capture:" + Output(name + ".prn"));
        return Output(name + ".prn");
    }
    std::string PaperlessQueue(const std::string& name) {
        Admin("lpadmin", "-p " + name + " -E -v paperless:" + Output(name + ".prn"));
        return Output(name + ".prn");
    }
    // The PDF printer; its text goes through pdftocairo, which keeps the
    // text of the page readable.
    void PdfQueue(const std::string& name) {
        Admin("lpadmin",
              "-p " + name +
                  " -E -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_noopt.ppd -o pdftops-renderer-default=pdftocairo");
    }
    std::string Output(const std::string& name) const { return (out / name).string(); }

    // No job is waiting or in progress.
    bool Idle() const {
        std::string listing = (dir / "jobs.txt").string();
        if (std::system(("/usr/bin/lpstat -h '" + socket + "' -o > '" + listing + "' 2>&1").c_str()) != 0) return false;
        return std::filesystem::file_size(listing) == 0;
    }

    // The queue was stopped (by cupsdisable or its backend).
    bool Stopped(const std::string& queue) const {
        std::string listing = (dir / "printer.txt").string();
        std::string command = "/usr/bin/lpstat -h '" + socket + "' -p '" + queue + "' > '" + listing + "' 2>&1";
        if (std::system(command.c_str()) != 0) return false;
        std::ifstream in(listing);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("disabled") != std::string::npos;
    }

    std::filesystem::path dir;
    std::filesystem::path out;
    std::string socket;

private:
    static gid_t LpGroup() {
        const group* lp = getgrnam("lp");
        return lp ? lp->gr_gid : 0;
    }

    void Write(const std::filesystem::path& path, const std::string& text, mode_t mode = 0644) const {
        std::ofstream(path) << text;
        chmod(path.c_str(), mode);
    }

    void WriteConfiguration() {
        const std::string d = dir.string();
        Write(
            dir / "cupsd.conf",
            "Listen " + socket +
                "\nLogLevel info\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n"
                "<Policy default>\n" +
                std::string(login == Login::AsksForPassword
                                ? "<Limit Print-Job>\nAuthType Basic\nRequire valid-user\nOrder deny,allow\n</Limit>\n"
                                : "") +
                "<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n");
        // cupsd will not run its filters as root: they run as lp.
        Write(dir / "cups-files.conf", "ServerRoot " + d + "\nServerBin " + d + "/bin\nRequestRoot " + d +
                                           "/spool\nTempDir " + d + "/tmp\nCacheDir " + d + "/cache\nStateDir " + d +
                                           "/state\nErrorLog " + d + "/error_log\nAccessLog " + d +
                                           "/access_log\nPageLog " + d + "/page_log\nPrintcap " + d +
                                           "/printcap\nFileDevice Yes\nUser lp\nGroup lp\nSystemGroup root\n" +
                                           (login == Login::AsksForPassword ? "PeerCred Off\n" : ""));
        Write(dir / "cups-pdf.conf", "Out " + out.string() + "\nAnonDirName " + out.string() + "\nSpool " + d +
                                         "/pdf-spool\nLog " + d + "\nGrp root\n");
        // The server's programs are the system's, plus the test backends.
        std::filesystem::create_directories(dir / "bin/backend");
        for (const char* part : {"filter", "daemon", "cgi-bin", "driver", "monitor", "notifier"})
            std::filesystem::create_directory_symlink(std::string("/usr/lib/cups/") + part, dir / "bin" / part);
        std::error_code ignored;
        std::filesystem::create_symlink("/usr/lib/cups/backend/cups-pdf", dir / "bin/backend/cups-pdf", ignored);
        // Owned by root and private to it: cupsd runs such a backend as root.
        Write(
            dir / "bin/backend/capture",
            "#!/bin/sh\n[ $# -eq 0 ] && { echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; }\n"
            "file=${DEVICE_URI#capture:}\nif [ -n \"$6\" ]; then cat \"$6\" >> \"$file\"; else cat >> \"$file\"; fi\n",
            0700);
        Write(
            dir / "bin/backend/paperless",
            "#!/bin/sh\n[ $# -eq 0 ] && { echo 'direct paperless \"Unknown\" \"Paperless\"'; exit 0; }\n"
            "file=${DEVICE_URI#paperless:}\nif [ -n \"$6\" ]; then cat \"$6\" >> \"$file\"; else cat >> \"$file\"; fi\n"
            "echo 'STATE: +media-empty-error' >&2\nexit 4\n",
            0700);
    }

    void Start() {
        const std::string conf = (dir / "cupsd.conf").string(), files = (dir / "cups-files.conf").string();
        const std::string pdfConf = (dir / "cups-pdf.conf").string(), marker = (dir / "namespace").string();
        const std::string log = (dir / "cupsd.out").string();
        pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                mount(pdfConf.c_str(), "/etc/cups/cups-pdf.conf", nullptr, MS_BIND, nullptr) == 0)
                close(open(marker.c_str(), O_WRONLY | O_CREAT, 0644));
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (!PollUntil([&] { return Exited() || Answers(); })) Stop();
    }

    bool Exited() {
        if (pid <= 0) return true;
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return true;
        }
        return false;
    }

    bool Answers() const {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return connected;
    }

    Login login;
    pid_t pid = -1;
};

}  // namespace testing_support
