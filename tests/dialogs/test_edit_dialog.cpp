// "Editieren": the name prompt, the three-letter match, the change form and
// how a confirmed change is put back into the list file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "browse/search.h"
#include "dialogs/edit_dialog.h"
#include "dialogs/entry_dialog.h"
#include "platform/dos_files.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/script_host.h"
#include "shell/addrman.h"
#include "store/address.h"
#include "tests/support/file_calls.h"
#include "tests/support/files.h"
#include "tests/support/records.h"
#include "tests/support/start_program.h"
#include "tests/support/temp_dir.h"
#include "tui/dialog.h"
#include "tui/menu.h"
#include "tui/windows.h"

namespace {

using testing_support::ListFile;

// When the list file was last written; WriteList sets it far back.
int64_t Written() {
    struct stat st {};
    stat("liste.dat", &st);
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

using testing_support::Record;

class EditDialog : public ::testing::Test {
protected:
    void SetUp() override { testing_support::StartProgram(); }
    void TearDown() override { script::OnPresent(nullptr); }
    static void WriteList(const std::string& bytes) {
        testing_support::WriteList(bytes);
        const timespec longAgo[2] = {{1000, 0}, {1000, 0}};
        utimensat(AT_FDCWD, "liste.dat", longAgo, 0);
    }
    static script::RunResult Run() { return script::Run(dialogs::RunEditDialog); }
    static void Ask(const std::string& name) {
        script::Type(name);
        script::Key(key::Enter);
    }
    // The name field of the change form (screen row 7 from column 21), being edited.
    static std::string ShownName(size_t length) { return script::Text(7, 21, int(length)); }
    testing_support::TempDir dir;
};

const std::string kList = Record("LIND") + Record("LI") + Record("SCHULZ") + Record("SCHNEIDER") +
                          Record("SCH\216FER") + Record("M\x9aLLER") + Record("WEBER");

TEST_F(EditDialog, TheFirstRecordAgreeingInThreeLettersIsShown) {
    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"Sch", "SCHULZ"},       {"schn", "SCHULZ"},  // only three letters count
        {"m\x81l", "M\x9aLLER"}, {"M\x9aL", "M\x9aLLER"},
        {"M\x81l", "M\x9aLLER"}, {"li", "LI "},  // a short name compares as if padded with blanks
        {"xyz", "WEBER"},                        // no match: the last record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SetUp();
        WriteList(kList);
        Ask(c.typed);
        EXPECT_EQ(Run().outcome, script::RunEnd::WaitedForInput);
        EXPECT_EQ(ShownName(std::string(c.shown).size()), c.shown);
        EXPECT_EQ(script::Text(9, 21, 4), "HANS");
    }
}

TEST_F(EditDialog, ThePromptIgnoresEscAndTheCloseBoxAndGoesOnWithTab) {
    WriteList(kList);
    script::Type("web");
    script::Key(key::Esc);
    script::Click(7, 19);  // the close box
    EXPECT_EQ(Run().outcome, script::RunEnd::WaitedForInput);
    EXPECT_EQ(script::Text(7, 32, 17), "Adresse ver\x84ndern");
    EXPECT_EQ(script::Text(11, 26, 6), "Name :");

    SetUp();
    script::Type("web");
    script::Key(key::Esc);
    script::Click(7, 19);
    script::Key(key::Tab);
    Run();
    EXPECT_EQ(tui::DialogDepth(), 1);
    EXPECT_EQ(script::Text(3, 31, 18), "Adresse Editieren ");
    EXPECT_EQ(ShownName(5), "WEBER");
    EXPECT_EQ(script::Text(15, 21, 7), "030 123");
    EXPECT_EQ(script::Text(20, 17, 2), "OK");
}

// The form waits in its first field.
void OpenForm(void (*form)()) { EXPECT_EQ(script::Run(form).outcome, script::RunEnd::WaitedForInput); }

