// The real korventa binary: help, version, exit status 2 with one line for
// bad usage, messages in the language of the user's locale, --file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include "tests/support/files.h"
#include "tests/support/foreign_lock.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

using testing_support::Slurp;
using testing_support::Spit;

struct Result {
    int status;
    std::string out, err;
};

// korventa with the given environment (LANG, LC_ALL ...) in the current
// directory; standard output to a file unless `output` redirects it elsewhere.
Result Korventa(const std::string& environment, const std::string& args, const std::string& input = "",
                const std::string& output = ">stdout.txt") {
    Spit("stdin.txt", input);
    Spit("stdout.txt", "");
    std::string command = "env -u LC_ALL -u LC_MESSAGES -u LANG " + environment + " " +
                          testing_support::ShellWord(KORVENTA_BUILD_DIR "/korventa") + " " + args + " <stdin.txt " +
                          output + " 2>stderr.txt";
    int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp("stdout.txt").value_or(""),
            Slurp("stderr.txt").value_or("")};
}

long Lines(const std::string& text) { return long(std::count(text.begin(), text.end(), '\n')); }

class CommandLine : public ::testing::Test {
protected:
    testing_support::TempDir dir;
};

TEST_F(CommandLine, HelpAndVersion) {
    Result help = Korventa("LANG=C", "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: korventa [OPTIONS] SUBCOMMAND"), std::string::npos) << help.out;
    for (const char* command :
         {"export", "import", "check", "find", "delete", "duplicates", "sort", "labels", "envelopes"})
        EXPECT_NE(help.out.find(std::string("  ") + command + " "), std::string::npos) << command;
    Result sortHelp = Korventa("LANG=C", "sort --help");
    EXPECT_EQ(sortHelp.status, 0);
    EXPECT_NE(sortHelp.out.find("addrman's \"Suchen\" shows the first address whose surname matches"),
              std::string::npos);
    Result version = Korventa("", "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "korventa 1.0.0\n");
}

// Every help, the commands' own too, ends with where the list is and what
// the exit status means.
TEST_F(CommandLine, EveryHelpEndsWithTheFooter) {
    struct Case {
        const char* environment;
        const char* footer;
    } cases[] = {{"LANG=C", "2 bad usage. See korventa(1).\n"},
                 {"LANG=de_DE.UTF-8", "2 falscher Aufruf. Siehe korventa(1).\n"}};
    for (const Case& c : cases)
        for (const char* command :
             {"", "export", "import", "check", "find", "delete", "duplicates", "sort", "labels", "envelopes"}) {
            Result help = Korventa(c.environment, std::string(command) + " --help");
            EXPECT_EQ(help.status, 0) << command;
            EXPECT_TRUE(help.out.size() >= strlen(c.footer) &&
                        help.out.compare(help.out.size() - strlen(c.footer), std::string::npos, c.footer) == 0)
                << c.environment << " " << command << ":\n"
                << help.out;
        }
}

