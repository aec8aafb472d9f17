// A seeded random run over every screen of addrman on the script host:
// keys, clicks, drags, held buttons, double clicks and stray releases,
// quick series and fast drags handed over in one piece,
// aimed at the zones on the screen (scroll bars, title lines, close boxes,
// buttons) as often as at any cell. Thousands of events, in rounds that
// each start the program afresh and end by pressing Esc until it is back
// in its main menu (or has ended through "Ende", with code 0).
//
// Invariants: no crash, no spin (the script host fails a run that polls
// without ever letting the host block), every round gets back to the main
// menu, and every address of the list file is still there unless the
// change form was on the screen before the file changed: the list file only
// ever grows by appended addresses (while the entry form was shown) or has
// one address rewritten in place (after the change form was shown).
//
// KORVENTA_MONKEY_SEED and KORVENTA_MONKEY_EVENTS override the seed and the
// number of events; a failure names the seed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/script_host.h"
#include "shell/addrman.h"
#include "tests/reliability/reliability.h"
#include "tests/support/temp_dir.h"
#include "tui/input.h"
#include "tui/windows.h"

namespace {

using namespace reliability;

constexpr uint32_t kDefaultSeed = 20261222;
constexpr long kDefaultEvents = 6000;
constexpr int kEventsPerRound = 200;
// Esc, with an Enter now and then for the name prompt: enough for ten
// entry forms stacked by quick clicks on OK (an Enter may open one more).
constexpr int kRecoveryKeys = 48;

long EnvNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

// The list file as records of seven lines each; a rest that is no whole record stays as it is.
std::vector<std::string> Records(const std::string& bytes) {
    std::vector<std::string> records;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = start;
        for (int line = 0; line < 7 && end != std::string::npos; ++line) {
            end = bytes.find("\r\n", end);
            if (end != std::string::npos) end += 2;
        }
        if (end == std::string::npos) end = bytes.size();
        records.push_back(bytes.substr(start, end - start));
        start = end;
    }
    return records;
}

// The screen's characters, row after row, each row ended by a line break.
std::string ScreenText() {
    std::string text(size_t(pc::kRows * (pc::kColumns + 1)), '\n');
    for (int row = 0; row < pc::kRows; ++row)
        for (int col = 0; col < pc::kColumns; ++col)
            text[size_t(row * (pc::kColumns + 1) + col)] = char(pc::CellChar(pc::ReadCell(row, col)));
    return text;
}

bool Shows(const std::string& screen, const char* cp437) { return screen.find(cp437) != std::string::npos; }

// The list view's "┤line:column├" on its frame.
bool ListViewShown(const std::string& screen) {
    for (size_t at = screen.find('\xB4'); at != std::string::npos; at = screen.find('\xB4', at + 1))
        if (at + 1 < screen.size() && screen[at + 1] >= '1' && screen[at + 1] <= '9') return true;
    return false;
}

// The forms by their title, or by their fields while a drag's outline
// covers the title: only the entry form has an Undo button.
bool EntryFormShown(const std::string& screen) {
    return Shows(screen, " Adressen aufnehmen ") || (Shows(screen, "Telefon Nr.") && Shows(screen, " Undo "));
}
bool ChangeFormShown(const std::string& screen) {
    return Shows(screen, "Adresse Editieren") || (Shows(screen, "Telefon Nr.") && !Shows(screen, " Undo "));
}

bool AtMainMenu() {
    const tui::WindowEntry* top = tui::TopWindow();
    return tui::WindowCount() == 1 && top && script::Text(top->row, 1, 80).find("Hauptmen\x81") != std::string::npos;
}

struct RoundOver {};

class Monkey {
public:
    explicit Monkey(uint32_t seed) : random(seed) {}

    std::mt19937 random;
    long eventsLeft = 0;  // in the whole run
    long eventsSent = 0;
    int roundLeft = 0;
    int recoveryKeys = 0;
    int row = 13, col = 41;  // where the pointer is
    bool buttonDown = false;
    size_t printed = 0;  // bytes, over all rounds

