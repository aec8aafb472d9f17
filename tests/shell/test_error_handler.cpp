// The program-wide error handler: which errors are shown, retried, skipped
// or end the program, and the screen given back afterwards.

#include <gtest/gtest.h>

#include "guard/guard.h"
#include "platform/errors.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/script_host.h"
#include "shell/error_handler.h"
#include "tests/support/start_up.h"
#include "tui/text.h"
#include "tui/toolkit.h"

namespace {

// Throws run-time errors inside guard::Guard and checks what the installed handler makes of them:
// a message and a retry, a message and a skip, a silent skip, or the end of the program. SetUp
// fills the screen with a pattern and keeps a copy in before, so a test can tell whether the
// message window gave back what it covered. With a key queued the message is answered and the
// outcome can be checked; without one, script::Run stops while the message still stands, and its
// text, colours and position can be read.
class ErrorHandler : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::StartToolkit();
        shell::InstallErrorHandler();
        // Row 1 is filled with B and row 25 with Z. As no two rows are alike, a window restored at
        // the wrong row would show.
        for (int row = 1; row <= 25; ++row) tui::PrintAt(row, 1, std::string(80, char('A' + row)));
        before = script::Screen();
    }
    std::string before;
};

// A statement that fails `failures` times with `number`, then succeeds.
struct FailingStatement {
    int16_t number;
    int failures;
    // Counts the attempts, failed ones included.
    int runs = 0;
    bool completed = false;
    void operator()() {
        // The old count is compared: with failures = 2 the attempts at 0 and 1 throw, the third
        // completes, and runs ends at 3.
        if (runs++ < failures) throw pc::RunTimeError{number};
        completed = true;
    }
};

TEST_F(ErrorHandler, PrinterNotReadyIsShownAndTheStatementRetriedAfterAKey) {
    for (int16_t number : {int16_t(pc::OutOfPaper), int16_t(pc::DeviceIoError)}) {
        FailingStatement statement{number, 2};
        // Two failures bring up two messages, and each takes one key; a letter serves as well as
        // Enter.
        script::Type("x");
        script::Key(key::Enter);
        // std::ref hands over the object itself, so the counts can be read here after the guard
        // has run it.
        EXPECT_EQ(guard::Guard(std::ref(statement)), guard::Outcome::Done);
        EXPECT_EQ(statement.runs, 3);
        EXPECT_TRUE(statement.completed);
        EXPECT_EQ(script::Screen(), before) << "the message window is gone";
    }
    // Two error numbers with two failures each give four messages and one tone for each. The host
    // is not restarted between the numbers, so the tones add up.
    ASSERT_EQ(script::Tones().size(), 4u);
    EXPECT_EQ(script::Tones()[0].hertz, 400);
    EXPECT_EQ(script::Tones()[0].ticks, 3);
}

TEST_F(ErrorHandler, PrinterMessageAsksToSwitchItOn) {
    FailingStatement statement{pc::DeviceIoError, 1};
    script::Run([&] { guard::Guard(std::ref(statement)); });  // waits at the message for a key
    EXPECT_EQ(script::Text(7, 35, 6), "Fehler");
    EXPECT_EQ(script::AttrAt(7, 35), 0x3F);
    EXPECT_EQ(script::Text(9, 25, 28), "Kein Drucker eingeschaltet !");
    EXPECT_EQ(script::Text(10, 22, 32), "Einschalten und weiter mit Taste");
    EXPECT_EQ(script::AttrAt(9, 25), 0x4B);
    EXPECT_EQ(script::AttrAt(7, 18), 0x4B);
    EXPECT_EQ(script::CharAt(7, 18), 0xC9);  // double frame, rows 7-12, columns 18-57
    EXPECT_EQ(script::CharAt(12, 57), 0xBC);
    // The cell diagonally outside the lower right corner, where a shadow would fall, still holds
    // its row's letter.
    EXPECT_EQ(script::CharAt(13, 58), 'A' + 13);  // no shadow
}

