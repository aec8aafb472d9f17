// The real korventa binary: help, version, exit status 2 with one line for
// bad usage, messages in the language of the user's locale, --file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "tests/cli/cli_test.h"

#include "tests/support/files.h"
#include "tests/support/foreign_lock.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

using testing_support::Slurp;
using testing_support::Spit;

// Starts the built korventa through the shell, so that exit status, streams, locale variables and
// redirections are real ones. Most tests go through Korventa(), which feeds standard input from a
// file, waits for the end and reads the captured streams back. The FIFO and lock tests need
// korventa to be still waiting while they act: they start it in the background, poll err.txt for
// its notice, remove the obstacle and then wait for status.txt. All these files lie in the test's
// own directory.
struct Result {
    int status;
    std::string out, err;
};

// German without a German locale installed: C.UTF-8, which comes with the
// C library, takes LANGUAGE as every other locale but C does.
constexpr const char* kGerman = "LANG=C.UTF-8 LANGUAGE=de";

// korventa with the given environment (LANG, LC_ALL ...) in the current
// directory; standard output to a file unless `output` redirects it elsewhere.
Result Korventa(const std::string& environment, const std::string& args, const std::string& input = "",
                const std::string& output = ">stdout.txt") {
    Spit("stdin.txt", input);
    Spit("stdout.txt", "");
    std::string command = "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG " + environment + " " +
                          testing_support::ShellWord(KORVENTA_BUILD_DIR "/korventa") + " " + args + " <stdin.txt " +
                          output + " 2>stderr.txt";
    int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp("stdout.txt").value_or(""),
            Slurp("stderr.txt").value_or("")};
}

// Counts line ends, so a last line without one is not counted.
long Lines(const std::string& text) { return long(std::count(text.begin(), text.end(), '\n')); }

class CommandLine : public ::testing::Test {
protected:
    testing_support::TempDir dir;
};