    std::vector<std::string> originals, records;
    std::vector<bool> rewritten;  // originals that a change form rewrote
    bool entryFormSeen = false, changeFormSeen = false;
    std::string problem;

    // Screens reached, for the report.
    struct Screen {
        const char* name;
        std::function<bool(const std::string& screen)> shown;
        long presents = 0;
    };
    std::vector<Screen> screens = {
        {"main menu", [](const std::string&) { return AtMainMenu(); }},
        {"help submenu", [](const std::string& s) { return tui::WindowCount() == 2 && Shows(s, "Zum Programm"); }},
        {"entry form", EntryFormShown},
        {"name prompt", [](const std::string& s) { return Shows(s, "Adresse ver\x84ndern"); }},
        {"change form", ChangeFormShown},
        {"list view", ListViewShown},
        {"search", [](const std::string& s) { return Shows(s, "Adresse suchen"); }},
        {"search result",
         [](const std::string& s) { return Shows(s, "Weiter mit Taste...") && !Shows(s, "Allgemeines"); }},
        {"print prompt", [](const std::string& s) { return Shows(s, "Wenn Drucker bereit"); }},
        {"help page", [](const std::string& s) { return Shows(s, "Hilfe zum") || Shows(s, "Allgemeines"); }},
    };

    int Pick(int n) { return int(random() % uint32_t(n)); }
    bool Chance(int percent) { return Pick(100) < percent; }

    void Count(int n = 1) {
        eventsSent += n;
        eventsLeft -= n;
        roundLeft -= n;
    }

    // ---- the file ----

    void CheckFile() {
        std::vector<std::string> now = Records(ListFile());
        if (now == records) return;
        size_t changed = 0;
        for (size_t i = 0; i < std::min(now.size(), records.size()); ++i)
            if (now[i] != records[i]) {
                ++changed;
                if (i < rewritten.size()) rewritten[i] = true;
            }
        if (now.size() < records.size())
            Fail("addresses went missing: " + std::to_string(records.size()) + " before, " +
                 std::to_string(now.size()) + " now");
        else if (changed > 1 || (changed == 1 && !changeFormSeen))
            Fail(std::to_string(changed) + " addresses changed without the change form");
        else if (now.size() > records.size() && !entryFormSeen)
            Fail("addresses appended without the entry form");
        records = now;
        entryFormSeen = changeFormSeen = false;
    }

    void Fail(const std::string& what) {
        if (problem.empty())
            problem = what + "\n" + std::to_string(tui::WindowCount()) + " windows open; last polls:\n" +
                      pc::RecentPolls() + "screen:\n" + script::Screen();
    }

    // ---- events ----

    void Release(int r, int c) {
        script::MouseRelease(r, c);
        buttonDown = false;
    }

    void MoveTo(int r, int c) {
        row = r;
        col = c;
        script::MouseMove(r, c);
    }

    // A cell of a zone on the screen, or of the top window's title line, or any cell.
    std::pair<int, int> Target() {
        const int zones = tui::MouseZoneCount();
        const tui::WindowEntry* top = tui::TopWindow();
        const int choice = Pick(10);
        if (choice < 6 && zones > 0) {
            const tui::MouseZone* z = tui::ZoneAt(int16_t(1 + Pick(zones)));
            if (z && z->height > 0 && z->width > 0) return {z->row + Pick(z->height), z->col + Pick(z->width)};
        }
        if (choice < 8 && top && top->width > 0) return {top->row, top->col + Pick(top->width)};
        return {1 + Pick(25), 1 + Pick(80)};
    }

