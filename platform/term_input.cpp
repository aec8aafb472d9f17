#include "platform/term_input.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/pc.h"

// The decoder's whole state is the unfinished sequence in `pending` (plus the
// held mouse buttons): each byte either completes, extends or breaks it, so
// any split of the stream decodes exactly as the unsplit stream does.
// Pending forms:
//   C2..F4 …         a UTF-8 character waiting for its continuation bytes
//   ESC              a lone Esc, or the start of Alt+key or a sequence
//   ESC C2..F4 …     Alt+character given in UTF-8
//   ESC [ …, ESC O … CSI and SS3 sequences (parameters, then a final byte)
//   ESC [ [          linux console F1..F5, one letter follows
//   ESC [ M …        X10/normal mouse report, three raw bytes follow
//   ESC ] (P _ ^ X)  a string (OSC, DCS, APC, PM, SOS) or Alt with that key;
//                    then kInString inside its text, which is not kept, and
//                    an ESC after that where ESC \ may end it
// With altPrefix a second Esc came first: ESC ESC is Alt+Esc, and ESC ESC
// before a sequence is Alt with its key (rxvt, the linux console).
// Inside a paste (pasting) the pending bytes are an unfinished character
// or an escape sequence that may be the paste's end marker.
//
// Esc followed by a key within the Esc timeout is Alt with that key, as
// terminals send it. It becomes the key's Alt code where the PC has one,
// otherwise nothing: an Esc that the user did not press as a key of its
// own would close a form.