TEST_F(ErrorHandler, EscInThePrinterMessageAbandons) {
    // Far more failures than one attempt can use up, so a wrong retry after Esc would show in
    // runs.
    FailingStatement statement{pc::OutOfPaper, 100};
    script::Key(key::Esc);
    EXPECT_EQ(guard::Guard(std::ref(statement)), guard::Outcome::Abandoned);
    EXPECT_EQ(statement.runs, 1);
    EXPECT_EQ(script::Screen(), before);
}

TEST_F(ErrorHandler, OtherErrorsSkipTheRestOfTheStatementSilently) {
    for (int16_t number :
         {int16_t(pc::DeviceTimeout), int16_t(pc::InputPastEnd), int16_t(pc::TooManyFiles), int16_t(5)}) {
        // One failure would be cured by a second attempt; runs staying at 1 shows that the
        // statement was not repeated.
        FailingStatement statement{number, 1};
        EXPECT_EQ(guard::Guard(std::ref(statement)), guard::Outcome::Skipped) << number;
        EXPECT_EQ(statement.runs, 1);
    }
    EXPECT_TRUE(script::Tones().empty());
    EXPECT_EQ(script::Screen(), before);
}

TEST_F(ErrorHandler, AFailedSaveIsToldAndTheProgramGoesOn) {
    script::Key(key::Enter);
    // The second member marks an error met while saving. It turns the error into a message and a
    // skip instead of a retry.
    EXPECT_EQ(guard::Guard([] { throw pc::RunTimeError{pc::DiskFull, true}; }), guard::Outcome::Skipped);
    EXPECT_EQ(script::Screen(), before);
    ASSERT_EQ(script::Tones().size(), 1u);
    EXPECT_EQ(script::Tones()[0].hertz, 600);
    // The Enter was used up by the first message, so this one stays on the screen and its text can
    // be read.
    script::Run([] { guard::Guard([] { throw pc::RunTimeError{pc::DiskFull, true}; }); });
    EXPECT_EQ(script::Text(9, 22, 31), "Kein Platz mehr f\x81r die Liste !");
    EXPECT_EQ(script::Text(10, 20, 36), "Nichts gespeichert, weiter mit Taste");
}