// A form sets only the dialog settings it needs and leaves them in force, so
// one that does not set a colour shows the colour the form before it left;
// "Suchen" says so of its own settings. Each row starts from a fresh program.
TEST_F(EditDialog, AFormTakesTheDialogSettingsItDoesNotSetFromTheFormBefore) {
    const std::function<void()> nothing = [] {};
    const std::function<void()> aufnehmen = [] {
        script::Key(key::Esc);
        script::Run(dialogs::RunEntryDialog);
    };
    const std::function<void()> editieren = [] {
        Ask("web");
        script::Key(key::Esc);
        script::Run(dialogs::RunEditDialog);
    };
    const std::function<void()> suchen = [] {
        Ask("webe");
        script::Type("x");
        script::Run(browse::FindAddress);
    };
    struct Case {
        const char* what;
        const std::function<void()>& before;
        void (*form)();
        int row, col;  // a cell of the form
        uint8_t attr;  // its colours
    } cases[] = {
        // The name prompt's field, being edited, in DlgEditColor.
        {"prompt after nothing", nothing, dialogs::RunEditDialog, 11, 33, 0x1F},
        {"prompt after Aufnehmen", aufnehmen, dialogs::RunEditDialog, 11, 33, 0x4B},
        {"prompt after Editieren", editieren, dialogs::RunEditDialog, 11, 33, 0x4B},
        {"prompt after Suchen", suchen, dialogs::RunEditDialog, 11, 33, 0x4B},
        // The entry form's title in DlgTitleColor.
        {"Aufnehmen after nothing", nothing, dialogs::RunEntryDialog, 3, 32, 0x7E},
        {"Aufnehmen after Editieren", editieren, dialogs::RunEntryDialog, 3, 32, 0x7E},
        {"Aufnehmen after Suchen", suchen, dialogs::RunEntryDialog, 3, 32, 0x70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        WriteList(kList);
        c.before();
        OpenForm(c.form);
        EXPECT_EQ(script::AttrAt(c.row, c.col), c.attr);
    }
}

TEST_F(EditDialog, AFileWithoutRecordsGivesBlankFields) {
    WriteList("");
    Ask("abc");
    Run();
    EXPECT_EQ(ShownName(3), "   ");
    EXPECT_EQ(script::Text(11, 21, 5), std::string(5, ' '));
    script::AltKey('o');
    Run();
    EXPECT_EQ(ListFile(), "");
}

// Around the records the file has what a hand-written file may have.
const std::string kByHand = "  meier, anna ,1,ORT,\"Weg, 2\" ,x\r\n\r\n";
const std::string kTail = "\032after the mark";
const std::string kFile = kByHand + Record("SCHULZ") + Record("M\x9aLLER") + kByHand + kTail;

TEST_F(EditDialog, OkWithChangesReplacesThatRecordAndNothingElse) {
    struct Case {
        const char* what;
        std::function<void()> keys;
        std::string after;
        bool rewritten;
    } cases[] = {
        {"first name changed, OK",
         [] {
             script::Key(key::Tab);
             script::Type("anna-lena");
             script::AltKey('o');
         },
         kByHand + Record("SCHULZ") + Record("M\x9aLLER", "ANNA-LENA") + kByHand + kTail, true},
        {"nothing changed, OK", [] { script::AltKey('o'); }, kFile, false},
        {"only the case changed, OK",
         [] {
             script::Type("m\x81ller");
             script::AltKey('o');
         },
         kFile, false},
        {"changed, then Esc",
         [] {
             script::Key(key::Tab);
             script::Type("anna-lena");
             script::Key(key::Esc);
         },
         kFile, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        WriteList(kFile);
        const int64_t before = Written();
        Ask("m\x81l");
        c.keys();
        EXPECT_EQ(Run().outcome, script::RunEnd::Returned);
        EXPECT_EQ(ListFile(), c.after);
        EXPECT_EQ(Written() != before, c.rewritten);
        EXPECT_EQ(tui::DialogDepth(), 0);
    }
}

// A change is saved only in place of the address the typed name found;
// without one the user learns why nothing was saved.
TEST_F(EditDialog, WithoutAnAddressFoundAChangeIsNotSavedAndTheUserIsTold) {
    const std::string cut = Record("SCHULZ") + "\"M\x9aLLER\"\r\n\"HANS\"\r\n\"123";
    struct Case {
        const char* what;
        std::function<void()> list;
        const char* typed;
        const char* why;
        size_t tones;  // a list that cannot be read was already told of when read
    } cases[] = {
        {"no name matches: the last address is shown", [] { WriteList(kList); }, "xyz", "Name nicht gefunden !", 1},
        {"a file without records", [] { WriteList(""); }, "web", "Liste ist leer !", 1},
        {"a list file that cannot be read", [] { std::filesystem::create_directory("liste.dat"); }, "web",
         "Liste nicht lesbar !", 2},
        {"the address found is cut short", [&] { WriteList(cut); }, "m\x81l", "Adresse in Liste unvollst\x84ndig !", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::filesystem::remove_all("liste.dat");
        c.list();
        const std::string before = ListFile();
        Ask(c.typed);
        if (c.tones > 1) script::Key('x');  // closes the message about reading
        script::Key(key::Tab);
        script::Type("anna");
        script::AltKey('o');
        EXPECT_EQ(Run().outcome, script::RunEnd::WaitedForInput);
        const std::string why = c.why;
        EXPECT_EQ(script::Text(9, 19 + (38 - int(why.size())) / 2, int(why.size())), why);
        EXPECT_EQ(script::Text(10, 20, 36), "Nichts gespeichert, weiter mit Taste");
        EXPECT_EQ(script::Text(7, 35, 6), "Fehler");
        EXPECT_EQ(script::CharAt(7, 18), 0xC9);  // the frame: rows 7 to 12, columns 18 to 57
        EXPECT_EQ(script::CharAt(12, 57), 0xBC);
        EXPECT_EQ(script::AttrAt(9, 20), 0x4B);
        ASSERT_EQ(script::Tones().size(), c.tones);
        EXPECT_EQ(script::Tones().back().hertz, 600);
        EXPECT_EQ(ListFile(), before);

        // A key closes the message: the form is still there with the typing; Esc leaves.
        SetUp();
        std::filesystem::remove_all("liste.dat");
        c.list();
        Ask(c.typed);
        if (c.tones > 1) script::Key('x');  // closes the message about reading
        script::Key(key::Tab);
        script::Type("anna");
        script::AltKey('o');
        script::Key('x');
        EXPECT_EQ(Run().outcome, script::RunEnd::WaitedForInput);
        EXPECT_EQ(tui::DialogDepth(), 1);
        EXPECT_EQ(tui::WindowCount(), 1);
        EXPECT_EQ(script::Text(9, 21, 4), "anna");

        SetUp();
        std::filesystem::remove_all("liste.dat");
        c.list();
        Ask(c.typed);
        if (c.tones > 1) script::Key('x');  // closes the message about reading
        script::Key(key::Tab);
        script::Type("anna");
        script::AltKey('o');
        script::Key('x');
        script::Key(key::Esc);
        EXPECT_EQ(Run().outcome, script::RunEnd::Returned);
        EXPECT_EQ(ListFile(), before);

        // OK without a change tells nothing and leaves.

        SetUp();
        std::filesystem::remove_all("liste.dat");
        c.list();
        Ask(c.typed);
        if (c.tones > 1) script::Key('x');  // closes the message about reading
        script::AltKey('o');
        EXPECT_EQ(Run().outcome, script::RunEnd::Returned);
        EXPECT_EQ(script::Tones().size(), c.tones - 1);
        EXPECT_EQ(ListFile(), before);
    }
    std::filesystem::remove_all("liste.dat");
}

// Values longer than their fields (typed with another program, or imported)
// keep their whole length: the form changes only what the user changed.
TEST_F(EditDialog, LongValuesKeepTheirWholeLength) {
    const std::string name = "WOLFSCHLEGELSTEINHAUSENBERGER";            // 29 letters, field 15
    const std::string town = "HOHENSTEIN-ERNSTTHAL OT ABC";              // 27, field 20
    const std::string street = "KAISER-WILHELM-STRASSE 123 HINTERHAUS";  // 37, field 25
    auto record = [&](const std::string& vorname) {
        return "\"" + name + "\"\r\n\"" + vorname + "\"\r\n\"D-12345\"\r\n\"" + town + "\"\r\n\"" + street +
               "\"\r\n\"+49 30 1234567890\"\r\n\r\n";
    };
    const std::string file = Record("SCHULZ") + record("HANS") + Record("WEBER");
    struct Case {
        const char* what;
        std::function<void()> keys;
        std::string after;
    } cases[] = {
        {"OK without a change", [] { script::AltKey('o'); }, file},
        {"through every field, then OK",
         [] {
             for (int i = 0; i < 6; ++i) script::Key(key::Tab);
             script::Key(key::Enter);
         },
         file},
        {"the first name changed",
         [] {
             script::Key(key::Tab);
             script::Type("otto");
             script::AltKey('o');
         },
         Record("SCHULZ") + record("OTTO") + Record("WEBER")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        WriteList(file);
        const int64_t before = Written();
        Ask("wol");
        c.keys();
        EXPECT_EQ(Run().outcome, script::RunEnd::Returned);
        EXPECT_EQ(ListFile(), c.after);
        EXPECT_EQ(Written() != before, c.after != file);
    }
}

// A field whose value the form shows in another shape (a post code with a
// leading blank is shown moved left) is kept as stored when not changed.
TEST_F(EditDialog, AFieldShownInAnotherShapeIsKeptAsStored) {
    const std::string odd = "\"M\x9aLLER\"\r\n\"HANS\"\r\n\" 123\"\r\n\"BERLIN\"\r\n\"RING 2\"\r\n\"030\"\r\n\r\n";
    WriteList(odd);
    Ask("m\x81l");
    script::Key(key::Tab);
    script::Type("otto");
    script::AltKey('o');
    EXPECT_EQ(Run().outcome, script::RunEnd::Returned);
    EXPECT_EQ(ListFile(), "\"M\x9aLLER\"\r\n\"OTTO\"\r\n\" 123\"\r\n\"BERLIN\"\r\n\"RING 2\"\r\n\"030\"\r\n\r\n");
}

// A record written by hand (lower case, unquoted, a quote inside a value,
// something on its last line) keeps the bytes of every field the user did
// not change; only the changed field takes the stored form.
TEST_F(EditDialog, FieldsNotChangedKeepTheirBytesAsWrittenByHand) {
    const std::string byHand = "\"meier\"\r\n  eva  \r\n12345\r\nk\"oln\r\n\"Ring 2\" ,\"030\"\r\nnotiz\r\n";
    WriteList(Record("SCHULZ") + byHand + Record("WEBER"));
    Ask("mei");
    for (int i = 0; i < 5; ++i) script::Key(key::Tab);
    script::Key(key::End);
    script::Type("9");
    script::AltKey('o');
    EXPECT_EQ(Run().outcome, script::RunEnd::Returned);
    EXPECT_EQ(ListFile(),
              Record("SCHULZ") +
                  "\"meier\"\r\n  eva  \r\n12345\r\nk\"oln\r\n\"Ring 2\" ,\"0309           \"\r\nnotiz\r\n" +
                  Record("WEBER"));
}

// An editor may drop the empty line at the end of a file: the last
// address is still whole, can be changed, and gets its line back.
TEST_F(EditDialog, TheLastAddressWithoutTheLineAfterItCanBeChanged) {
    const std::string last = Record("WEBER");
    for (const std::string& end : {std::string(), std::string("\x1A")}) {
        SCOPED_TRACE(end.size());
        SetUp();
        WriteList(Record("SCHULZ") + last.substr(0, last.size() - 2) + end);
        Ask("web");
        script::Key(key::Tab);
        script::Type("otto");
        script::AltKey('o');
        EXPECT_EQ(Run().outcome, script::RunEnd::Returned);
        EXPECT_EQ(ListFile(), Record("SCHULZ") + Record("WEBER", "OTTO") + end);
    }
}

TEST_F(EditDialog, AFileChangedMeanwhileIsNotOverwritten) {
    WriteList(kFile);
    bool appended = false;
    script::OnPresent([&] {
        if (!appended && script::Text(3, 31, 18) == "Adresse Editieren ") {
            appended = true;  // another program saves an address while the form is open
            store::AppendAddress({"NEU", "", "00000", "", "", ""});
        }
    });
    Ask("sch");
    script::Key(key::Tab);
    script::Type("anna-lena");
    script::AltKey('o');
    EXPECT_EQ(Run().outcome, script::RunEnd::WaitedForInput);
    EXPECT_EQ(script::Text(9, 21, 33), "Liste wurde inzwischen ge\x84ndert !");
    EXPECT_EQ(script::Text(10, 20, 36), "Nichts gespeichert, weiter mit Taste");
    std::string expected = kByHand + Record("SCHULZ") + Record("M\x9aLLER") + kByHand +
                           "\"NEU\"\r\n\"\"\r\n\"00000\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n";
    EXPECT_EQ(ListFile(), expected);
}

TEST_F(EditDialog, AFailedRewriteLeavesTheOldFileWhole) {
    {
        WriteList(kFile);
        testing_support::RecordedFileCalls failing(3, ENOSPC, false, "pwrite");  // the first write into the list
        Ask("sch");
        script::Key(key::Tab);
        script::Type("anna-lena");
        script::AltKey('o');
        EXPECT_EQ(Run().outcome, script::RunEnd::WaitedForInput);
        EXPECT_EQ(script::Text(9, 22, 31), "Kein Platz mehr f\x81r die Liste !");
        EXPECT_EQ(ListFile(), kFile);
    }

    // The user stays in the form with the typing, and OK again saves it.
    {
        SetUp();
        WriteList(kFile);
        testing_support::RecordedFileCalls failing(3, ENOSPC, false, "pwrite");
        Ask("sch");
        script::Key(key::Tab);
        script::Type("anna-lena");
        script::AltKey('o');
        script::Key('x');
        EXPECT_EQ(Run().outcome, script::RunEnd::WaitedForInput);
        EXPECT_EQ(tui::DialogDepth(), 1);
        EXPECT_EQ(script::Text(9, 21, 9), "anna-lena");
        EXPECT_EQ(ListFile(), kFile);
    }
    {
        SetUp();
        WriteList(kFile);
        testing_support::RecordedFileCalls failing(3, ENOSPC, false, "pwrite");
        Ask("sch");
        script::Key(key::Tab);
        script::Type("anna-lena");
        script::AltKey('o');
        script::Key('x');
        script::AltKey('o');
        EXPECT_EQ(Run().outcome, script::RunEnd::Returned);
        EXPECT_EQ(ListFile(), kByHand + Record("SCHULZ", "ANNA-LENA") + Record("M\x9aLLER") + kByHand + kTail);
    }
}

}  // namespace
