// check: the list file's shape line by line — what addrman would misread,
// and the repaired file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct Finding {
    long line;         // from 1
    bool structural;   // the records after it are read shifted or not at all
    std::string text;  // the problem, in the user's language
};

struct CheckResult {
    std::vector<Finding> problems;
    std::vector<Finding> changes;  // what the repair does, line by line
    std::string repaired;          // the file as the repair would write it
    bool repairable = true;        // false: some problem needs a person
    bool structural() const {
        for (const Finding& f : problems)
            if (f.structural) return true;
        return false;
    }
};

// Where the findings go as they are made.
struct CheckSink {
    virtual ~CheckSink() = default;
    virtual void problem(Finding finding) = 0;
    virtual void change(Finding finding) = 0;
};

CheckResult CheckListBytes(std::string_view bytes);

}  // namespace cli