    void RandomKey() {
        static const uint16_t keys[] = {
            key::Esc,      key::Enter,     key::Enter,     key::Tab,      key::ShiftTab, key::Up,
            key::Down,     key::Down,      key::Left,      key::Right,    key::Home,     key::End,
            key::PgUp,     key::PgDn,      key::CtrlPgUp,  key::CtrlPgDn, key::CtrlHome, key::CtrlEnd,
            key::CtrlLeft, key::CtrlRight, key::Backspace, key::Del,      key::Ins,      key::F1,
            key::F10,      key::CtrlY,     0xE048,         0xE050,        0xE00D,        0x0415,
        };
        static const std::string typed = "aeinsdhzAENSDHZ019 .,-;\"\x84\x94\x81\xE1\x8E";
        switch (Pick(4)) {
            case 0:
            case 1: script::Key(keys[Pick(int(std::size(keys)))]); break;
            case 2: script::Type(std::string(1, typed[size_t(Pick(int(typed.size())))])); break;
            default:
                if (Chance(20))
                    script::Key(key::AltSpace, true);
                else
                    script::AltKey("anseduhzo"[Pick(9)]);
        }
        Count();
    }

    void RandomAction() {
        // In the main menu, mostly on to one of its functions ("Ende" now and then).
        if (AtMainMenu() && Chance(60)) {
            const int item = Chance(4) ? 6 : Pick(6);
            for (int i = 0; i < item; ++i) script::Key(key::Down);
            script::Key(key::Enter);
            Count(item + 1);
            return;
        }
        const int choice = Pick(100);
        if (choice < 40) return RandomKey();
        auto [r, c] = Target();
        if (choice < 60) {  // a click
            script::WaitTicks(Pick(9));
            MoveTo(r, c);
            script::Click(r, c);
            Count(3);
        } else if (choice < 72) {  // a drag, along a few cells
            MoveTo(r, c);
            script::MousePress(r, c);
            const int steps = 1 + Pick(4);
            for (int step = 0; step < steps; ++step) {
                if (Chance(50)) script::WaitTicks(Pick(6));
                MoveTo(std::clamp(r + Pick(11) - 5, 1, 25), std::clamp(c + Pick(21) - 10, 1, 80));
            }
            Release(row, col);
            Count(steps + 3);
        } else if (choice < 80) {  // held: auto-repeat, or a press left down for a while
            MoveTo(r, c);
            script::MousePress(r, c);
            script::WaitTicks(1 + Pick(30));
            buttonDown = !Chance(80);
            if (!buttonDown) script::MouseRelease(r, c);
            Count(buttonDown ? 2 : 3);
        } else if (choice < 86) {  // a double click
            MoveTo(r, c);
            script::Click(r, c);
            script::WaitTicks(Pick(3));
            script::Click(r, c);
            Count(5);
        } else if (choice < 91) {  // a stray release, or the right button
            if (Chance(50)) {
                Release(r, c);
                Count();
            } else {
                script::MousePress(r, c, pc::kRightButton);
                Release(r, c);
                Count(2);
            }
        } else if (choice < 94) {  // input a terminal hands over in one piece: quick clicks, a fast drag
            const bool drag = Chance(50);
            const int steps = 1 + Pick(4);
            // Named copies: clang 14 cannot capture structured bindings.
            script::Together([&, r = r, c = c] {
                MoveTo(r, c);
                for (int step = 0; step < steps; ++step) {
                    if (!drag) {
                        script::Click(r, c);
                        continue;
                    }
                    if (step == 0) script::MousePress(r, c);
                    MoveTo(std::clamp(r + Pick(11) - 5, 1, 25), std::clamp(c + Pick(21) - 10, 1, 80));
                }
                if (drag) Release(row, col);
            });
            Count(1 + 2 * steps);
        } else if (choice < 97) {
            MoveTo(r, c);
            Count();
        } else {
            script::WaitTicks(Pick(40));
            Count();
        }
    }

    // Before every wait of the program: the invariants.
    void OnPresent() {
        // A form may have been opened and used on keys typed ahead, before
        // the program waited once: the form on the screen now counts for
        // the change found now, and for the next one.
        const std::string screen = ScreenText();
        const bool entryForm = EntryFormShown(screen), changeForm = ChangeFormShown(screen);
        entryFormSeen |= entryForm;
        changeFormSeen |= changeForm;
        CheckFile();
        entryFormSeen |= entryForm;
        changeFormSeen |= changeForm;
        for (Screen& s : screens)
            if (s.shown(screen)) ++s.presents;
        if (!problem.empty()) throw RoundOver{};
    }

