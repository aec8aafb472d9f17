#include "tui/menu.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "tui/controls.h"
#include "tui/input.h"
#include "tui/settings.h"
#include "tui/state.h"
#include "tui/text.h"
#include "tui/windows.h"

namespace tui {
namespace {

constexpr int16_t kMaxLevels = 16;
constexpr size_t kMaxItems = 16;
constexpr size_t kMaxLevelChars = 1360;
constexpr size_t kHeaderBytes = 3;  // "dh[" until first use, then mask low, mask high, selection
constexpr uint8_t kLineChar = 0xC4;
constexpr char kNeverHot = 0x1B;  // Esc ends the list before the hot keys are looked at

struct Item {
    std::string text;  // without its ":"
    size_t after;      // position right after the ":" in the caller's string: where a submenu starts
    bool separator;
};

// One level as read from the caller's string.
struct Level {
    size_t brace = 0;
    uint16_t mask = 0;  // bit k-1: item k disabled
    uint8_t selection = 1;
    bool hasTitle = false;
    std::string title;
    std::vector<Item> items;
    int textWidth = 0;  // w: the widest item without "^" and ":"

    int Count() const { return int(items.size()); }
    int Height() const { return Count() + 2; }
    int Width() const { return textWidth + 4; }
    bool Disabled(int item) const { return item >= 1 && item <= 16 && ((mask >> (item - 1)) & 1) != 0; }
};

struct OpenLevel {
    int row = 0, col = 0;  // the box's top-left corner, clipped or dragged
    size_t brace = 0;
};

struct Engine {
    int16_t* words = nullptr;
    int16_t depth = 0;
    std::array<OpenLevel, kMaxLevels + 1> levels{};  // [depth], 1-based
};

Engine engine;

// Reads the level whose "{" is at brace. Nested levels are skipped, their
// header or state bytes included (state bytes may hold any value).
bool Parse(const std::string& menu, size_t brace, Level& level) {
    if (brace + kHeaderBytes >= menu.size() || menu[brace] != '{') return false;
    const uint8_t b1 = uint8_t(menu[brace + 1]), b2 = uint8_t(menu[brace + 2]), b3 = uint8_t(menu[brace + 3]);
    level = Level{};
    level.brace = brace;
    if (b3 == '[') {
        if (b1 != 'd' || b2 != 'h') return false;
        level.mask = 0;
        level.selection = 1;
    } else {
        level.mask = uint16_t(b1 | b2 << 8);
        level.selection = b3;
    }

    std::string own;
    std::vector<size_t> origin;  // where each character of own stands in menu
    int nesting = 0;
    for (size_t i = brace + 1 + kHeaderBytes; i < menu.size() && own.size() + 1 + kHeaderBytes < kMaxLevelChars; ++i) {
        const char ch = menu[i];
        if (ch == '{') {
            ++nesting;
            i += kHeaderBytes;
            continue;
        }
        if (ch == '}') {
            if (nesting == 0) break;
            --nesting;
            continue;
        }
        if (nesting) continue;
        own.push_back(ch);
        origin.push_back(i);
    }

    size_t start = 0;
    if (size_t close = own.find(']'); close != std::string::npos) {
        level.hasTitle = true;
        level.title = own.substr(0, close);
        start = close + 1;
    }
    size_t longest = 0;
    for (size_t i = start; i < own.size(); ++i) {
        if (own[i] != ':') continue;
        if (level.items.size() == kMaxItems) return false;
        std::string text = own.substr(start, i - start);
        longest = std::max(longest, text.size() + 1);
        const bool separator = !text.empty() && text[0] == '-';
        level.items.push_back({std::move(text), origin[i] + 1, separator});
        start = i + 1;
    }
    if (level.items.empty()) return false;
    level.textWidth = std::max(int(longest) - 2, 0);
    return true;
}

void WriteState(std::string& menu, const Level& level) {
    menu[level.brace + 1] = char(level.mask & 0xFF);
    menu[level.brace + 2] = char(level.mask >> 8);
    menu[level.brace + 3] = char(level.selection);
}

// A new box for the level; depth grows by one.
bool OpenBox(const Level& level, int row, int col) {
    if (engine.depth >= kMaxLevels) return false;
    const int extra = MenuShadow == 2 ? 2 : MenuShadow == 4 ? 1 : 0;
    if (row + level.Height() - 1 > MenuMaxRow) row = MenuMaxRow - level.Height() + 1;
    if (col + level.Width() - 1 + extra > MenuMaxCol) col = MenuMaxCol - level.Width() + 1 - extra;
    row = std::max(row, 1);
    col = std::max(col, 1);
    if (!OpenWindow(row, col, level.Height(), level.Width(), MenuFrameColor, MenuFrameStyle, MenuShadow)) return false;
    AddCloseBox();
    engine.depth++;
    engine.levels[size_t(engine.depth)] = {row, col, level.brace};
    return true;
}

// Interior, title and items; returns the hot-key list for the pick list.
std::string DrawLevel(const Level& level, const OpenLevel& at) {
    const int n = level.Count(), w = level.textWidth;
    FillAttr(at.row + 1, at.col + 1, n, w + 2, MenuTextColor);
    if (level.hasTitle) SetWindowTitle(MenuTitlePos, level.title, MenuTitleColor);
    std::string hotkeys;
    for (int k = 1; k <= n; ++k) {
        const Item& item = level.items[size_t(k - 1)];
        const int row = at.row + k;
        if (item.separator) {
            FillRect(row, at.col + 1, 1, w + 2, kLineChar, MenuFrameColor);
            hotkeys.push_back(kNeverHot);
            continue;
        }
        const bool off = level.Disabled(k);
        const uint8_t hot = PrintHotText(row, at.col + 2, item.text, off ? MenuDisabledColor : MenuTextColor,
                                         off ? MenuDisabledColor : MenuHotColor)
                                .hot;
        hotkeys.push_back(char(cp437::LowerPickKey(hot)));
    }
    return hotkeys;
}

// Shows the level in its open box and runs the bar until the level is
// finished; the item under the bar then.
int16_t RunLevel(Level& level, OpenLevel& at) {
    const std::string hotkeys = DrawLevel(level, at);
    const int n = level.Count(), w = level.textWidth;
    SavedCellsPtr items = SaveRect(at.row + 1, at.col + 2, n, w);
    for (bool again = false;; again = true) {
        if (again) RestoreRect(at.row + 1, at.col + 2, items.get());
        const int16_t item = RunPickList(at.row + 1, at.col + 2, n, w, 1, level.selection, MenuBarColor, hotkeys, 1);
        if (item < 1) return item;
        level.selection = uint8_t(item);
        const uint16_t ending = LastKey();
        if (ending == key::Enter) {
            if (level.Disabled(item)) continue;
            return item;
        }
        if (ending == 0) {
            // Only a box that moved goes on; a click on the title line in
            // place finishes the menu on the item under the bar.
            int16_t row = at.row, col = at.col;
            if (DragWindow(row, col)) {
                at.row = row;
                at.col = col;
                continue;
            }
        }
        return item;
    }
}

}  // namespace

void ResetMenuState() { engine = Engine{}; }

void MenuSetResultArea(int16_t* words) { engine.words = words; }

int16_t MenuRun(int16_t row, int16_t col, std::string& menu) {
    Level level;
    if (engine.depth == 0) {
        if (!Parse(menu, 0, level) || !OpenBox(level, row, col)) return 0;
    } else if (!Parse(menu, engine.levels[size_t(engine.depth)].brace, level)) {
        return 0;
    }
    for (;;) {
        OpenLevel& at = engine.levels[size_t(engine.depth)];
        const int16_t item = RunLevel(level, at);
        if (engine.words) engine.words[engine.depth] = item;
        WriteState(menu, level);

        const uint16_t ending = LastKey();
        if ((ending & 0xFF) == 0) return item;
        if (ending == key::Esc) {
            CloseWindow();
            engine.depth--;
            if (engine.depth == 0) return item;
            if (!Parse(menu, engine.levels[size_t(engine.depth)].brace, level)) return 0;
            continue;
        }
        if (ending == key::Enter && item >= 1 && item <= level.Count()) {
            const size_t sub = level.items[size_t(item - 1)].after;
            if (sub < menu.size() && menu[sub] == '{') {
                Level next;
                const int subRow = at.row + item + 1;
                const int subCol = at.col + (MenuSubRight ? level.Width() : 2);
                if (!Parse(menu, sub, next) || !OpenBox(next, subRow, subCol)) return 0;
                level = std::move(next);
                continue;
            }
        }
        return item;
    }
}

void MenuClose(int16_t levels) {
    int16_t count = levels < 0 ? engine.depth : std::min(levels, engine.depth);
    for (; count > 0; --count) {
        CloseWindow();
        engine.depth--;
    }
}

}  // namespace tui