TEST_F(CommandLine, HelpAndVersion) {
    Result help = Korventa("LANG=C", "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: korventa [OPTIONS] SUBCOMMAND"), std::string::npos) << help.out;
    // The blanks on both sides make the name stand as an entry of its own, not as part of a longer
    // word.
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
    } cases[] = {{"LANG=C", "2 bad usage. See korventa(1).\n"}, {kGerman, "2 falscher Aufruf. Siehe korventa(1).\n"}};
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
    // The last three pass empty or blank arguments, which are refused like missing ones.
    for (const char* args : {"", "frobnicate", "export --format xml", "find", "sort --by farbe", "labels --start 0",
                             "check --repair extra", "--file \"\" find x", "find \"\"", "delete \"  \" --yes"}) {
        Result result = Korventa("LANG=C", args);
        EXPECT_EQ(result.status, 2) << args;
        EXPECT_EQ(Lines(result.err), 1) << args << ": " << result.err;
        // Searching backwards from position 0 can match only at the start, which makes this a test
        // for the prefix.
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

bool LocaleInstalled(const char* name) {
    const locale_t locale = newlocale(LC_ALL_MASK, name, nullptr);
    if (locale) freelocale(locale);
    return locale != nullptr;
}

TEST_F(CommandLine, MessagesFollowTheLocale) {
    struct Case {
        const char* environment;
        bool german;
        const char* needs = "C";  // the locale the case takes
    } cases[] = {
        {"LANG=de_DE.UTF-8", true, "de_DE.UTF-8"},
        {"LANG=de_AT.UTF-8", true, "de_AT.UTF-8"},
        {"LANG=en_GB.UTF-8", false},
        {"", false},
        {"LANG=de_DE.UTF-8 LC_ALL=C", false},                     // LC_ALL wins
        {"LANG=C LC_MESSAGES=de_DE.UTF-8", true, "de_DE.UTF-8"},  // then LC_MESSAGES
        {"LANG=de_DE.UTF-8 LC_ALL=", true, "de_DE.UTF-8"},        // an empty one counts as unset
        {"LANG=C.UTF-8 LANGUAGE=de", true},                       // LANGUAGE before the locale's name
        {"LC_ALL=C.UTF-8 LANGUAGE=fr:de", true},                  // its first language with a catalog
        {"LANG=de_DE.UTF-8 LANGUAGE=en", false, "de_DE.UTF-8"},
        {"LANG=C LANGUAGE=de", false},  // the C locale keeps to English
        {"LC_ALL=C.UTF-8 LANG=de_DE.UTF-8", false},
        {"LANG=xx_YY.UTF-8 LANGUAGE=de", false},  // a locale that is not there is C
    };
    for (const Case& c : cases) {
        if (!LocaleInstalled(c.needs)) {
            std::cout << "not tried, the machine has no locale " << c.needs << ": " << c.environment << '\n';
            continue;
        }
        Result missing = Korventa(c.environment, "find Meier");
        EXPECT_EQ(missing.status, 1);
        EXPECT_EQ(missing.err, c.german
                                   ? "korventa: liste.dat: Datei nicht gefunden (noch keine Adresse gespeichert?)\n"
                                   : "korventa: liste.dat: no such file (no address saved yet?)\n")
            << c.environment;
        Result usage = Korventa(c.environment, "export --format xml");
        EXPECT_EQ(usage.err.find("Wert nicht zulässig") != std::string::npos, c.german) << usage.err;
    }
    EXPECT_NE(Korventa(kGerman, "--help").out.find("Aufruf: korventa [OPTIONEN] BEFEHL"), std::string::npos);

    // One address is one, in either language.
    Spit("in.csv", "Name,Vorname\r\nMeier,Eva\r\n");
    EXPECT_EQ(Korventa(kGerman, "import --dry-run in.csv").err,
              "1 Adresse würde übernommen, 0 schon in der Liste, 0 abgewiesen (nichts geschrieben)\n");
    EXPECT_EQ(Korventa("LANG=C", "import in.csv").err, "1 address imported, 0 already in the list, 0 refused\n");
    EXPECT_EQ(Korventa(kGerman, "check").out, "addrman liest 1 Adresse\nliste.dat: keine Probleme\n");
    EXPECT_EQ(Korventa(kGerman, "labels").err, "1 Adresse auf 1 Seite\n");
}

// The entries of the template of the catalogs: context (may be empty) and
// message id, as the build made it from the sources.
std::vector<std::pair<std::string, std::string>> TemplateEntries() {
    std::vector<std::pair<std::string, std::string>> entries;
    std::istringstream pot(Slurp(KORVENTA_BUILD_DIR "/po/korventa.pot").value_or(""));
    std::string line, context, id, *into = nullptr;
    auto finish = [&] {
        if (!id.empty()) entries.emplace_back(context, id);
        context.clear();
        id.clear();
    };
    while (std::getline(pot, line)) {
        if (line.starts_with("msgctxt ")) {
            finish();
            into = &context;
        } else if (line.starts_with("msgid ")) {
            if (!id.empty()) finish();
            into = &id;
        } else if (line.starts_with("msgstr ")) {
            into = nullptr;
        }
        const size_t open = line.find('"');
        if (!into || open == std::string::npos) continue;
        for (size_t i = open + 1; i + 1 < line.size(); ++i) *into += line[i] == '\\' ? line[++i] : line[i];
    }
    finish();
    return entries;
}

bool HasWord(const std::string& text, const std::string& word) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool before = at > 0 && std::isalnum(static_cast<unsigned char>(text[at - 1]));
        const size_t end = at + word.size();
        const bool after = end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]));
        if (!before && !after) return true;
    }
    return false;
}