    // The program waits and has no input left: the next input. Random input
    // comes at any wait (in a pause, a repeat delay, a double-click window);
    // the way back to the main menu only when the program waits for input.
    void OnScriptDone(bool forInput) {
        if (roundLeft > 0 && eventsLeft > 0) return RandomAction();
        if (buttonDown) return Release(row, col);
        if (!forInput) return;
        if (recoveryKeys > 0 && AtMainMenu()) throw RoundOver{};
        // The prompts for a name leave on Enter only.
        if (++recoveryKeys > kRecoveryKeys) {
            Fail("Esc does not lead back to the main menu");
            throw RoundOver{};
        }
        script::WaitTicks(8);  // not a repeat of the last key or click
        script::Key(recoveryKeys % 4 == 0 ? key::Enter : key::Esc);
        Count();
    }

    // One program run from start-up; false when an invariant broke.
    bool Round() {
        StartProgram();
        roundLeft = kEventsPerRound;
        recoveryKeys = 0;
        script::OnPresent([this] { OnPresent(); });
        script::OnScriptDone([this](bool forInput) { OnScriptDone(forInput); });
        script::RunResult result{script::RunEnd::Returned, 0};
        try {
            result = script::Run(shell::MainLoop);
        } catch (const RoundOver&) {
        } catch (const script::Spin& spin) {
            Fail(spin.what());
        }
        script::OnPresent(nullptr);
        script::OnScriptDone(nullptr);
        printed += script::Printed().size();
        CheckFile();
        if (result.outcome == script::RunEnd::Exited && result.exitCode != 0)
            Fail("the program ended with code " + std::to_string(result.exitCode));
        if (result.outcome == script::RunEnd::WaitedForInput) Fail("the program waited without being given input");
        return problem.empty();
    }
};

std::string Addresses(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += Record("NAME" + std::to_string(i), i % 3 ? "HANS" : "ANNA");
    return bytes;
}

TEST(Monkey, RandomInputOverEveryScreenKeepsTheProgramAnsweringAndTheAddressesSafe) {
    testing_support::TempDir dir;
    const uint32_t seed = uint32_t(EnvNumber("KORVENTA_MONKEY_SEED", kDefaultSeed));
    const long events = EnvNumber("KORVENTA_MONKEY_EVENTS", kDefaultEvents);
    SCOPED_TRACE("monkey seed " + std::to_string(seed) + " (KORVENTA_MONKEY_SEED=" + std::to_string(seed) +
                 " repeats this run)");
    WriteList(Addresses(30));

    Monkey monkey(seed);
    monkey.eventsLeft = events;
    monkey.originals = monkey.records = Records(ListFile());
    monkey.rewritten.assign(monkey.originals.size(), false);
    int rounds = 0;
    while (monkey.eventsLeft > 0) {
        ++rounds;
        if (!monkey.Round()) break;
    }
    ASSERT_TRUE(monkey.problem.empty()) << "round " << rounds << ", event " << monkey.eventsSent << ": "
                                        << monkey.problem;

    const std::vector<std::string> final = Records(ListFile());
    ASSERT_GE(final.size(), monkey.originals.size());
    int kept = 0;
    for (size_t i = 0; i < monkey.originals.size(); ++i) {
        if (final[i] == monkey.originals[i])
            ++kept;
        else
            EXPECT_TRUE(monkey.rewritten[i]) << "address " << i << " changed unseen";
    }
    std::string reached;
    for (const Monkey::Screen& s : monkey.screens) {
        EXPECT_GT(s.presents, 0) << s.name << " never reached";
        reached += std::string(reached.empty() ? "" : ", ") + s.name + " " + std::to_string(s.presents);
    }
    std::printf("monkey: seed %u, %ld events in %d rounds; %d of %zu addresses unchanged, %zu added; %zu "
                "bytes printed\nscreens (waits): %s\n",
                seed, monkey.eventsSent, rounds, kept, monkey.originals.size(), final.size() - monkey.originals.size(),
                monkey.printed, reached.c_str());
}

}  // namespace