namespace term {
namespace {

using Events = std::vector<InputEvent>;

constexpr char kEsc = '\x1b';
// A sequence longer than this is garbage: its bytes are no longer kept, and
// the marker (never a parameter byte) makes it drop out at its final byte.
constexpr size_t kMaxSequence = 32;
constexpr char kOverflow = '\x7f';
constexpr char kInString = '\x7f';
constexpr int kEscTimeoutMs = 25;
constexpr int kSequenceTimeoutMs = 250;
// Terminals send a paste in one go; a pause this long means its end
// marker was lost, and the keys typed after it must act again.
constexpr int kPasteTimeoutMs = 1000;

// ---- Keys named by escape sequences ------------------------------------------

// The PC codes of one key: plain, with Shift, Ctrl, Alt.
struct Codes {
    uint16_t plain, shift, ctrl, alt;
};

constexpr Codes FKey(int n) {  // F1..F10
    return {uint16_t((0x3B + n - 1) << 8), uint16_t((0x54 + n - 1) << 8), uint16_t((0x5E + n - 1) << 8),
            uint16_t((0x68 + n - 1) << 8)};
}

// rxvt's Shift+F3 .. Shift+F10 (its Shift+F1 and F2 are F11 and F12).
constexpr Codes ShiftFKey(int n) {
    const Codes f = FKey(n);
    return {f.shift, f.shift, f.ctrl, f.alt};
}

constexpr Codes kUp{0x4800, 0x4800, 0x8D00, 0x9800};
constexpr Codes kDown{0x5000, 0x5000, 0x9100, 0xA000};
constexpr Codes kRight{0x4D00, 0x4D00, 0x7400, 0x9D00};
constexpr Codes kLeft{0x4B00, 0x4B00, 0x7300, 0x9B00};
constexpr Codes kHome{0x4700, 0x4700, 0x7700, 0x9700};
constexpr Codes kEnd{0x4F00, 0x4F00, 0x7500, 0x9F00};
constexpr Codes kIns{0x5200, 0x5200, 0x9200, 0xA200};
constexpr Codes kDel{0x5300, 0x5300, 0x9300, 0xA300};
constexpr Codes kPgUp{0x4900, 0x4900, 0x8400, 0x9900};
constexpr Codes kPgDn{0x5100, 0x5100, 0x7600, 0xA100};
constexpr Codes kF11{0x8500, 0x8700, 0x8900, 0x8B00};
constexpr Codes kF12{0x8600, 0x8800, 0x8A00, 0x8C00};
constexpr Codes kCenter{0x4C00, 0x4C00, 0x8F00, 0};  // keypad 5 without Num Lock
constexpr Codes kEnterKey{key::Enter, key::Enter, 0x1C0A, 0x1C00};
constexpr Codes kKeypadEnter{key::Enter, key::Enter, 0x1C0A, 0xA600};
constexpr Codes kTabKey{key::Tab, key::ShiftTab, 0x9400, 0xA500};
constexpr Codes kShiftTabKey{key::ShiftTab, key::ShiftTab, 0x9400, 0xA500};
constexpr Codes kEscKey{key::Esc, key::Esc, key::Esc, 0x0100};
constexpr Codes kBackspaceKey{key::Backspace, key::Backspace, 0x0E7F, 0x0E00};

constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;  // xterm modifier bits (parameter - 1)

// Every sequence the decoder knows. intro: "[" CSI, "O" SS3, "[[" linux
// console. number: first parameter of a '~' sequence (0 for letter finals,
// which take "1;m" or a lone "m" for modifiers). typed: keypad keys in
// application mode type their character; their codes hold only what Ctrl
// and Alt give (0: Ctrl types the character, Alt gives nothing). mods:
// modifiers the sequence itself stands for (rxvt).
struct SequenceKey {
    const char* intro;
    char final;
    int number;
    Codes codes;
    char typed = 0;
    int mods = 0;
};

const SequenceKey kSequences[] = {
    // cursor keys: xterm/VTE/tmux (CSI, SS3 in application mode), linux, rxvt
    {"[", 'A', 0, kUp},
    {"[", 'B', 0, kDown},
    {"[", 'C', 0, kRight},
    {"[", 'D', 0, kLeft},
    {"O", 'A', 0, kUp},
    {"O", 'B', 0, kDown},
    {"O", 'C', 0, kRight},
    {"O", 'D', 0, kLeft},
    {"[", 'H', 0, kHome},
    {"[", 'F', 0, kEnd},
    {"O", 'H', 0, kHome},
    {"O", 'F', 0, kEnd},
    {"[", 'a', 0, kUp, 0, kShift},
    {"[", 'b', 0, kDown, 0, kShift},  // rxvt Shift+arrows
    {"[", 'c', 0, kRight, 0, kShift},
    {"[", 'd', 0, kLeft, 0, kShift},
    {"O", 'a', 0, kUp, 0, kCtrl},
    {"O", 'b', 0, kDown, 0, kCtrl},  // rxvt Ctrl+arrows
    {"O", 'c', 0, kRight, 0, kCtrl},
    {"O", 'd', 0, kLeft, 0, kCtrl},
    // editing keys: CSI n ~ (1/7 Home and 4/8 End from screen, linux and rxvt)
    {"[", '~', 1, kHome},
    {"[", '~', 7, kHome},
    {"[", '~', 4, kEnd},
    {"[", '~', 8, kEnd},
    {"[", '~', 2, kIns},
    {"[", '~', 3, kDel},
    {"[", '~', 5, kPgUp},
    {"[", '~', 6, kPgDn},
    {"[", 'Z', 0, kShiftTabKey},
    {"[", 'E', 0, kCenter},
    {"O", 'E', 0, kCenter},
    {"[", 'G', 0, kCenter},
    // function keys
    {"O", 'P', 0, FKey(1)},
    {"O", 'Q', 0, FKey(2)},
    {"O", 'R', 0, FKey(3)},
    {"O", 'S', 0, FKey(4)},
    {"[", 'P', 0, FKey(1)},
    {"[", 'Q', 0, FKey(2)},
    {"[", 'R', 0, FKey(3)},
    {"[", 'S', 0, FKey(4)},
    {"[", '~', 11, FKey(1)},
    {"[", '~', 12, FKey(2)},
    {"[", '~', 13, FKey(3)},
    {"[", '~', 14, FKey(4)},
    {"[", '~', 15, FKey(5)},
    {"[", '~', 17, FKey(6)},
    {"[", '~', 18, FKey(7)},
    {"[", '~', 19, FKey(8)},
    {"[", '~', 20, FKey(9)},
    {"[", '~', 21, FKey(10)},
    {"[", '~', 23, kF11},
    {"[", '~', 24, kF12},
    {"[", '~', 25, ShiftFKey(3)},
    {"[", '~', 26, ShiftFKey(4)},
    {"[", '~', 28, ShiftFKey(5)},
    {"[", '~', 29, ShiftFKey(6)},
    {"[", '~', 31, ShiftFKey(7)},
    {"[", '~', 32, ShiftFKey(8)},
    {"[", '~', 33, ShiftFKey(9)},
    {"[", '~', 34, ShiftFKey(10)},
    {"[[", 'A', 0, FKey(1)},
    {"[[", 'B', 0, FKey(2)},
    {"[[", 'C', 0, FKey(3)},
    {"[[", 'D', 0, FKey(4)},
    {"[[", 'E', 0, FKey(5)},
    // keypad in application mode
    {"O", 'M', 0, kKeypadEnter},
    {"O", 'X', 0, {}, '='},
    {"O", 'j', 0, {0, 0, 0x9600, 0x3700}, '*'},
    {"O", 'k', 0, {0, 0, 0x9000, 0x4E00}, '+'},
    {"O", 'l', 0, {}, ','},
    {"O", 'm', 0, {0, 0, 0x8E00, 0x4A00}, '-'},
    {"O", 'n', 0, {}, '.'},
    {"O", 'o', 0, {0, 0, 0x9500, 0xA400}, '/'},
    {"O", 'p', 0, {}, '0'},
    {"O", 'q', 0, {}, '1'},
    {"O", 'r', 0, {}, '2'},
    {"O", 's', 0, {}, '3'},
    {"O", 't', 0, {}, '4'},
    {"O", 'u', 0, {}, '5'},
    {"O", 'v', 0, {}, '6'},
    {"O", 'w', 0, {}, '7'},
    {"O", 'x', 0, {}, '8'},
    {"O", 'y', 0, {}, '9'},
};

// ---- Emitting ------------------------------------------------------------------

// Code 0: the PC has no code for this key, and nothing is delivered.
void EmitKey(Events& out, uint16_t code, bool alt = false) {
    if (code == 0) return;
    InputEvent e;
    e.kind = InputEvent::Kind::Key;
    e.key = code;
    e.alt = alt;
    out.push_back(e);
}

void EmitChar(Events& out, uint8_t ch) { EmitKey(out, key::KeyForChar(ch)); }

// ESC followed by a character: Alt with its key.
void EmitAlt(Events& out, uint8_t ch) { EmitKey(out, key::AltKey(ch), true); }

// The strongest modifier wins: the PC has no codes for combinations.
void EmitCodes(Events& out, const Codes& codes, int mods) {
    if (mods & (kAlt | kMeta)) {
        EmitKey(out, codes.alt, true);
    } else if (mods & kCtrl) {
        EmitKey(out, codes.ctrl);
    } else if (mods & kShift) {
        EmitKey(out, codes.shift);
    } else {
        EmitKey(out, codes.plain);
    }
}

// ESC followed by a control byte: Alt with Backspace, Tab or Enter, or
// Ctrl+Alt+letter, which the PC gives as Alt+letter.
uint16_t AltOfControl(uint8_t b) {
    switch (b) {
        case 0x08:
        case 0x7F: return kBackspaceKey.alt;
        case 0x09: return kTabKey.alt;
        case 0x0D: return kEnterKey.alt;
        case 0x1C: return key::AltKey('\\');
        case 0x1D: return key::AltKey(']');
        case 0x1E: return key::AltKey('6');  // Ctrl+^ is Ctrl+6
        case 0x1F: return key::AltKey('-');  // Ctrl+_ is Ctrl+-
        default: return b >= 0x01 && b <= 0x1A ? key::AltKey(uint8_t('a' + b - 1)) : 0;
    }
}

// Ctrl with a typed character, as the PC gives it; 0 where it gives nothing.
uint16_t CtrlOfChar(uint8_t ch) {
    if (uint16_t code = key::CtrlKey(char(ch))) return code;
    switch (ch) {
        case ' ': return key::AltSpace;  // Ctrl+Space keeps the blank
        case '[': return 0x1A1B;
        case ']': return 0x1B1D;
        case '\\': return 0x2B1C;
        case '2':
        case '@': return 0x0300;
        case '6':
        case '^': return 0x071E;
        case '-':
        case '_': return 0x0C1F;
        default: return 0;
    }
}

// A key given by its Unicode code point and modifiers (xterm's
// modifyOtherKeys, CSI u).
void EmitCodePoint(Events& out, int codePoint, int mods) {
    switch (codePoint) {
        case 0x0D: EmitCodes(out, kEnterKey, mods); return;
        case 0x09: EmitCodes(out, kTabKey, mods); return;
        case 0x1B: EmitCodes(out, kEscKey, mods); return;
        case 0x08:
        case 0x7F: EmitCodes(out, kBackspaceKey, mods); return;
        default: break;
    }
    int ch = cp437::FromUnicode(char32_t(codePoint));
    if (ch < 0 || ch == 0x7F) return;
    if (mods & (kAlt | kMeta)) {
        EmitAlt(out, uint8_t(ch));
    } else if (mods & kCtrl) {
        EmitKey(out, CtrlOfChar(uint8_t(ch)));
    } else if ((mods & kShift) && ch >= 'a' && ch <= 'z') {
        EmitChar(out, uint8_t(ch - 'a' + 'A'));
    } else {
        EmitChar(out, uint8_t(ch));
    }
}

void EmitControl(Events& out, uint8_t b) {
    switch (b) {
        case 0x00: EmitKey(out, 0x0300); return;  // Ctrl+@
        case 0x08:
        case 0x7F: EmitKey(out, key::Backspace); return;
        case 0x09: EmitKey(out, key::Tab); return;
        case 0x0A:  // tmux's keypad Enter; Ctrl+J has no use of its own
        case 0x0D: EmitKey(out, key::Enter); return;
        case 0x1A: out.push_back(InputEvent{InputEvent::Kind::Suspend}); return;
        case 0x1C: EmitKey(out, 0x2B1C); return;                         // Ctrl+backslash
        case 0x1D: EmitKey(out, 0x1B1D); return;                         // Ctrl+]
        case 0x1E: EmitKey(out, 0x071E); return;                         // Ctrl+^
        case 0x1F: EmitKey(out, 0x0C1F); return;                         // Ctrl+_
        default: EmitKey(out, key::CtrlKey(char('a' + b - 1))); return;  // 0x01..0x19
    }
}

// ---- Mouse -------------------------------------------------------------------------

int16_t ButtonBit(int button) {  // terminal button number (low two bits) to driver bit
    switch (button) {
        case 0: return pc::kLeftButton;
        case 1: return pc::kMiddleButton;
        case 2: return pc::kRightButton;
        default: return 0;
    }
}

// Applies one report; the held set is rebuilt from it so a lost release
// cannot leave a button stuck.
void MouseReport(InputDecoder& d, Events& out, int code, bool release, int x, int y) {
    if (code & (64 | 128)) return;  // wheel and extra buttons: the PC mouse has none
    int16_t bit = ButtonBit(code & 3);
    const int16_t before = d.heldButtons;
    if (code & 32) {
        d.heldButtons = bit;  // motion tells exactly which button is down
    } else if (release) {
        d.heldButtons = bit ? int16_t(d.heldButtons & ~bit) : int16_t(0);
    } else {
        d.heldButtons = int16_t(d.heldButtons | bit);
    }
    InputEvent e;
    e.kind = InputEvent::Kind::Mouse;
    e.row = y - 1;
    e.col = x - 1;
    const bool shown = e.row >= 0 && e.row < d.shownRows && e.col >= 0 && e.col < d.shownColumns;
    if (!shown) d.ignoredButtons = int16_t(d.ignoredButtons | (d.heldButtons & ~before));
    d.ignoredButtons = int16_t(d.ignoredButtons & d.heldButtons);
    e.buttons = int16_t(d.heldButtons & ~d.ignoredButtons);
    out.push_back(e);
}

// ---- Complete sequences ----------------------------------------------------------

constexpr int kMaxParams = 4;

// Parses "n;n;…" (digits and semicolons only; empty parameters are 0).
// Returns the number of parameters, or -1 when the text is not of that form.
int ParseParams(std::string_view text, int (&params)[kMaxParams]) {
    int count = 0;
    params[0] = 0;
    if (text.empty()) return 0;
    count = 1;
    for (char c : text) {
        if (c == ';') {
            if (count == kMaxParams) return -1;
            params[count++] = 0;
        } else if (c >= '0' && c <= '9') {
            int& p = params[count - 1];
            p = std::min(p * 10 + (c - '0'), kParameterCap);
        } else {
            return -1;
        }
    }
    return count;
}

void EmitSequenceKey(Events& out, const SequenceKey& k, int mods) {
    mods |= k.mods;
    if (!k.typed) {
        EmitCodes(out, k.codes, mods);
    } else if (mods & (kAlt | kMeta)) {
        EmitKey(out, k.codes.alt, true);
    } else if ((mods & kCtrl) && k.codes.ctrl) {
        EmitKey(out, k.codes.ctrl);
    } else {
        EmitChar(out, uint8_t(k.typed));
    }
}

void StartPaste(InputDecoder& d) {
    d.pasting = true;
    d.pasteBlank = false;
    d.pasteLength = 0;
}

// ESC [ > type ; version ; ... c: the terminal answers the host's query.
void DeviceAttributesReply(std::string_view text, Events& out) {
    const std::optional<std::vector<int>> parameters = ParseAttributeParameters(text);
    if (!parameters) return;  // not a reply of that form: dropped
    InputEvent e;
    e.kind = InputEvent::Kind::DeviceAttributes;
    e.attributes.answered = true;
    e.attributes.parameters = *parameters;
    out.push_back(e);
}

// pending holds ESC, the introducer, the parameters and the final byte.
void CompleteSequence(InputDecoder& d, Events& out) {
    const std::string& p = d.pending;
    bool console = p[1] == '[' && p[2] == '[';
    std::string_view intro = console ? "[[" : std::string_view(p.data() + 1, 1);
    std::string_view body(p.data() + 1 + intro.size(), p.size() - 2 - intro.size());
    char final = p.back();
    int params[kMaxParams];

    if (intro == "[" && !body.empty() && body[0] == '<') {  // SGR mouse
        if ((final == 'M' || final == 'm') && ParseParams(body.substr(1), params) == 3)
            MouseReport(d, out, params[0], final == 'm', params[1], params[2]);
        return;
    }
    if (intro == "[" && final == 'c' && !body.empty() && body[0] == '>') {
        DeviceAttributesReply(body.substr(1), out);
        return;
    }
    int count = ParseParams(body, params);
    if (count < 0) return;  // private or intermediate bytes: nothing we know
    const int prefixMods = d.altPrefix ? kAlt : 0;
    auto modsOf = [](int param) { return param >= 2 ? param - 1 : 0; };

    if (intro == "[" && final == '~' && count == 1 && params[0] == 200) {
        StartPaste(d);
        return;
    }
    if (intro == "[" && final == 'u' && count >= 1) {  // CSI code ; m u
        EmitCodePoint(out, params[0], modsOf(count >= 2 ? params[1] : 1) | prefixMods);
        return;
    }
    if (intro == "[" && final == '~' && count == 3 && params[0] == 27) {  // CSI 27 ; m ; code ~
        EmitCodePoint(out, params[2], modsOf(params[1]) | prefixMods);
        return;
    }

    int number = 0, modParam = 1, mods = prefixMods;
    if (intro == "[" && (final == '~' || final == '$' || final == '^' || final == '@')) {
        if (final == '$') mods = kShift;  // rxvt
        if (final == '^') mods = kCtrl;
        if (final == '@') mods = kCtrl | kShift;
        final = '~';
        number = params[0];
        if (count >= 2) modParam = params[1];
    } else if (count >= 2) {
        modParam = params[1];  // CSI 1 ; m X
    } else if (count == 1) {
        modParam = params[0];  // legacy CSI m X / SS3 m X
    }
    mods |= modsOf(modParam);

    for (const SequenceKey& k : kSequences) {
        if (k.final == final && k.number == number && intro == k.intro) {
            EmitSequenceKey(out, k, mods);
            return;
        }
    }
    // unknown (focus reports, paste markers, replies): dropped
}

void CompleteX10(InputDecoder& d, Events& out) {
    const std::string& p = d.pending;  // ESC [ M Cb Cx Cy
    int code = uint8_t(p[3]) - 32;
    int x = uint8_t(p[4]) - 32, y = uint8_t(p[5]) - 32;
    bool release = (code & 3) == 3 && !(code & 32);
    MouseReport(d, out, code, release, x, y);
}

// ---- The byte machine ------------------------------------------------------------

// Replies of the terminal to a query, sometimes one a program before this
// one asked: their text must not be typed. The introducer alone is Alt with
// its key (Alt+], Alt+Shift+P ...); the string's text comes right with it.
bool IsStringIntro(uint8_t b) { return b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X'; }

bool IsUtf8Lead(uint8_t b) { return b >= 0xC2 && b <= 0xF4; }
bool IsContinuation(uint8_t b) { return b >= 0x80 && b <= 0xBF; }
size_t Utf8Length(uint8_t lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2; }

// The character a complete UTF-8 sequence stands for; -1 when invalid or
// code page 437 lacks it.
int DecodeUtf8(std::string_view bytes) {
    std::string ch = cp437::FromUtf8(bytes);
    return ch.size() == 1 ? uint8_t(ch[0]) : -1;
}

void Clear(InputDecoder& d) {
    d.pending.clear();
    d.altPrefix = false;
}

void EndPaste(InputDecoder& d) {
    d.pasting = false;
    d.pasteBlank = false;
    d.pasteLength = 0;
    Clear(d);
}

// Takes the pending bytes as they stand: what a timeout or a byte that
// cannot continue them means. A lone Esc is the Esc key, ESC ESC Alt+Esc,
// ESC [ and ESC O alone Alt+[ and Alt+O; an unfinished sequence or
// character is dropped.
void Flush(InputDecoder& d, Events& out) {
    const std::string& p = d.pending;
    if (p.size() == 1 && p[0] == kEsc) {
        EmitKey(out, d.altPrefix ? kEscKey.alt : key::Esc, d.altPrefix);
    } else if (p.size() == 2 && p[0] == kEsc && !d.altPrefix && uint8_t(p[1]) < 0x80) {
        EmitAlt(out, uint8_t(p[1]));
    }
    Clear(d);
}

// After a sequence or character the pending bytes are empty, so the byte
// after a CR always comes here.
void Ground(InputDecoder& d, uint8_t b, Events& out) {
    const bool afterReturn = std::exchange(d.afterReturn, false);
    if (b == uint8_t(kEsc) || IsUtf8Lead(b)) {
        d.pending.assign(1, char(b));
    } else if (b >= 0x20 && b < 0x7F) {
        EmitChar(out, b);
    } else if (b == '\n' && afterReturn) {
        // the line feed of a terminal that sends CR LF for Enter
    } else if (b < 0x20 || b == 0x7F) {
        d.afterReturn = b == '\r';
        EmitControl(out, b);
    }
    // stray continuation bytes and impossible leads: dropped
}

// Offers b to the pending sequence. False when b cannot continue it: the
// sequence has then been taken as it stands and b starts afresh.
bool Continue(InputDecoder& d, uint8_t b, Events& out) {
    std::string& p = d.pending;
    const bool esc = p[0] == kEsc;

    if (!esc || (p.size() >= 2 && uint8_t(p[1]) >= 0x80)) {  // UTF-8, maybe after ESC
        if (!IsContinuation(b)) {
            Flush(d, out);
            return false;
        }
        p += char(b);
        size_t start = esc ? 1 : 0;
        if (p.size() - start < Utf8Length(uint8_t(p[start]))) return true;
        int ch = DecodeUtf8(std::string_view(p).substr(start));
        if (ch >= 0) {
            if (esc) {
                EmitAlt(out, uint8_t(ch));
            } else {
                EmitChar(out, uint8_t(ch));
            }
        }
        Clear(d);
        return true;
    }

    if (p.size() == 1) {  // ESC
        if (b == '[' || b == 'O') {
            p += char(b);
            return true;
        }
        if (d.altPrefix) {  // ESC ESC without a sequence
            EmitKey(out, kEscKey.alt, true);
            Clear(d);
            return false;
        }
        if (b == uint8_t(kEsc)) {
            d.altPrefix = true;
        } else if (IsStringIntro(b)) {
            p += char(b);
        } else if (IsUtf8Lead(b)) {
            p += char(b);
        } else {
            if (b >= 0x20 && b < 0x7F) {
                EmitAlt(out, b);
            } else if (b < 0x80) {
                EmitKey(out, AltOfControl(b), true);
            }
            Clear(d);  // an impossible byte after ESC drops both
        }
        return true;
    }

    if (p.size() >= 3 && p[1] == '[' && p[2] == 'M') {  // X10 mouse: any three bytes
        p += char(b);
        if (p.size() == 6) {
            CompleteX10(d, out);
            Clear(d);
        }
        return true;
    }

    if (IsStringIntro(uint8_t(p[1]))) {  // up to BEL or ST (ESC \), dropped
        if (p.size() == 4) {             // after an ESC in the string
            if (b == '\\') {
                Clear(d);
                return true;
            }
            p.assign(1, kEsc);  // a sequence broke the string off
            return Continue(d, b, out);
        }
        if (b == 0x07) {
            Clear(d);
            return true;
        }
        if (p.size() == 2) p += kInString;
        if (b == uint8_t(kEsc)) p += kEsc;
        return true;
    }

    const bool csi = p[1] == '[';
    const bool console = csi && p.size() >= 3 && p[2] == '[';
    if (csi && p.size() == 2 && (b == 'M' || b == '[')) {
        p += char(b);
        return true;
    }
    bool rxvtFinal = csi && !console && b == '$' && p.size() > 2 && p[2] >= '0' && p[2] <= ';';
    if ((b >= 0x40 && b <= 0x7E) || rxvtFinal) {
        p += char(b);
        CompleteSequence(d, out);
        Clear(d);
        return true;
    }
    if (b >= 0x20 && b <= 0x3F && !console) {
        if (p.size() < kMaxSequence) {
            p += char(b);
        } else {
            p.back() = kOverflow;
        }
        return true;
    }
    Flush(d, out);
    return false;
}

// ---- Bracketed paste ----------------------------------------------------------------

void PasteChar(InputDecoder& d, Events& out, uint8_t ch) {
    if (d.pasteBlank && d.pasteLength < InputDecoder::kPasteLimit) {
        EmitChar(out, ' ');
        ++d.pasteLength;
    }
    d.pasteBlank = false;
    if (d.pasteLength >= InputDecoder::kPasteLimit) return;
    EmitChar(out, ch);
    ++d.pasteLength;
}

void PasteByte(InputDecoder& d, uint8_t b, Events& out) {
    std::string& p = d.pending;
    if (!p.empty() && p[0] == kEsc) {
        if (p.size() == 1 ? b == '[' : (b >= 0x20 && b <= 0x3F)) {
            if (p.size() < kMaxSequence) {
                p += char(b);
            } else {
                p.back() = kOverflow;
            }
            return;
        }
        const bool final = p.size() >= 2 && b >= 0x40 && b <= 0x7E;
        const bool end = final && b == '~' && p == "\x1b[201";
        p.clear();
        if (end) {
            EndPaste(d);
            return;
        }
        if (final) return;  // an escape sequence in the text: dropped
        // ESC without a sequence, or a sequence broken off: dropped, b is text
    } else if (!p.empty()) {  // UTF-8
        if (IsContinuation(b)) {
            p += char(b);
            if (p.size() < Utf8Length(uint8_t(p[0]))) return;
            int ch = DecodeUtf8(p);
            p.clear();
            if (ch >= 0) PasteChar(d, out, uint8_t(ch));
            return;
        }
        p.clear();  // broken off: dropped
    }
    if (b == uint8_t(kEsc) || IsUtf8Lead(b)) {
        p.assign(1, char(b));
    } else if (b == '\r' || b == '\n' || b == '\t') {
        if (d.pasteLength > 0) d.pasteBlank = true;
    } else if (b >= 0x20 && b < 0x7F) {
        PasteChar(d, out, b);
    }
    // other control bytes and stray bytes: dropped
}

}  // namespace

void InputDecoder::Feed(std::string_view bytes, std::vector<InputEvent>& out) {
    for (char c : bytes) {
        uint8_t b = uint8_t(c);
        if (pasting) {
            PasteByte(*this, b, out);
        } else if (pending.empty() || !Continue(*this, b, out)) {
            Ground(*this, b, out);
        }
    }
}

int InputDecoder::PendingTimeoutMs() const {
    if (pasting) return kPasteTimeoutMs;
    if (afterReturn) return kEscTimeoutMs;
    if (pending.empty()) return -1;
    const bool lone = pending.size() == 1 && pending[0] == kEsc;
    const bool introducer = pending.size() == 2 && pending[0] == kEsc && IsStringIntro(uint8_t(pending[1]));
    return lone || introducer ? kEscTimeoutMs : kSequenceTimeoutMs;
}

void InputDecoder::Expire(std::vector<InputEvent>& out) {
    afterReturn = false;
    if (pasting) {
        EndPaste(*this);
    } else {
        Flush(*this, out);
    }
}

}  // namespace term
