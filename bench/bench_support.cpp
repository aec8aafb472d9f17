/*
 * Makes address lists, drives programs in a pseudo-terminal and measures time and memory for the
 * benchmarks. For a list, one seeded generator feeds the Zipf draws from the tables; the helpers
 * build a record or vary an earlier one, AsEntered fits it to its fields, and WriteAll stores it
 * in chunks. StartInPty yields the process and descriptor that Send and the readers work on, until
 * Stop reaps the one and closes the other. The /proc readers need the process alive, so they come
 * before Stop. ScratchDir moves the whole process into its directory, where relative file names
 * then land.
 */
#include "bench/bench_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "store/address.h"
#include "store/fields.h"

namespace bench {

// A failure to make the directory ends the program, so a constructed object has a directory of its
// own.
ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korventa-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    // mkdtemp has written the real name over the X's in pattern, so this is the finished path.
    path = pattern;
    previous = std::filesystem::current_path();
    std::filesystem::current_path(path);
}

// Leaves the directory before removing it. The error_code form keeps a failed removal from
// throwing out of the destructor.
ScratchDir::~ScratchDir() {
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

namespace {

// Code page 437: the list file's own bytes for the letters beyond ASCII.
#define AE "\x8e"
// Macros, because neighbouring literals are joined at compile time. Each escape also ends with its
// own literal: written in one piece, the F and E after \x8e in SCH\x8eFER would be read as further
// hex digits.
#define OE "\x99"
#define UE "\x9a"
#define SZ "\xe1"

// German surnames and first names by how common they are (the first the
// most), drawn Zipf-distributed as a real list has them.
const char* const kSurnames[] = {
    "M" UE "LLER",
    "SCHMIDT",
    "SCHNEIDER",
    "FISCHER",
    "WEBER",
    "MEYER",
    "WAGNER",
    "BECKER",
    "SCHULZ",
    "HOFFMANN",
    "SCH" AE "FER",
    "KOCH",
    "BAUER",
    "RICHTER",
    "KLEIN",
    "WOLF",
    "SCHR" OE "DER",
    "NEUMANN",
    "SCHWARZ",
    "ZIMMERMANN",
    "BRAUN",
    "KR" UE "GER",
    "HOFMANN",
    "HARTMANN",
    "LANGE",
    "SCHMITT",
    "WERNER",
    "SCHMITZ",
    "KRAUSE",
    "MEIER",
    "LEHMANN",
    "SCHMID",
    "SCHULZE",
    "MAIER",
    "K" OE "HLER",
    "HERRMANN",
    "K" OE "NIG",
    "WALTER",
    "MAYER",
    "HUBER",
    "KAISER",
    "FUCHS",
    "PETERS",
    "LANG",
    "SCHOLZ",
    "M" OE "LLER",
    "WEI" SZ,
    "JUNG",
    "HAHN",
    "SCHUBERT",
    "VOGEL",
    "FRIEDRICH",
    "KELLER",
    "G" UE "NTHER",
    "FRANK",
    "BERGER",
    "WINKLER",
    "ROTH",
    "BECK",
    "LORENZ",
    "BAUMANN",
    "FRANKE",
    "ALBRECHT",
    "SCHUSTER",
    "SIMON",
    "LUDWIG",
    "B" OE "HM",
    "WINTER",
    "KRAFT",
    "MARTIN",
    "SCHUMACHER",
    "KR" AE "MER",
    "VOGT",
    "STEIN",
    "J" AE "GER",
    "OTTO",
    "SOMMER",
    "GRO" SZ,
    "SEIDEL",
    "HEINRICH",
    "BRANDT",
    "HAAS",
    "SCHREIBER",
    "GRAF",
    "SCHULTE",
    "DIETRICH",
    "ZIEGLER",
    "KUHN",
    "K" UE "HN",
    "POHL",
    "ENGEL",
    "HORN",
    "BUSCH",
    "BERGMANN",
    "THOMAS",
    "VOIGT",
    "SAUER",
    "ARNOLD",
    "WOLFF",
    "PFEIFFER",
    "D" OE "RING",
    "BR" UE "CKNER",
    "SCH" UE "TZ",
    "G" OE "TZ",
    "L" OE "FFLER",
    "M" UE "LLER-THURGAU",
    "VON DER HEYDE",
    "\x8e"
    "RZTE",  // rare and long
};
// The position is the rank that Zipf draws, so the second name comes half as often as the first;
// reordering changes the generated list.
const char* const kFirstNames[] = {
    "PETER",   "MICHAEL",    "THOMAS",      "ANDREAS",   "WOLFGANG",   "KLAUS",  "J" UE "RGEN", "MARIA",
    "URSULA",  "MONIKA",     "HANS",        "STEFAN",    "PETRA",      "SABINE", "G" UE "NTER", "HELGA",
    "RENATE",  "GERHARD",    "KARIN",       "ANNA",      "UWE",        "DIETER", "INGRID",      "BIRGIT",
    "FRANK",   "KARL-HEINZ", "B" AE "RBEL", "J" OE "RG", "HEIKE",      "ANDREA", "CHRISTIAN",   "MARTINA",
    "BERND",   "SUSANNE",    "CLAUDIA",     "LUKAS",     "LEONIE",     "JONAS",  "SOPHIE",      "ANDR\x90",
    "REN\x90", "S" OE "REN", "FRANZISKA",   "J" OE "RN", "" OE "ZLEM", "EMIL",   "GRETE",       "OTTO",
};
// Towns with their first post code, how many codes follow it, and their
// dialling code.
struct Town {
    const char* name;
    // As a number the code loses its leading zero, which WriteListFile prints back: 4103 becomes
    // 04103. The codes go up in steps of two, so 72070 with 2 codes gives 72070 and 72072.
    int plz, codes;
    // Without the leading 0, so that Phone can put either 0 or +49 before it.
    const char* dialling;
};
const Town kTowns[] = {
    {"BERLIN", 10115, 90, "30"},
    {"HAMBURG", 20095, 80, "40"},
    {"M" UE "NCHEN", 80331, 70, "89"},
    {"K" OE "LN", 50667, 60, "221"},
    {"FRANKFURT AM MAIN", 60311, 50, "69"},
    {"STUTTGART", 70173, 40, "711"},
    {"D" UE "SSELDORF", 40210, 40, "211"},
    {"LEIPZIG", 4103, 30, "341"},
    {"DORTMUND", 44135, 30, "231"},
    {"ESSEN", 45127, 30, "201"},
    {"BREMEN", 28195, 30, "421"},
    {"DRESDEN", 1067, 30, "351"},
    {"HANNOVER", 30159, 30, "511"},
    {"N" UE "RNBERG", 90402, 30, "911"},
    {"DUISBURG", 47051, 20, "203"},
    {"BOCHUM", 44787, 20, "234"},
    {"WUPPERTAL", 42103, 20, "202"},
    {"BIELEFELD", 33602, 20, "521"},
    {"BONN", 53111, 20, "228"},
    {"M" UE "NSTER", 48143, 20, "251"},
    {"MANNHEIM", 68159, 10, "621"},
    {"KARLSRUHE", 76131, 10, "721"},
    {"AUGSBURG", 86150, 10, "821"},
    {"WIESBADEN", 65183, 10, "611"},
    {"M" OE "NCHENGLADBACH", 41061, 10, "2161"},
    {"GELSENKIRCHEN", 45879, 10, "209"},
    {"AACHEN", 52062, 10, "241"},
    {"BRAUNSCHWEIG", 38100, 10, "531"},
    {"KIEL", 24103, 10, "431"},
    {"CHEMNITZ", 9111, 10, "371"},
    {"HALLE (SAALE)", 6108, 10, "345"},
    {"MAGDEBURG", 39104, 10, "391"},
    {"FREIBURG IM BREISGAU", 79098, 10, "761"},
    {"KREFELD", 47798, 5, "2151"},
    {"L" UE "BECK", 23552, 5, "451"},
    {"OBERHAUSEN", 46045, 5, "208"},
    {"ERFURT", 99084, 5, "361"},
    {"MAINZ", 55116, 5, "6131"},
    {"ROSTOCK", 18055, 5, "381"},
    {"KASSEL", 34117, 5, "561"},
    {"G" OE "TTINGEN", 37073, 3, "551"},
    {"OSNABR" UE "CK", 49074, 3, "541"},
    {"SAARBR" UE "CKEN", 66111, 3, "681"},
    {"W" UE "RZBURG", 97070, 3, "931"},
    {"REGENSBURG", 93047, 3, "941"},
    {"F" UE "RTH", 90762, 2, "911"},
    {"T" UE "BINGEN", 72070, 2, "7071"},
    {"BAD T" OE "LZ", 83646, 1, "8041"},
    {"G" UE "TERSLOH", 33330, 2, "5241"},
    {"L" OE "RRACH", 79539, 1, "7621"},
};
// Street names, most common first; "STRASSE" at the end is spelled in
// each of the ways people type it.
const char* const kStreets[] = {
    "HAUPTSTRASSE",
    "SCHULSTRASSE",
    "GARTENSTRASSE",
    "BAHNHOFSTRASSE",
    "DORFSTRASSE",
    "BERGSTRASSE",
    "BIRKENWEG",
    "LINDENSTRASSE",
    "KIRCHSTRASSE",
    "WALDSTRASSE",
    "RINGSTRASSE",
    "SCHILLERSTRASSE",
    "GOETHESTRASSE",
    "AM M" UE "HLENBACH",
    "M" UE "HLENWEG",
    "FRIEDHOFSTRASSE",
    "JAHNSTRASSE",
    "BUCHENWEG",
    "AMSELWEG",
    "ROSENSTRASSE",
    "TALSTRASSE",
    "WIESENWEG",
    "LESSINGSTRASSE",
    "K" OE "NIGSALLEE",
    "H" OE "HENWEG",
    "GR" UE "NER WEG",
    "FRIEDRICH-EBERT-STRASSE",
    "KONRAD-ADENAUER-STRASSE",
    "BR" UE "DER-GRIMM-WEG",
    "AN DER B" AE "CKEREI",
    "MARKTPLATZ",
    "AM SCHLO" SZ "PARK",
    "STEINWEG",
    "ZUR " AE "U" SZ "EREN M" UE "HLE",
};
// Also without the leading 0; Phone draws these evenly, not by rank.
const char* const kMobile[] = {"151", "160", "170", "171", "172", "175", "176", "179"};

#undef AE
#undef OE
#undef UE
#undef SZ

// Deterministic: the same file on every run and machine.
struct Random {
    // Each WriteListFile call makes its own Random from this start, so a list does not depend on
    // lists written earlier.
    uint64_t state = 0x4b6f7276656e7461u;
    // The SplitMix64 generator: the state moves on by a fixed odd step, wrapping around as
    // unsigned numbers do, and a copy of it is mixed. Every draw shifts the ones after it, so an
    // added or dropped call changes the rest of the list.
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must not be 0, as the remainder would be undefined.
    uint32_t below(uint32_t n) { return uint32_t(next() % n); }
    // The top 53 bits, as many as a double holds exactly, scaled to at least 0 and below 1.
    bool chance(double p) { return double(next() >> 11) * 0x1.0p-53 < p; }
};

// Ranks drawn with probability 1 / (rank + 1).
class Zipf {
public:
    // Stores running sums of the weights: for n = 3 they are 1, 1.5 and about 1.83. n has to be at
    // least 1, since a draw reads the last sum.
    explicit Zipf(size_t n) {
        double sum = 0;
        for (size_t k = 0; k < n; ++k) cumulative_.push_back(sum += 1.0 / double(k + 1));
    }
    size_t operator()(Random& random) const {
        const double u = double(random.next() >> 11) * 0x1.0p-53 * cumulative_.back();
        // The first sum above u names the rank: with the sums 1, 1.5, 1.83 a u of 1.2 gives rank
        // 1. As u stays below the last sum, the result is a valid index.
        return size_t(std::upper_bound(cumulative_.begin(), cumulative_.end(), u) - cumulative_.begin());
    }

private:
    std::vector<double> cumulative_;
};

using Address = store::AddressRecord;

// As the entry form stores it: no value longer than its field, the
// filled ones padded with blanks.
void AsEntered(Address& a) {
    for (const store::AddressField& field : store::kAddressFields) {
        std::string& value = a.*field.value;
        // Widths count bytes. In code page 437 a letter is one byte, so the cut cannot split one.
        if (value.size() > size_t(field.width)) value.resize(size_t(field.width));
    }
    store::FillAsTheForm(a);
}

// The first digit is 1 to 9, so a subscriber number does not begin with 0. A count below 1 still
// gives one digit.
std::string Digits(Random& random, int count) {
    std::string digits(1, char('1' + random.below(9)));
    while (int(digits.size()) < count) digits += char('0' + random.below(10));
    return digits;
}

// One number in one of the ways people write it.
std::string Phone(Random& random, const std::string& dialling, const std::string& subscriber) {
    std::string phone;
    // The eight forms are equally likely. For 30 and 12345, case 3 gives (030) 12345 and case 4
    // gives +49 30 12345; the default drops the town's code for a mobile prefix, as in 0151 12345.
    switch (random.below(8)) {
        case 0: phone = "0" + dialling + " " + subscriber; break;
        case 1: phone = "0" + dialling + "/" + subscriber; break;
        case 2: phone = "0" + dialling + "-" + subscriber; break;
        case 3: phone = "(0" + dialling + ") " + subscriber; break;
        case 4: phone = "+49 " + dialling + " " + subscriber; break;
        case 5: phone = "0" + dialling + subscriber; break;
        case 6: {
            phone = "0" + dialling + " ";
            for (size_t i = 0; i < subscriber.size(); ++i) {
                // A blank before every pair but the first: 12345 becomes 12 34 5.
                if (i > 0 && i % 2 == 0) phone += ' ';
                phone += subscriber[i];
            }
            break;
        }
        default: phone = "0" + std::string(kMobile[random.below(std::size(kMobile))]) + " " + subscriber; break;
    }
    return phone;
}

std::string Street(Random& random, const Zipf& streets) {
    std::string street = kStreets[streets(random)];
    const size_t at = street.rfind("STRASSE");
    // Just a STRASSE at the very end is respelled; other names, such as BIRKENWEG, use no draw
    // here.
    if (at != std::string::npos && at + 7 == street.size()) {
        // 75 in 100 get the sharp s, 15 the abbreviation, and 10 keep the double S.
        const uint32_t way = random.below(100);
        street.replace(at, 7,
                       way < 75   ? "STRA\xe1"
                                    "E"
                       : way < 90 ? "STR."
                                  : "STRASSE");
    }
    street += ' ';
    // Four in five house numbers lie in 1 to 40, the others in 1 to 200.
    street += std::to_string(1 + random.below(random.chance(0.8) ? 40 : 200));
    if (random.chance(0.05)) street += char('A' + random.below(4));
    return street;
}

// A re-entered address: typed again with a small difference.
void Vary(Random& random, Address& a) {
    // One byte becomes two, so the value may outgrow its field until AsEntered cuts it at the end.
    // The inner loop ends because no replacement contains a letter that is searched for.
    auto spellOut = [](std::string& text) {
        static const std::pair<char, const char*> kSpelled[] = {
            {'\x8e', "AE"}, {'\x99', "OE"}, {'\x9a', "UE"}, {'\xe1', "SS"}};
        for (const auto& [letter, spelled] : kSpelled)
            for (size_t at; (at = text.find(letter)) != std::string::npos;) text.replace(at, 1, spelled);
    };
    // A case can leave the address as it was, for example a name without umlauts in case 0.
    // WriteListFile therefore compares and tries again.
    switch (random.below(5)) {
        case 0: spellOut(a.name); break;
        case 1:
            if (!a.vorname.empty()) a.vorname = a.vorname.substr(0, 1) + ".";
            break;
        case 2: {
            // Six bytes in code page 437, which is the length replaced below.
            size_t at = a.strasse.find("STRA\xe1"
                                       "E");
            if (at != std::string::npos)
                a.strasse.replace(at, 6, "STR.");
            else
                a.strasse += "A";
            break;
        }
        // MEYER becomes MYEER; two equal letters there change nothing.
        case 3:
            if (a.name.size() > 3) std::swap(a.name[1], a.name[2]);  // a slip of the fingers
            break;
        default: {
            // Drops the separators and groups anew after three digits: +49 30 12345 becomes 493
            // 012345.
            std::string digits;
            for (char c : a.telefon)
                if (c >= '0' && c <= '9') digits += c;
            a.telefon = digits.size() > 3 ? digits.substr(0, 3) + " " + digits.substr(3) : digits;
            break;
        }
    }
    AsEntered(a);
}

// write may take just part of the data, so the loop goes on from where it stopped. A signal means
// another try, while a result of 0 counts as failure rather than looping for ever. Serves files
// and terminals alike.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

// False when opening, writing or closing fails. A lastSurname that is not empty replaces the name
// in the last record, giving a search one target at the end of the file.
bool WriteListFile(const std::string& path, long records, std::string_view lastSurname) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    Random random;
    const Zipf surnames(std::size(kSurnames)), firstNames(std::size(kFirstNames)), towns(std::size(kTowns)),
        streets(std::size(kStreets));
    std::vector<Address> recent;  // what may be entered again
    // Bounds the memory. Once the pool is full, each new record overwrites a random slot, so
    // repeats come mostly from records not far back.
    constexpr size_t kRecent = 4096;
    std::string chunk;
    bool ok = true;
    for (long i = 0; i < records && ok; ++i) {
        Address a;
        // The first record is necessarily a new one, as the pool is still empty; after that about
        // 2 in 100 are repeats.
        if (!recent.empty() && random.chance(0.02)) {
            // A reference into the pool, used up before the push_back below, which may move the
            // elements.
            const Address& earlier = recent[random.below(uint32_t(recent.size()))];
            a = earlier;
            for (int tries = 0; tries < 8 && a == earlier; ++tries) Vary(random, a);
            // When eight tries changed nothing, a letter after the street makes the difference, if
            // the field has room for it.
            if (a == earlier && a.strasse.size() < size_t(store::FieldOf(&Address::strasse).width)) a.strasse += "A";
        } else {
            const Town& town = kTowns[towns(random)];
            a.name = kSurnames[surnames(random)];
            if (random.chance(0.01)) a.name += "-" + std::string(kSurnames[surnames(random)]);  // double names
            if (!random.chance(0.02)) a.vorname = kFirstNames[firstNames(random)];
            char plz[8];
            // BERLIN, 10115 with 90 codes, runs from 10115 to 10293 in steps of two. Five digits
            // and the terminator fit the buffer.
            std::snprintf(plz, sizeof plz, "%05d", town.plz + int(random.below(uint32_t(town.codes))) * 2);
            a.plz = plz;
            a.wohnort = town.name;
            a.strasse = Street(random, streets);
            if (!random.chance(0.05))  // else none known
                a.telefon = Phone(random, town.dialling, Digits(random, 5 + int(random.below(4))));
            AsEntered(a);
        }
        // Set after AsEntered, so this name is neither cut nor padded here.
        if (i + 1 == records && !lastSurname.empty()) a.name = lastSurname;
        // Has to come before the record is moved into the pool, which leaves its strings
        // unspecified.
        store::AppendStoredRecord(chunk, a, store::Values::AsTheyAre);
        if (recent.size() < kRecent)
            recent.push_back(std::move(a));
        else
            recent[random.below(uint32_t(kRecent))] = std::move(a);
        // Collects a little over 1 MiB per write; the last record flushes the remainder. A failed
        // write ends the loop through ok.
        if (chunk.size() > (1 << 20) || i + 1 == records) {
            ok = WriteAll(fd, chunk.data(), chunk.size());
            chunk.clear();
        }
    }
    // close stands first so that it runs even after a failed write; its own error counts too.
    return close(fd) == 0 && ok;
}

// The third line holds the post code in quotes, perhaps with a CR that getline leaves on. From
// "12345" the five characters after the opening quote are taken; a line under seven characters
// gives an empty string.
std::string FirstPostCode(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    for (int i = 0; i < 3 && std::getline(in, line); ++i) {
    }
    return line.size() >= 7 ? line.substr(1, 5) : std::string();
}

PtyProgram StartInPty(const std::vector<std::string>& argv, const std::filesystem::path& dir) {
    PtyProgram program;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return program;
    if (pid == 0) {
        // _exit rather than exit, so that the child does not run the parent's exit handlers or
        // write its buffered output again.
        if (chdir(dir.c_str()) != 0) _exit(127);
        // Fixes the terminal type, so the output does not depend on where the benchmark itself
        // runs.
        setenv("TERM", "xterm-256color", 1);
        unsetenv("COLORTERM");
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // Children started later would otherwise inherit the descriptor and hold this terminal open
    // after Stop has closed it.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    program.pid = pid;
    program.fd = master;
    return program;
}

void Send(const PtyProgram& program, std::string_view bytes) { WriteAll(program.fd, bytes.data(), bytes.size()); }

namespace {

// One read after waiting at most timeoutMs; false on time-out or end.
bool ReadSome(const PtyProgram& program, int timeoutMs, std::string& out) {
    pollfd p{program.fd, POLLIN, 0};
    // poll takes a negative time as no limit at all, hence the floor of 0.
    int ready = poll(&p, 1, std::max(timeoutMs, 0));
    if (ready <= 0) return false;
    char buffer[65536];
    ssize_t n = read(program.fd, buffer, sizeof buffer);
    // On Linux, reading the master side fails with an error once the program's side is closed, so
    // the end can show as a negative result as well as 0.
    if (n <= 0) return false;
    out.append(buffer, size_t(n));
    return true;
}

}  // namespace

// Returns everything read, including bytes behind the match, which a later call will not see
// again. Without a match it returns at the deadline or at the program's end, with found set to
// false.
std::string ReadUntil(const PtyProgram& program, std::string_view until, int timeoutMs, bool* found) {
    std::string out;
    const double deadline = NowSeconds() + timeoutMs / 1000.0;
    bool seen = false;
    size_t searchFrom = 0;
    while (!seen) {
        int left = int((deadline - NowSeconds()) * 1000);
        if (left <= 0 || !ReadSome(program, left, out)) break;
        seen = out.find(until, searchFrom) != std::string::npos;
        // Steps back by one less than the length sought, so a match split over two reads is found
        // without searching old output again: 8 bytes sought in 100 read resume at 93.
        searchFrom = out.size() >= until.size() ? out.size() - until.size() + 1 : 0;
    }
    if (found) *found = seen;
    return out;
}

// Ends after quietMs without output or when the program ends. maxMs bounds a program that keeps
// drawing; it is checked between reads, so the last wait can run past it.
std::string ReadUntilQuiet(const PtyProgram& program, int quietMs, int maxMs) {
    std::string out;
    const double deadline = NowSeconds() + maxMs / 1000.0;
    while (NowSeconds() < deadline && ReadSome(program, quietMs, out)) {
    }
    return out;
}

void Stop(PtyProgram& program) {
    if (program.pid > 0) {
        kill(program.pid, SIGTERM);
        // The program restores the terminal on its way out; keep reading so it never blocks.
        for (int i = 0; i < 100; ++i) {
            int status;
            // With WNOHANG the call returns 0 while the program still runs, and the loop goes on
            // draining its output.
            if (waitpid(program.pid, &status, WNOHANG) == program.pid) break;
            std::string ignored;
            ReadSome(program, 20, ignored);
            // After 100 rounds of at most 20 ms, about two seconds, the program is killed; the
            // blocking wait then reaps it, so no zombie stays.
            if (i == 99) {
                kill(program.pid, SIGKILL);
                waitpid(program.pid, &status, 0);
            }
        }
    }
    if (program.fd >= 0) close(program.fd);
    program = PtyProgram{};
}

// Runs a command with its output going to a file and waits for it. limitBytes caps the address
// space, with 0 meaning no cap. The time includes the fork and the start of the program.
Measured RunMeasured(const std::vector<std::string>& args, const std::string& out, unsigned long limitBytes) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Measured run;
    std::fflush(stdout);  // not written twice by the child
    const double start = NowSeconds();
    const pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY), to = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                  err = open("/dev/null", O_WRONLY);
        // 126 says that the set-up failed, 127 below that the program could not be started, much
        // as a shell reports them.
        if (in < 0 || to < 0 || err < 0 || dup2(in, 0) < 0 || dup2(to, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        rlimit space{limitBytes, limitBytes};
        if (limitBytes != 0 && setrlimit(RLIMIT_AS, &space) != 0) _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = NowSeconds() - start;
    // Linux gives this figure in KiB.
    run.peakKb = usage.ru_maxrss;
    // Death by a signal is told apart as a shell does it: SIGKILL, number 9, gives 137.
    run.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return run;
}

double CpuSeconds(pid_t pid) {
    // schedstat counts nanoseconds on the CPU; /proc/PID/stat only clock ticks.
    double total = 0;
    std::error_code error;
    // Sums the threads that exist right now; the time of those already ended is not in it. A
    // thread that goes before its file is read adds nothing, while a process that is gone sets
    // error and gives -1.
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long ns = 0;
        if (in >> ns) total += double(ns) / 1e9;
    }
    return error ? -1 : total;
}

// The kernel's high-water mark of resident memory, so one reading covers the whole run so far.
// Gives -1 when the process is gone.
long PeakRssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The monotonic clock does not jump when the time of day is set. Its zero point is arbitrary, so
// just differences mean something.
double NowSeconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::string BuiltProgram(const char* name) { return std::string(KORVENTA_BUILD_DIR) + "/" + name; }

}  // namespace bench