// Every message about the list file says what is wrong with it, and for a
// save that nothing was saved; every text stands inside the window with a
// blank between it and the frame.
TEST_F(ErrorHandler, ListFileTroubleIsToldByItsCauseInsideTheFrame) {
    struct Case {
        int16_t number;
        // Selects the second line of the message. It can also decide whether there is a message:
        // TooManyFiles is skipped silently above, but told here when saving.
        bool saving;
        const char* first;
        const char* second;
    } cases[] = {
        {pc::DiskFull, true, "Kein Platz mehr f\x81r die Liste !", "Nichts gespeichert, weiter mit Taste"},
        {pc::ReadOnlyFile, true, "Liste ist schreibgesch\x81tzt !", "Nichts gespeichert, weiter mit Taste"},
        {pc::PermissionDenied, true, "Zugriff auf die Liste verweigert !", "Nichts gespeichert, weiter mit Taste"},
        {pc::PermissionDenied, false, "Zugriff auf die Liste verweigert !", "Weiter mit Taste"},
        {pc::PathFileAccessError, true, "Liste ist keine normale Datei !", "Nichts gespeichert, weiter mit Taste"},
        {pc::PathFileAccessError, false, "Liste ist keine normale Datei !", "Weiter mit Taste"},
        {pc::DiskMediaError, false, "Lesefehler in der Liste !", "Weiter mit Taste"},
        {pc::DiskMediaError, true, "Lesefehler in der Liste !", "Nichts gespeichert, weiter mit Taste"},
        {pc::DiskWriteError, true, "Schreibfehler in der Liste !", "Nichts gespeichert, weiter mit Taste"},
        {pc::DiskNotReady, false, "Datentr\x84ger nicht bereit !", "Weiter mit Taste"},
        {pc::PathNotFound, true, "Verzeichnis nicht gefunden !", "Nichts gespeichert, weiter mit Taste"},
        {pc::FileNotFound, true, "Datei nicht gefunden !", "Nichts gespeichert, weiter mit Taste"},
        {pc::FileInUse, true, "Liste wird gerade gelesen !", "Nichts gespeichert, weiter mit Taste"},
        {pc::FileChanged, true, "Liste wurde inzwischen ge\x84ndert !", "Nichts gespeichert, weiter mit Taste"},
        {pc::TooManyFiles, true, "Schreibfehler in der Liste !", "Nichts gespeichert, weiter mit Taste"},
        {pc::FileLocked, false, "Liste von anderem Programm belegt !", "Weiter mit Taste"},
        {pc::FileLocked, true, "Liste von anderem Programm belegt !", "Nichts gespeichert, weiter mit Taste"},
        {pc::DataBehindEndMark, true, "Liste hat Daten hinter Endemarke !", "Nichts gespeichert, weiter mit Taste"},
        {pc::DirectoryReadOnly, true, "Verzeichnis ist schreibgesch\x81tzt !", "Nichts gespeichert, weiter mit Taste"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // The run of the case before stopped with its message still open, so the host, the screen
        // and the handler are set up anew.
        SetUp();
        script::RunResult result = script::Run([&] {
            guard::Guard([&] { throw pc::RunTimeError{c.number, c.saving}; });
        });
        EXPECT_EQ(result.outcome, script::RunEnd::WaitedForInput);
        std::string first = c.first, second = c.second;
        // Centred between the frame's columns 18 and 57.
        EXPECT_EQ(script::Text(9, int16_t(19 + (38 - first.size()) / 2), int16_t(first.size())), first);
        // The longest second line has 36 characters and starts at 19 + (38 - 36) / 2 = 20, which
        // leaves columns 19 and 56 blank. "Weiter mit Taste" has 16 and starts at 30.
        EXPECT_EQ(script::Text(10, int16_t(19 + (38 - second.size()) / 2), int16_t(second.size())), second);
        // Rows 8 and 11 are the empty lines between the frame and the two texts.
        EXPECT_EQ(script::Text(8, 19, 38), std::string(38, ' '));
        EXPECT_EQ(script::Text(11, 19, 38), std::string(38, ' '));
        for (int16_t row : {9, 10}) {
            EXPECT_EQ(script::CharAt(row, 19), ' ') << row;
            EXPECT_EQ(script::CharAt(row, 56), ' ') << row;
        }
        EXPECT_EQ(script::Text(7, 35, 6), "Fehler");
    }
}

// The printer's texts too keep a blank to the frame.
TEST_F(ErrorHandler, ThePrinterMessageStaysInsideTheFrame) {
    FailingStatement statement{pc::OutOfPaper, 1};
    script::Run([&] { guard::Guard(std::ref(statement)); });
    for (int16_t row : {9, 10}) {
        EXPECT_EQ(script::CharAt(row, 19), ' ');
        EXPECT_EQ(script::CharAt(row, 56), ' ');
    }
}

TEST_F(ErrorHandler, MissingFileIsToldThenTheScreenIsClearedAndTheProgramEnds) {
    script::Key(key::Enter);
    // The saving flag is left out here; with it, the table above expects the line that nothing was
    // saved.
    script::RunResult result = script::Run([] { guard::Guard([] { throw pc::RunTimeError{pc::FileNotFound}; }); });
    EXPECT_EQ(result.outcome, script::RunEnd::Exited);
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(script::Tones().size(), 1u);
    EXPECT_EQ(script::Tones()[0].hertz, 600);
    // The pattern from SetUp must be gone from the whole screen, so the end of the program differs
    // from the other outcomes, which bring it back.
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            ASSERT_EQ(script::CharAt(row, col), ' ');
            ASSERT_EQ(script::AttrAt(row, col), 0x07);
        }
}

}  // namespace