// A German run, of each help and of the errors of the command line and of
// the files, prints no English: no run of two or more words of an English
// message (between its places for values) that its German text lacks, and
// no word of the parser's help that German has another word for.
TEST_F(CommandLine, AGermanRunPrintsNoEnglish) {
    std::set<std::string> sentences, words;
    {
        cli_test::GermanMessages german;
        const auto entries = TemplateEntries();
        ASSERT_GT(entries.size(), 200u);
        for (const auto& [context, id] : entries) {
            const std::string translated = cli::Translated(context.empty() ? nullptr : context.c_str(), id.c_str());
            if (context == "help") {
                if (translated != id) words.insert(id);
                continue;
            }
            for (size_t at = 0; at <= id.size();) {
                size_t end = id.find("{}", at);
                if (end == std::string::npos) end = id.size();
                std::string part = id.substr(at, end - at);
                part.erase(0, part.find_first_not_of(" "));
                part.erase(part.find_last_not_of(" ") + 1);
                if (part.find(' ') != std::string::npos && translated.find(part) == std::string::npos)
                    sentences.insert(part);
                at = end + 2;
            }
        }
    }
    Spit("in.csv", "Name,Vorname\r\nMeier,Eva\r\n");
    const char* const commandLines[] = {
        "--help",
        "export --help",
        "import --help",
        "check --help",
        "find --help",
        "delete --help",
        "duplicates --help",
        "sort --help",
        "labels --help",
        "envelopes --help",
        "",  // no command
        "--bogus",
        "frobnicate",  // unknown option, unknown command
        "import",
        "find",
        "delete",  // missing argument
        "import in.csv extra",
        "find a --x",  // too much
        "--file",
        "labels --start",  // an option without its value
        "labels --start 0",
        "labels --start x",
        "export --format xml",
        "sort --by farbe",
        "labels --paper a5",
        "envelopes --format c4",
        "labels --sheet 99x99",
        "export --formula-guard",
        "find \" \"",
        "--file \"\" find x",
        "import nowhere.csv",
        "find x",
        "--file nowhere/liste.dat import in.csv",  // files not there
    };
    for (const char* args : commandLines) {
        const Result result = Korventa(kGerman, args);
        const std::string told = result.out + result.err;
        EXPECT_FALSE(told.empty()) << args;
        for (const std::string& sentence : sentences)
            EXPECT_EQ(told.find(sentence), std::string::npos) << args << ": \"" << sentence << "\" in\n" << told;
        for (const std::string& word : words)
            EXPECT_FALSE(HasWord(told, word)) << args << ": " << word << " in\n" << told;
    }
}

// The parser's message in German keeps the value as the user gave it,
// even where it holds the English message's own words.
TEST_F(CommandLine, TheParsersGermanKeepsTheValueWhole) {
    const struct {
        const char* args;
        const char* err;
    } cases[] = {
        {"sort --by 'a not in b'",
         "korventa: Wert nicht zul\u00e4ssig: --by: a not in b ist keins von {name,plz,ort}. (korventa --help)\n"},
        {"labels --start 0",
         "korventa: Wert nicht zul\u00e4ssig: --start: 0 liegt nicht zwischen 1 und 300. (korventa --help)\n"},
        {"--file", "korventa: Wert nicht zul\u00e4ssig: --file: 1 PFAD fehlt. (korventa --help)\n"},
    };
    for (const auto& c : cases) {
        const Result result = Korventa(kGerman, c.args);
        EXPECT_EQ(result.status, 2) << c.args;
        EXPECT_EQ(result.err, c.err) << c.args;
    }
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
    Result german = Korventa(kGerman, "export", "", ">&-");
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
    // The usual list must not be created beside the one named.
    EXPECT_FALSE(Slurp("liste.dat").has_value());
    const std::string meier = "\"MEIER\"\r\n\"EVA\"\r\n\"01067\"\r\n\"DRESDEN\"\r\n\"\"\r\n\"               \"\r\n\r\n";
    EXPECT_EQ(Slurp("sub.dat"), meier);
    Result found = Korventa("LANG=C", "find eva --file sub.dat");  // after the command as well
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.out, "1  MEIER, EVA · 01067 DRESDEN\n");
    // Without --yes delete asks, and the "1" on standard input is the answer.
    EXPECT_EQ(Korventa("LANG=C", "--file sub.dat delete Meier", "1\n").status, 0);
    // The backup takes its name from the list given, not from liste.dat.
    EXPECT_EQ(Slurp("sub.bak"), meier);
    // Deleting the last address leaves an empty file. A missing one would give no value here and
    // fail the comparison.
    EXPECT_EQ(Slurp("sub.dat"), "");
}

}  // namespace
