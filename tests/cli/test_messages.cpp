// korventa's messages: names and values from outside never reach the
// terminal as control bytes, and every failure is told by its cause.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/text.h"
#include "platform/dos_files.h"
#include "platform/error_causes.h"
#include "tests/cli/cli_test.h"
#include "tests/support/foreign_lock.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

using cli_test::Korventa;

bool HasControlBytes(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t b = uint8_t(text[i]);
        if ((b < 0x20 && b != '\n') || b == 0x7F) return true;
        if (b == 0xC2 && i + 1 < text.size() && uint8_t(text[i + 1]) >= 0x80 && uint8_t(text[i + 1]) < 0xA0)
            return true;
    }
    return !cli::IsValidUtf8(text);
}

class Messages : public ::testing::Test {
protected:
    void SetUp() override { store::SetListPath("liste.dat"); }
    void TearDown() override { store::SetListPath("liste.dat"); }
    testing_support::TempDir dir;
};

TEST(QuotedName, QuotesOnlyWhatATerminalCannotShow) {
    struct Case {
        std::string name, shown;
    } cases[] = {
        {"liste.dat", "liste.dat"},
        {"", "''"},  // else "korventa: : no such file"
        {"my list's copy.dat", "my list's copy.dat"},
        {"Adressen/Müller.csv", "Adressen/Müller.csv"},
        {"x\x1b[31mred.csv", "'x'$'\\033''[31mred.csv'"},
        {"a\nb\tc", "'a'$'\\n''b'$'\\t''c'"},
        {"\x1b", "$'\\033'"},
        {"it's\x7f", "'it'\\''s'$'\\177'"},
        {"M\xfcller.csv", "'M'$'\\374''ller.csv'"},  // Latin-1, no UTF-8
        {"c1\xc2\x9b"
         "2J",
         "'c1'$'\\302\\233''2J'"},  // the C1 control CSI
    };
    for (const Case& c : cases) EXPECT_EQ(cli::QuotedName(c.name), c.shown) << c.name;
}

TEST(Printable, ShowsBytesThatAreNoUtf8AsReplacement) {
    EXPECT_EQ(cli::Printable("M\xfcller"), "M\uFFFDller");
    EXPECT_EQ(cli::Printable("a\x1b[31m\xc2\x9b"), "a\u241B[31m\uFFFD");
    EXPECT_EQ(cli::Printable("Müller"), "Müller");
}

TEST_F(Messages, NamesAndValuesFromOutsideNeverReachTheTerminalRaw) {
    store::AppendAddresses({cli_test::FormRecord("MUSTER", "HANS", "12345", "ORT", "", "")});
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string told;  // part of standard error
    } cases[] = {
        {{"import", "x\x1b[31mred.csv"}, "", "korventa: 'x'$'\\033''[31mred.csv': no such file"},
        {{"import", "M\xfcller.csv"}, "", "korventa: 'M'$'\\374''ller.csv': no such file"},
        {{"--file", "l\x1b]0;t\x07.dat", "find", "x"}, "", "korventa: 'l'$'\\033'']0;t'$'\\a''.dat': no such file"},
        {{"find", "a\x1b[2Jb"}, "", "nothing matches \"a\u241B[2Jb\""},
        {{"delete", "muster"}, "1\x1b[2J\n", "\"1\u241B[2J\" is no number of the list"},
        {{"export", "--format", "x\x1b[31m"}, "", "--format: x\u241B[31m not in"},
        {{"labels", "--sheet", "9\x1b[1m"}, "", "unknown format 9\u241B[1m"},
    };
    for (const Case& c : cases) {
        cli_test::Outcome o = Korventa(c.args, c.input);
        EXPECT_NE(o.err.find(c.told), std::string::npos) << o.err;
        EXPECT_FALSE(HasControlBytes(o.err)) << o.err;
    }
}

