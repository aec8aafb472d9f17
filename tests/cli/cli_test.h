// korventa run in-process on string streams, in the test's own directory.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/messages.h"
#include "store/address.h"
#include "store/fields.h"
#include "tests/support/files.h"
#include "tests/support/records.h"

namespace cli_test {

struct Outcome {
    int status;
    std::string out, err;
};

inline Outcome Korventa(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    cli::Io io{in, out, err};
    std::vector<const char*> argv{"korventa"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    int status = cli::Run(int(argv.size()), argv.data(), io);
    return {status, out.str(), err.str()};
}

// korventa's messages in German for the life of the object, as under
// LANGUAGE=de in a UTF-8 locale; in English again after it.
class GermanMessages {
public:
    GermanMessages() {
        const char* language = std::getenv("LANGUAGE");
        if (language) old_ = language;
        setenv("LANGUAGE", "de", 1);
        cli::StartMessages(cli::CatalogDir());
        setlocale(LC_MESSAGES, "C.UTF-8");
    }
    ~GermanMessages() {
        setlocale(LC_MESSAGES, "C");
        if (old_.empty())
            unsetenv("LANGUAGE");
        else
            setenv("LANGUAGE", old_.c_str(), 1);
    }
    GermanMessages(const GermanMessages&) = delete;
    GermanMessages& operator=(const GermanMessages&) = delete;

private:
    std::string old_;
};

inline std::string Corpus(const std::string& name) { return std::string(KORVENTA_CORPUS_DIR) + "/" + name; }

// A record as the entry form hands it to the store: post code and
// telephone number filled up with blanks.
inline store::AddressRecord FormRecord(std::string name, std::string vorname, std::string plz, std::string wohnort,
                                       std::string strasse, std::string telefon) {
    store::AddressRecord record{std::move(name),    std::move(vorname), std::move(plz),
                                std::move(wohnort), std::move(strasse), std::move(telefon)};
    store::FillAsTheForm(record);
    return record;
}

// The seven lines of a record as the store writes them (values given as stored).
inline std::string StoredBytes(const std::array<std::string, store::kFieldCount>& values) {
    store::AddressRecord record;
    for (size_t k = 0; k < store::kFieldCount; ++k) record.*store::kAddressFields[k].value = values[k];
    return testing_support::Record(record);
}

// The real program in a child under an address-space limit; its exit
// status as the shell sees it (128 + the signal that ended it).
inline int RunLimited(const std::vector<std::string>& args, rlim_t limitBytes, std::string& err) {
    pid_t pid = fork();
    if (pid == 0) {
        rlimit limit{limitBytes, limitBytes};
        setrlimit(RLIMIT_AS, &limit);
        int out = open("out.bin", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int error = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || error < 0 || dup2(out, 1) < 0 || dup2(error, 2) < 0) _exit(125);
        std::vector<const char*> argv{KORVENTA_BUILD_DIR "/korventa"};
        for (const std::string& arg : args) argv.push_back(arg.c_str());
        argv.push_back(nullptr);
        setenv("LANG", "C", 1);
        execv(argv[0], const_cast<char* const*>(argv.data()));
        _exit(126);
    }
    EXPECT_GT(pid, 0);
    if (pid <= 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    err = testing_support::Slurp("err.txt").value_or("");
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace cli_test
