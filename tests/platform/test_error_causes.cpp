// The table of what each run-time error number means to both programs.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "platform/error_causes.h"

namespace {

// The numbers errors.h declares, read from the header itself: a number
// added there without its entry here is found.
std::map<std::string, int> DeclaredNumbers() {
    std::ifstream header(KORVENTA_ERRORS_HEADER);
    EXPECT_TRUE(header) << KORVENTA_ERRORS_HEADER;
    const std::regex enumerator(R"(^\s*([A-Za-z]+)\s*=\s*([0-9]+)\s*,)");
    std::map<std::string, int> numbers;
    for (std::string line; std::getline(header, line);) {
        std::smatch m;
        if (std::regex_search(line, m, enumerator)) numbers[m[1]] = std::stoi(m[2]);
    }
    return numbers;
}

TEST(ErrorCauses, EveryNumberOfTheErrorsHeaderHasItsEntry) {
    const std::map<std::string, int> declared = DeclaredNumbers();
    ASSERT_GE(declared.size(), 20u) << "the header's enumerators were not found";
    std::set<int> numbers;
    for (const auto& [name, number] : declared) {
        numbers.insert(number);
        const pc::ErrorCause* cause = pc::CauseOf(int16_t(number));
        ASSERT_NE(cause, nullptr) << name << " (" << number << ") has no entry";
        EXPECT_EQ(cause->number, number) << name;
    }
    std::set<int> listed;
    for (const pc::ErrorCause& cause : pc::ErrorCauses()) {
        EXPECT_TRUE(listed.insert(cause.number).second) << cause.number << " has two entries";
        EXPECT_TRUE(numbers.count(cause.number)) << cause.number << " is no number of the header";
    }
    EXPECT_EQ(pc::CauseOf(5), nullptr);
}

// korventa says every cause in both its languages; addrman's line stands
// inside its window with a blank to each side of the frame.
TEST(ErrorCauses, EveryEntryHasItsWords) {
    auto bothOrNeither = [](const pc::Words& words) { return !words.english == !words.german; };
    for (const pc::ErrorCause& cause : pc::ErrorCauses()) {
        SCOPED_TRACE(cause.number);
        ASSERT_TRUE(cause.cause.english && cause.cause.german);
        EXPECT_GT(std::strlen(cause.cause.english), 0u);
        EXPECT_GT(std::strlen(cause.cause.german), 0u);
        EXPECT_TRUE(bothOrNeither(cause.whileReading));
        if (cause.listTrouble) {
            EXPECT_GT(std::strlen(cause.listTrouble), 0u);
            EXPECT_LE(std::strlen(cause.listTrouble), 36u);
        }
    }
}

}  // namespace