TEST_F(Messages, TheBackupOfAListWithAControlInItsNameIsToldQuoted) {
    const std::string list = "l\x1b[1m.dat";
    store::SetListPath(list);
    store::AppendAddresses(
        {cli_test::FormRecord("ZANDER", "A", "", "", "", ""), cli_test::FormRecord("ADLER", "B", "", "", "", "")});
    cli_test::Outcome o = Korventa({"--file", list, "sort"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("previous contents in 'l'$'\\033''[1m.bak'"), std::string::npos) << o.err;
    EXPECT_FALSE(HasControlBytes(o.err)) << o.err;
}

TEST_F(Messages, ImportReportShowsTheFileNameAndValuesEscaped) {
    const std::string file = "c\x1b[1m.vcf";
    testing_support::Spit(file, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Muster;Hans\r\nNOTE:a\x1b[31mb\r\n"
                                "X-FOO:\xc2\x9b"
                                "2J\r\nEND:VCARD\r\n");
    cli_test::Outcome o = Korventa({"import", file});
    EXPECT_NE(o.err.find("a\u241B[31mb"), std::string::npos) << o.err;
    EXPECT_FALSE(HasControlBytes(o.err)) << o.err;
    testing_support::Spit(file, "[{]");
    o = Korventa({"import", file});
    EXPECT_NE(o.err.find("korventa: 'c'$'\\033''[1m.vcf': not a JSON array"), std::string::npos) << o.err;
}

TEST(ProgressLine, IsWrittenOverOnlyWithTheTerminalsOwnControls) {
    const struct {
        const char* start;
        const char* clear;
        bool outToTerminal;  // the results on the terminal too
        bool withOutput;     // results written meanwhile
        std::string shown;
    } cases[] = {
        {"\r", "\x1b[K", false, true, "\rkorventa import: 4096 addresses\x1b[K\r\x1b[K"},
        {"\r", "", false, true, ""},       // TERM=dumb: no clr_eol
        {"", "", false, true, ""},         // no entry at all
        {"\r", "\x1b[K", true, true, ""},  // it would go back over a result half written
        {"\r", "\x1b[K", true, false, "\rkorventa import: 4096 addresses\x1b[K\r\x1b[K"},
    };
    for (const auto& c : cases) {
        std::istringstream in;
        std::ostringstream out, err;
        cli::Io io{in, out, err, true, c.outToTerminal};
        io.lineStart = c.start;
        io.lineClear = c.clear;
        {
            cli::Progress progress{io, "import"};
            progress.withOutput = c.withOutput;
            progress.start = progress.last =
                std::chrono::steady_clock::now() - std::chrono::seconds(2);  // long at work
            for (uint64_t done = 1; done <= 4096; ++done) progress.update(done);
        }
        EXPECT_EQ(err.str(), c.shown) << c.start << c.clear << c.outToTerminal << c.withOutput;
    }
}

// Each cause the system gives has its own words, for the list (read and
// written) and for the file to import.
TEST_F(Messages, EachCauseOfTheSystemIsToldAsItself) {
    ASSERT_EQ(symlink("loop-b", "loop-a"), 0);
    ASSERT_EQ(symlink("loop-a", "loop-b"), 0);
    testing_support::Spit("plain", "");
    ASSERT_EQ(mkdir("folder", 0755), 0);
    testing_support::Spit("in.csv", "Name,Vorname\r\nMeier,Eva\r\n");
    const std::string longName(300, 'a');
    const std::string unwritten = "; nothing written, the list is as it was";
    struct Case {
        std::string path, cause;
    } cases[] = {
        {longName, "the name is too long (the file or a directory on its path)"},
        {"loop-a", "too many symbolic links on the path (a loop?)"},
        {"plain/liste.dat", "a part of the path is not a directory"},
        {"folder", "is a directory, not a file"},
        {"folder/", "is a directory, not a file"},
        {".", "is a directory, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 20));
        const std::string told = "korventa: " + c.path + ": " + c.cause;
        EXPECT_EQ(Korventa({"--file", c.path, "find", "x"}).err, told + "\n");
        // import reads the list under the lock it appends with: the cause comes from the write
        EXPECT_EQ(Korventa({"--file", c.path, "import", "in.csv"}).err, told + unwritten + "\n");
        EXPECT_EQ(Korventa({"import", c.path}).err, told + "\n");
    }
}

// A file flag (immutable, append-only) set for the life of the object;
// false where the file system or the user may not set it.
struct FileFlag {
    FileFlag(const char* path, int flag) : fd(open(path, O_RDONLY | O_CLOEXEC)) {
        int flags = 0;
        set = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
              (flags |= flag, ioctl(fd, FS_IOC_SETFLAGS, &flags)) == 0;
        old = flags & ~flag;
    }
    ~FileFlag() {
        if (set) ioctl(fd, FS_IOC_SETFLAGS, &old);
        if (fd >= 0) close(fd);
    }
    int fd, old = 0;
    bool set = false;
};

// The system forbids the change for the file's own flags, not for want of
// permission or a read-only file system: told as that.
TEST_F(Messages, AnImmutableOrAppendOnlyListIsToldAsSuch) {
    store::AppendAddresses(
        {cli_test::FormRecord("ZANDER", "A", "", "", "", ""), cli_test::FormRecord("ADLER", "B", "", "", "", "")});
    testing_support::Spit("in.csv", "Name,Vorname\r\nMeier,Eva\r\n");
    const std::string told = "korventa: liste.dat: operation not permitted (an immutable or append-only file?); "
                             "nothing written, the list is as it was\n";
    for (int flag : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
        FileFlag guard("liste.dat", flag);
        if (!guard.set) GTEST_SKIP() << "no file flags here";
        EXPECT_EQ(Korventa({"import", "in.csv"}).err, told) << flag;
        EXPECT_EQ(Korventa({"sort"}).err, told) << flag;
    }
}

// A path that ends in "/" names a directory: told by what is there, which
// may be nothing or a file.
TEST_F(Messages, AListPathEndingInASlashIsToldByWhatIsThere) {
    testing_support::Spit("plain", "");
    struct Case {
        std::string path, read, written;
    } cases[] = {
        {"plain/", "a part of the path is not a directory", "a part of the path is not a directory"},
        {"nowhere/", "no such file (no address saved yet?)", "the directory does not exist"},
    };
    testing_support::Spit("in.csv", "Name,Vorname\r\nMeier,Eva\r\n");
    for (const Case& c : cases) {
        EXPECT_EQ(Korventa({"--file", c.path, "find", "x"}).err, "korventa: " + c.path + ": " + c.read + "\n");
        EXPECT_EQ(Korventa({"--file", c.path, "import", "in.csv"}).err,
                  "korventa: " + c.path + ": " + c.written + "; nothing written, the list is as it was\n");
    }
}

// Every error the file services can raise has korventa's words, none the
// bare number.
TEST(ListErrors, EveryNumberHasItsOwnWords) {
    for (bool german : {false, true}) {
        std::optional<cli_test::GermanMessages> language;
        if (german) language.emplace();
        std::set<std::string> told;
        for (const pc::ErrorCause& cause : pc::ErrorCauses()) {
            std::istringstream in;
            std::ostringstream out, err;
            cli::Io io{in, out, err};
            cli::ReportListError(io, pc::RunTimeError{cause.number}, "liste.dat");
            EXPECT_EQ(err.str().find("(error "), std::string::npos) << err.str();
            EXPECT_EQ(err.str().find("(Fehler "), std::string::npos) << err.str();
            EXPECT_TRUE(told.insert(err.str()).second) << err.str();
        }
    }
}

// Every message has its words in English and in the German catalog, with
// as many places for the values in both.
TEST(MessageTable, EveryMessageHasItsTextInEveryLanguage) {
    const std::string_view value = "\x01";
    for (int m = 0; m < int(cli::M::End); ++m) {
        std::string texts[2];
        texts[0] = cli::T(cli::M(m), {value, value, value, value, value, value, value, value});
        {
            cli_test::GermanMessages german;
            texts[1] = cli::T(cli::M(m), {value, value, value, value, value, value, value, value});
        }
        EXPECT_EQ(cli::MessageId(cli::M(m)).find('\x01'), std::string_view::npos);
        for (const std::string& text : texts) EXPECT_TRUE(text != "?" && !text.empty()) << "message " << m;
        const long places = std::count(texts[0].begin(), texts[0].end(), '\x01');
        EXPECT_EQ(places, std::count(texts[1].begin(), texts[1].end(), '\x01'))
            << "message " << m << ": " << texts[0] << " / " << texts[1];
        EXPECT_LT(places, 8) << "message " << m;  // else more places than values given
    }
}

// The error table's German words are what the German catalog has for them.
TEST(MessageTable, TheGermanCatalogHasTheErrorTablesGermanWords) {
    cli_test::GermanMessages german;
    for (const pc::ErrorCause& cause : pc::ErrorCauses())
        for (const pc::Words& words : {cause.cause, cause.whileReading})
            if (words.english) {
                EXPECT_EQ(cli::T(words), words.german);
            }
}

// Where SIGPIPE is ignored (as Python's subprocess and many services
// leave it), a reader that ends early shows up as EPIPE: told as that.
TEST_F(Messages, AReaderOfTheOutputThatEndedIsToldAsSuch) {
    store::AppendAddresses({cli_test::FormRecord("MEIER", "EVA", "01067", "DRESDEN", "", "")});
    int output[2], errors[2];
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGPIPE, SIG_IGN);
        dup2(output[1], STDOUT_FILENO);  // its read end closes with the exec: nobody reads
        dup2(errors[1], STDERR_FILENO);
        execl(KORVENTA_BUILD_DIR "/korventa", "korventa", "export", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[0]);
    close(output[1]);
    close(errors[1]);
    std::string told;
    char buffer[512];
    for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) > 0;) told.append(buffer, size_t(n));
    close(errors[0]);
    EXPECT_EQ(testing_support::WaitForExit(child), 1);
    EXPECT_EQ(told, "korventa: standard output: the program reading it has ended (a closed pipe)\n");
}

