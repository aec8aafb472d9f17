// The guard without the program's handler: what the hook answers decides
// how often a statement runs and what the caller is told.

#include "guard/guard.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/errors.h"

namespace {

std::vector<guard::Resume> answers;  // what the handler says, one answer per error
std::vector<int16_t> seen;           // the errors it was asked about

guard::Resume Answer(const pc::RunTimeError& error) {
    seen.push_back(error.number);
    guard::Resume answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

class Guard : public ::testing::Test {
protected:
    void SetUp() override { seen.clear(); }
    void TearDown() override { guard::InstallHandler(nullptr); }
};

TEST_F(Guard, WithoutAHandlerTheErrorGoesOn) {
    int runs = 0;
    auto failing = [&] {
        ++runs;
        throw pc::RunTimeError{pc::DiskFull};
    };
    EXPECT_THROW(guard::Guard(failing), pc::RunTimeError);
    EXPECT_EQ(runs, 1);
}

TEST_F(Guard, TheHandlersAnswerDecidesRunsAndOutcome) {
    guard::InstallHandler(Answer);
    const struct Case {
        std::vector<guard::Resume> answers;
        int runs;
        guard::Outcome outcome;
    } cases[] = {
        {{guard::Resume::Continue}, 1, guard::Outcome::Skipped},
        {{guard::Resume::Abandon}, 1, guard::Outcome::Abandoned},
        {{guard::Resume::Retry, guard::Resume::Retry, guard::Resume::Continue}, 3, guard::Outcome::Skipped},
    };
    for (const Case& c : cases) {
        answers = c.answers;
        seen.clear();
        int runs = 0;
        auto failing = [&] {
            ++runs;
            throw pc::RunTimeError{pc::DeviceIoError};
        };
        EXPECT_EQ(guard::Guard(failing), c.outcome);
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(seen, std::vector<int16_t>(size_t(c.runs), pc::DeviceIoError));
    }
    // A retry that succeeds is done, without asking again.
    answers = {guard::Resume::Retry};
    seen.clear();
    int runs = 0;
    auto failingOnce = [&] {
        if (runs++ == 0) throw pc::RunTimeError{pc::OutOfPaper};
    };
    EXPECT_EQ(guard::Guard(failingOnce), guard::Outcome::Done);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(Guard, AHandlerTakenAwayTrapsNothingAgain) {
    guard::InstallHandler(Answer);
    guard::InstallHandler(nullptr);
    EXPECT_THROW(guard::Guard([] { throw pc::RunTimeError{pc::FileNotFound}; }), pc::RunTimeError);
    EXPECT_TRUE(seen.empty());
}

}  // namespace