TEST_F(CommandLine, BadUsageIsExitStatusTwoWithOneLine) {
    for (const char* args : {"", "frobnicate", "export --format xml", "find", "sort --by farbe", "labels --start 0",
                             "check --repair extra", "--file \"\" find x", "find \"\"", "delete \"  \" --yes"}) {
        Result result = Korventa("LANG=C", args);
        EXPECT_EQ(result.status, 2) << args;
        EXPECT_EQ(Lines(result.err), 1) << args << ": " << result.err;
        EXPECT_EQ(result.err.rfind("korventa: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find("(korventa --help)"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "") << args;
    }
}

// An option that takes words takes those alone: neither the number a word
// stands for inside the program nor the word in capitals.
TEST_F(CommandLine, AnOptionOfWordsTakesNothingButItsWords) {
    struct Case {
        const char* command;
        const char* option;
        const char* words;
    } cases[] = {
        {"export", "--format", "{vcard,csv,csv-de,json}"},
        {"import x.csv", "--format", "{auto,vcard,csv,json}"},
        {"sort", "--by", "{name,plz,ort}"},
        {"labels", "--paper", "{a4,letter}"},
        {"envelopes", "--format", "{dl,c6}"},
    };
    for (const Case& c : cases)
        for (const char* value : {"0", "1", "CSV", "Name", "A4", "DL"}) {
            const std::string args = std::string(c.command) + " " + c.option + "='" + value + "'";
            Result result = Korventa("LANG=C", args);
            EXPECT_EQ(result.status, 2) << args;
            EXPECT_EQ(result.err, std::string("korventa: value not accepted: ") + c.option + ": " + value + " not in " +
                                      c.words + ". (korventa --help)\n")
                << args;
        }
}

TEST_F(CommandLine, MessagesFollowTheLocale) {
    struct Case {
        const char* environment;
        bool german;
    } cases[] = {
        {"LANG=de_DE.UTF-8", true},
        {"LANG=de_AT.UTF-8", true},
        {"LANG=en_GB.UTF-8", false},
        {"", false},
        {"LANG=de_DE.UTF-8 LC_ALL=C", false},      // LC_ALL wins
        {"LANG=C LC_MESSAGES=de_DE.UTF-8", true},  // then LC_MESSAGES
        {"LANG=de_DE.UTF-8 LC_ALL=", true},        // an empty one counts as unset
    };
    for (const Case& c : cases) {
        Result missing = Korventa(c.environment, "find Meier");
        EXPECT_EQ(missing.status, 1);
        EXPECT_EQ(missing.err, c.german
                                   ? "korventa: liste.dat: Datei nicht gefunden (noch keine Adresse gespeichert?)\n"
                                   : "korventa: liste.dat: no such file (no address saved yet?)\n")
            << c.environment;
        Result usage = Korventa(c.environment, "export --format xml");
        EXPECT_EQ(usage.err.find("Wert nicht zulässig") != std::string::npos, c.german) << usage.err;
    }
    EXPECT_NE(Korventa("LANG=de_DE.UTF-8", "--help").out.find("Aufruf: korventa [OPTIONEN] BEFEHL"), std::string::npos);

    // One address is one, in either language.
    Spit("in.csv", "Name,Vorname\r\nMeier,Eva\r\n");
    EXPECT_EQ(Korventa("LANG=de_DE.UTF-8", "import --dry-run in.csv").err,
              "1 Adresse würde übernommen, 0 schon in der Liste, 0 abgewiesen (nichts geschrieben)\n");
    EXPECT_EQ(Korventa("LANG=C", "import in.csv").err, "1 address imported, 0 already in the list, 0 refused\n");
    EXPECT_EQ(Korventa("LANG=de_DE.UTF-8", "check").out, "addrman liest 1 Adresse\nliste.dat: keine Probleme\n");
    EXPECT_EQ(Korventa("LANG=de_DE.UTF-8", "labels").err, "1 Adresse auf 1 Seite\n");
}

// Output that does not get out (a full disk, a closed descriptor) is not
// done: said once, exit status 1, and no word of success.
TEST_F(CommandLine, OutputThatCannotBeWrittenIsNotDone) {
    Spit("liste.dat", "\"MEIER\"\r\n\"EVA\"\r\n\"01067\"\r\n\"DRESDEN\"\r\n\"\"\r\n\"               \"\r\n\r\n");
    const std::string list = *Slurp("liste.dat");
    for (const char* args : {"export", "export --format json", "find eva", "duplicates", "check", "labels", "envelopes",
                             "--help", "delete --yes eva"}) {
        for (const auto& [output, cause] : {std::pair{">/dev/full", "no room left on the disk"}, {">&-", "not open"}}) {
            SCOPED_TRACE(std::string(args) + " " + output);
            Result result = Korventa("LANG=C", args, "", output);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, std::string("korventa: standard output: ") + cause + "\n");
            EXPECT_EQ(Slurp("liste.dat"), list);  // nothing deleted unseen
        }
    }
    Result german = Korventa("LANG=de_DE.UTF-8", "export", "", ">&-");
    EXPECT_EQ(german.err, "korventa: Standardausgabe: nicht geöffnet\n");
}

// A FIFO without a writer: korventa says what it waits for instead of
// hanging untold, and reads what a writer then puts in.
TEST_F(CommandLine, AFifoWithoutAWriterIsWaitedForAndSaidSo) {
    ASSERT_EQ(mkfifo("in.vcf", 0600), 0);
    ASSERT_EQ(std::system(("(env LANG=C " + testing_support::ShellWord(KORVENTA_BUILD_DIR "/korventa") +
                           " import in.vcf >out.txt 2>err.txt; echo $? >status.tmp; mv status.tmp status.txt) &")
                              .c_str()),
              0);
    auto waitFor = [](const std::function<bool()>& condition) {
        return testing_support::WaitUntil(condition, std::chrono::seconds(20));
    };
    const std::string notice = "korventa: in.vcf: waiting for a program to write into it (Ctrl-C ends)\n";
    EXPECT_TRUE(waitFor([&] { return Slurp("err.txt").value_or("") == notice; })) << Slurp("err.txt").value_or("");
    {  // written in any case, so that korventa ends
        std::ofstream writer("in.vcf", std::ios::binary);
        writer << "BEGIN:VCARD\r\nN:Meier;Eva\r\nEND:VCARD\r\n";
    }
    ASSERT_TRUE(waitFor([] { return Slurp("status.txt").has_value(); }));
    EXPECT_EQ(Slurp("status.txt"), "0\n");
    EXPECT_EQ(Slurp("err.txt"), notice + "1 address imported, 0 already in the list, 0 refused\n");
    EXPECT_EQ(Slurp("liste.dat"), "\"MEIER\"\r\n\"EVA\"\r\n\"     \"\r\n\"\"\r\n\"\"\r\n\"               \"\r\n\r\n");
}

// A lock that another program holds longer than a save takes is waited
// for, and said so, instead of in silence; once it is released the
// command goes on.
TEST_F(CommandLine, ALockHeldByAnotherProgramIsWaitedForAndSaidSo) {
    const std::string meier = "\"MEIER\"\r\n\"EVA\"\r\n\"01067\"\r\n\"DRESDEN\"\r\n\"\"\r\n\"               \"\r\n\r\n";
    Spit("liste.dat", meier);
    testing_support::ForeignLock lock(".", LOCK_EX, 60);  // the lock of the list's directory
    ASSERT_GT(lock.pid, 0);
    ASSERT_EQ(std::system(("(env LANG=C " + testing_support::ShellWord(KORVENTA_BUILD_DIR "/korventa") +
                           " find eva >out.txt 2>err.txt; echo $? >status.tmp; mv status.tmp status.txt) &")
                              .c_str()),
              0);
    using testing_support::WaitUntil;
    const std::string notice =
        "korventa: liste.dat: waiting for another program to release the list's lock (at most 15 s, Ctrl-C ends)\n";
    EXPECT_TRUE(WaitUntil([&] { return Slurp("err.txt").value_or("") == notice; })) << Slurp("err.txt").value_or("");
    lock.Release();
    ASSERT_TRUE(WaitUntil([] { return Slurp("status.txt").has_value(); }));
    EXPECT_EQ(Slurp("status.txt"), "0\n");
    EXPECT_EQ(Slurp("out.txt"), "1  MEIER, EVA · 01067 DRESDEN\n");
    EXPECT_EQ(Slurp("err.txt"), notice);
}

TEST_F(CommandLine, FileNamesAnotherList) {
    Spit("in.csv", "Nachname;Vorname;PLZ;Ort\r\nMeier;Eva;01067;Dresden\r\n");
    Result imported = Korventa("LANG=C", "--file sub.dat import in.csv");
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_FALSE(Slurp("liste.dat").has_value());
    const std::string meier = "\"MEIER\"\r\n\"EVA\"\r\n\"01067\"\r\n\"DRESDEN\"\r\n\"\"\r\n\"               \"\r\n\r\n";
    EXPECT_EQ(Slurp("sub.dat"), meier);
    Result found = Korventa("LANG=C", "find eva --file sub.dat");  // after the command as well
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.out, "1  MEIER, EVA · 01067 DRESDEN\n");
    EXPECT_EQ(Korventa("LANG=C", "--file sub.dat delete Meier", "1\n").status, 0);
    EXPECT_EQ(Slurp("sub.bak"), meier);
    EXPECT_EQ(Slurp("sub.dat"), "");
}

}  // namespace