// What a rewrite changes is shown first; where that did not get to the
// user (standard output full or closed), nothing is changed and the
// exit status says so.
TEST_F(Messages, NothingIsRewrittenWhenWhatItChangesCouldNotBeShown) {
    const std::string list = cli_test::StoredBytes({"ZANDER", "A\tB", "", "", "", ""});
    const std::vector<std::string> commands[] = {{"delete", "--yes", "zander"}, {"check", "--repair"}};
    for (const auto& args : commands) {
        testing_support::Spit("liste.dat", list);
        std::istringstream in;
        std::ostream out(nullptr);  // every write fails, as on /dev/full
        std::ostringstream err;
        cli::Io io{in, out, err};
        io.outputError = [] { return ENOSPC; };
        std::vector<const char*> argv{"korventa"};
        for (const std::string& arg : args) argv.push_back(arg.c_str());
        EXPECT_EQ(cli::Run(int(argv.size()), argv.data(), io), 1) << args[0];
        EXPECT_EQ(err.str(), "korventa: standard output: no room left on the disk\n") << args[0];
        EXPECT_EQ(testing_support::ListFile(), list) << args[0];
        EXPECT_FALSE(testing_support::Slurp("liste.bak").has_value()) << args[0];
    }
}

// A reader that is another korventa is named as such, and one that is
// neither korventa nor addrman is not taken for addrman.
TEST_F(Messages, AKorventaReadingTheListIsNamed) {
    // More than export writes at once, so that it stops on the full pipe.
    std::vector<store::AddressRecord> many(30000, cli_test::FormRecord("MEIER", "EVA", "01067", "DRESDEN", "", ""));
    many.front().name = "ZANDER";  // for sort to move
    store::AppendAddresses(many);
    const std::string old = testing_support::ListFile();
    int output[2];
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        dup2(output[1], STDOUT_FILENO);  // never read while the test looks: export stops there, the list open
        execl(KORVENTA_BUILD_DIR "/korventa", "korventa", "export", "--format", "json", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    const int list = open("liste.dat", O_RDONLY | O_CLOEXEC);
    EXPECT_TRUE(testing_support::WaitUntil([&] { return pc::LockHolder(list) == reader; }));
    close(list);
    cli_test::Outcome busy = Korventa({"sort"});
    close(output[0]);  // export ends on the closed pipe
    EXPECT_NE(testing_support::WaitForExit(reader), 127);
    EXPECT_EQ(busy.err,
              "korventa: liste.dat: another korventa is reading the list; nothing written, please try again\n");
    EXPECT_EQ(testing_support::ListFile(), old);

    testing_support::ForeignLock otherReader("liste.dat", LOCK_SH, 60);
    ASSERT_GT(otherReader.pid, 0);
    busy = Korventa({"sort"});
    EXPECT_EQ(busy.err,
              "korventa: liste.dat: another program is reading the list; nothing written, please try again\n");
    EXPECT_EQ(testing_support::ListFile(), old);
}

}  // namespace
