// The terminal input decoder: keys, Alt combinations, UTF-8, mouse reports,
// timeouts, and that any split of the byte stream decodes the same.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/term_input.h"

namespace {

using term::InputDecoder;
using term::InputEvent;

// Events as short text, so a failing table row shows what came out.
std::string Describe(const std::vector<InputEvent>& events) {
    std::string text;
    char item[48];
    for (const InputEvent& e : events) {
        switch (e.kind) {
            case InputEvent::Kind::Key: std::snprintf(item, sizeof item, "%04X%s ", e.key, e.alt ? "+alt" : ""); break;
            case InputEvent::Kind::Mouse:
                std::snprintf(item, sizeof item, "mouse(%d,%d,%d) ", e.row, e.col, e.buttons);
                break;
            case InputEvent::Kind::Suspend: std::snprintf(item, sizeof item, "suspend "); break;
            case InputEvent::Kind::DeviceAttributes:
                std::snprintf(item, sizeof item, "da2(%d,%d) ", e.attributes.Parameter(0), e.attributes.Parameter(1));
                break;
        }
        text += item;
    }
    if (!text.empty()) text.pop_back();
    return text;
}

std::string Feed(InputDecoder& decoder, std::string_view bytes) {
    std::vector<InputEvent> events;
    decoder.Feed(bytes, events);
    return Describe(events);
}

// The bytes, then silence long enough for every timeout.
std::string DecodeAll(InputDecoder& decoder, std::string_view bytes) {
    std::vector<InputEvent> events;
    decoder.Feed(bytes, events);
    decoder.Expire(events);
    return Describe(events);
}

std::string DecodeAll(std::string_view bytes) {
    InputDecoder decoder;
    return DecodeAll(decoder, bytes);
}

struct Case {
    std::string bytes;
    const char* events;
};

TEST(TermInput, KeySequencesOfTheCommonTerminals) {
    const Case cases[] = {
        // cursor and editing keys
        {"\x1b[A", "4800"},
        {"\x1b[B", "5000"},
        {"\x1b[C", "4D00"},
        {"\x1b[D", "4B00"},
        {"\x1bOA", "4800"},
        {"\x1bOB", "5000"},
        {"\x1bOC", "4D00"},
        {"\x1bOD", "4B00"},
        {"\x1b[H", "4700"},
        {"\x1bOH", "4700"},
        {"\x1b[1~", "4700"},
        {"\x1b[7~", "4700"},
        {"\x1b[F", "4F00"},
        {"\x1bOF", "4F00"},
        {"\x1b[4~", "4F00"},
        {"\x1b[8~", "4F00"},
        {"\x1b[2~", "5200"},
        {"\x1b[3~", "5300"},
        {"\x1b[5~", "4900"},
        {"\x1b[6~", "5100"},
        {"\x1b[Z", "0F00"},
        // function keys: SS3, CSI n ~, linux console
        {"\x1bOP", "3B00"},
        {"\x1bOQ", "3C00"},
        {"\x1bOR", "3D00"},
        {"\x1bOS", "3E00"},
        {"\x1b[11~", "3B00"},
        {"\x1b[14~", "3E00"},
        {"\x1b[15~", "3F00"},
        {"\x1b[17~", "4000"},
        {"\x1b[18~", "4100"},
        {"\x1b[19~", "4200"},
        {"\x1b[20~", "4300"},
        {"\x1b[21~", "4400"},
        {"\x1b[23~", "8500"},
        {"\x1b[24~", "8600"},
        {"\x1b[[A", "3B00"},
        {"\x1b[[D", "3E00"},
        {"\x1b[[E", "3F00"},
        // Ctrl, Alt and Shift by the modifier parameter
        {"\x1b[1;5D", "7300"},
        {"\x1b[1;5C", "7400"},
        {"\x1b[1;5A", "8D00"},
        {"\x1b[1;5B", "9100"},
        {"\x1b[1;5H", "7700"},
        {"\x1b[1;5F", "7500"},
        {"\x1b[5;5~", "8400"},
        {"\x1b[6;5~", "7600"},
        {"\x1b[2;5~", "9200"},
        {"\x1b[3;5~", "9300"},
        {"\x1b[1;3A", "9800+alt"},
        {"\x1b[1;3B", "A000+alt"},
        {"\x1b[1;3D", "9B00+alt"},
        {"\x1b[1;3C", "9D00+alt"},
        {"\x1b[1;3H", "9700+alt"},
        {"\x1b[1;3F", "9F00+alt"},
        {"\x1b[5;3~", "9900+alt"},
        {"\x1b[6;3~", "A100+alt"},
        {"\x1b[2;3~", "A200+alt"},
        {"\x1b[3;3~", "A300+alt"},
        {"\x1b[1;2A", "4800"},
        {"\x1b[1;2F", "4F00"},
        {"\x1b[3;2~", "5300"},
        {"\x1b[1;7A", "9800+alt"},  // Ctrl+Alt: Alt wins
        {"\x1b[1;2P", "5400"},
        {"\x1bO2P", "5400"},
        {"\x1b[21;2~", "5D00"},
        {"\x1b[1;5P", "5E00"},
        {"\x1b[15;5~", "6200"},
        {"\x1b[21;5~", "6700"},
        {"\x1b[1;3S", "6B00+alt"},
        {"\x1b[21;3~", "7100+alt"},
        {"\x1b[23;2~", "8700"},
        {"\x1b[23;5~", "8900"},
        {"\x1b[23;3~", "8B00+alt"},
        {"\x1b[24;2~", "8800"},
        {"\x1b[24;5~", "8A00"},
        {"\x1b[24;3~", "8C00+alt"},
        // rxvt
        {"\x1b[2^", "9200"},
        {"\x1b[3$", "5300"},
        {"\x1bOd", "7300"},
        {"\x1b[a", "4800"},
        {"\x1b[25~", "5600"},
        {"\x1b[26~", "5700"},
        {"\x1b[28~", "5800"},
        {"\x1b[34~", "5D00"},  // Shift+F3..F10
        {"\x1b[28^", "6200"},
        {"\x1b\x1b[29~", "6D00+alt"},
        // application keypad
        {"\x1bOM", "1C0D"},
        {"\x1bOk", "1B2B"},
        {"\x1bOp", "0B30"},
        // control bytes
        {"\r", "1C0D"},
        {"\t", "0F09"},
        {"\x7f", "0E08"},
        {"\x08", "0E08"},
        {"\x1a", "suspend"},
        {std::string(1, '\0'), "0300"},
        {"\n", "1C0D"},
        {"\x03", "2E03"},
        {"\x19", "2C19"},
        {"\x01", "1E01"},
        {"\x1c", "2B1C"},
        {"\x1d", "1B1D"},
        {"\x1e", "071E"},
        {"\x1f", "0C1F"},
        // typed characters
        {"a", "1E61"},
        {"Z", "155A"},
        {"\xC3\xA4", "2884"},
        {"\xC3\x9F", "0CE1"},
        {"\xC2\xA7", "0415"},
        {"\xC3\xA9", "0082"},
        {"\xE2\x94\x80", "00C4"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeAll(c.bytes), c.events) << testing::PrintToString(c.bytes);
}

// Enter is CR, CR LF (telnet, some serial terminals) or LF (tmux's keypad
// Enter): one key each time, however the bytes are split.
TEST(TermInput, EnterIsOneKeyWhateverLineEndTheTerminalSends) {
    const Case cases[] = {
        {"\r", "1C0D"},
        {"\n", "1C0D"},
        {"\r\n", "1C0D"},
        {"\r\r\n", "1C0D 1C0D"},
        {"\r\n\r\n", "1C0D 1C0D"},
        {"\r\n\n", "1C0D 1C0D"},
        {"\n\r", "1C0D 1C0D"},
        {"\ra\n", "1C0D 1E61 1C0D"},
        {"\r\x1b[A\n", "1C0D 4800 1C0D"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeAll(c.bytes), c.events) << testing::PrintToString(c.bytes);
        InputDecoder decoder;
        std::vector<InputEvent> events;
        for (char byte : c.bytes) decoder.Feed(std::string_view(&byte, 1), events);
        decoder.Expire(events);
        EXPECT_EQ(Describe(events), c.events) << "byte by byte: " << testing::PrintToString(c.bytes);
    }
    // A line feed long after the CR is an Enter of its own.
    InputDecoder decoder;
    EXPECT_EQ(Feed(decoder, "\r"), "1C0D");
    EXPECT_EQ(decoder.PendingTimeoutMs(), 25);
    std::vector<InputEvent> events;
    decoder.Expire(events);
    EXPECT_EQ(Describe(events), "");
    EXPECT_EQ(decoder.PendingTimeoutMs(), -1);
    EXPECT_EQ(Feed(decoder, "\n"), "1C0D");
}

TEST(TermInput, EscPrefixIsAltOrAnEscOfItsOwn) {
    const Case cases[] = {
        {"\x1bq", "1000+alt"},
        {"\x1bY", "1500+alt"},
        {"\x1bz", "2C00+alt"},
        {"\x1bo", "1800+alt"},
        {"\0331", "7800+alt"},
        {"\0330", "8100+alt"},
        {"\x1b-", "8200+alt"},
        {"\x1b\xC3\x9F", "8200+alt"},
        {"\x1b=", "8300+alt"},
        {"\x1b ", "3920+alt"},
        // keys without a character of their own
        {"\x1b\x7f", "0E00+alt"},
        {"\x1b\x08", "0E00+alt"},
        {"\x1b\r", "1C00+alt"},
        {"\x1b\t", "A500+alt"},
        {"\x1b\x1b", "0100+alt"},
        // Ctrl+Alt+letter is Alt+letter
        {"\x1b\x01", "1E00+alt"},
        {"\x1b\x1a", "2C00+alt"},
        {"\x1b\n", "2400+alt"},
        {"\x1b\x1c", "2B00+alt"},
        {"\x1b\x1f", "8200+alt"},
        {std::string("\x1b\0", 2), ""},
        // punctuation: the US key where it has one, the German key otherwise
        {"\x1b,", "3300+alt"},
        {"\x1b.", "3400+alt"},
        {"\x1b/", "3500+alt"},
        {"\x1b;", "2700+alt"},
        {"\x1b'", "2800+alt"},
        {"\x1b`", "2900+alt"},
        {"\x1b\\", "2B00+alt"},
        {"\x1b]", "1B00+alt"},
        {"\x1b#", "2B00+alt"},
        {"\x1b<", "5600+alt"},
        {"\x1b+", "1B00+alt"},
        {"\x1b!", "7800+alt"},
        {"\x1b\xC3\xA4", "2800+alt"},
        {"\x1b\xC3\xB6", "2700+alt"},
        {"\x1b\xC3\xBC", "1A00+alt"},
        {"\x1b\xC3\x84", "2800+alt"},
        // no Alt code: nothing, and never an Esc that would close a form
        {"\x1b@", ""},
        {"\x1b~", ""},
        {"\x1b\xC3\xA9", ""},
        {"\x1b\xE2\x82\254a", "1E61"},
        {"\x1b\303a", "1E61"},
        {"\x1b\200a", "1E61"},
        // an Esc before a sequence is Alt with its key (rxvt, linux console)
        {"\x1b\x1b[A", "9800+alt"},
        {"\x1b\x1bOP", "6800+alt"},
        {"\x1b\x1b[3~", "A300+alt"},
        {"\x1b\x1b[Z", "A500+alt"},
        {"\x1b\x1bOk", "4E00+alt"},
        {"\x1b\x1b[[A", "6800+alt"},
        {"\x1b\x1b\x1b", "0100+alt 011B"},
        {"\x1b\033a", "0100+alt 1E61"},
        // timed out
        {"\x1b[", "1A00+alt"},
        {"\x1bO", "1800+alt"},
        {"\x1b\x1b[", ""},
        {"\x1b[1;", ""},
        {"\x1b[1\r", "1C0D"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeAll(c.bytes), c.events) << testing::PrintToString(c.bytes);
}

// Whatever follows an Esc within its timeout, the Esc never comes out as
// the Esc key: only an Esc that stands alone is one.
TEST(TermInput, NoByteAfterAnEscLeavesAStrayEsc) {
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            if (second == 0x1B) continue;  // a trailing Esc stands alone
            const std::string bytes = {'\x1b', char(first), char(second)};
            const std::string events = DecodeAll(bytes);
            ASSERT_EQ(events.find("011B"), std::string::npos) << testing::PrintToString(bytes) << ": " << events;
        }
    }
}

TEST(TermInput, ModifiedKeysOfModifyOtherKeysAndCsiU) {
    const Case cases[] = {
        // xterm's modifyOtherKeys: CSI 27 ; modifiers ; code ~
        {"\x1b[27;3;13~", "1C00+alt"},
        {"\x1b[27;5;13~", "1C0A"},
        {"\x1b[27;2;13~", "1C0D"},
        {"\x1b[27;3;9~", "A500+alt"},
        {"\x1b[27;5;9~", "9400"},
        {"\x1b[27;2;9~", "0F00"},
        {"\x1b[27;3;27~", "0100+alt"},
        {"\x1b[27;3;127~", "0E00+alt"},
        {"\x1b[27;5;127~", "0E7F"},
        {"\x1b[27;3;97~", "1E00+alt"},
        {"\x1b[27;7;97~", "1E00+alt"},
        {"\x1b[27;5;97~", "1E01"},
        {"\x1b[27;2;97~", "1E41"},
        {"\x1b[27;3;228~", "2800+alt"},
        {"\x1b[27;3;44~", "3300+alt"},
        {"\x1b[27;5;44~", ""},
        {"\x1b[27;5;91~", "1A1B"},
        {"\x1b[27;3;8364~", ""},
        // CSI code ; modifiers u
        {"\x1b[13;3u", "1C00+alt"},
        {"\x1b[97;3u", "1E00+alt"},
        {"\x1b[97u", "1E61"},
        {"\x1b[27u", "011B"},
        {"\x1b[246;3u", "2700+alt"},
        {"\x1b[57399u", ""},
        {"\x1b\x1b[97u", "1E00+alt"},
        // keypad keys with Ctrl and Alt (application mode)
        {"\x1bO3k", "4E00+alt"},
        {"\x1bO5k", "9000"},
        {"\x1bO3m", "4A00+alt"},
        {"\x1bO3j", "3700+alt"},
        {"\x1bO3o", "A400+alt"},
        {"\x1bO5j", "9600"},
        {"\x1bO3M", "A600+alt"},
        {"\x1bO5M", "1C0A"},
        {"\x1bO3p", ""},
        {"\x1bO5p", "0B30"},
        {"\x1b[E", "4C00"},
        {"\x1bOE", "4C00"},
        {"\x1b[G", "4C00"},
        {"\x1b[1;5E", "8F00"},
        {"\x1b[1;3E", ""},
        {"\x1b[1;3Z", "A500+alt"},
        {"\x1b[1;5Z", "9400"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeAll(c.bytes), c.events) << testing::PrintToString(c.bytes);
}

// What typing the code page 437 text would deliver.
std::string Typed(std::string_view text) {
    std::vector<InputEvent> events;
    for (char ch : text) events.push_back({InputEvent::Kind::Key, key::KeyForChar(uint8_t(ch))});
    return Describe(events);
}

TEST(TermInput, APasteTypesItsTextAndNeverPressesAKey) {
    const struct {
        std::string bytes;
        std::string events;
    } cases[] = {
        {"\x1b[200~M\xC3\xBCller\nHans\r\n\r\nK\xC3\xB6ln\x1b[201~", Typed("M\x81ller Hans K\x94ln")},
        {"\x1b[200~a\tb\rc\x1b[201~", Typed("a b c")},
        {"\x1b[200~\r\n\nab\r\n\x1b[201~", Typed("ab")},  // no blank at the start or the end
        {"\x1b[200~ a  b \x1b[201~", Typed(" a  b ")},    // blanks of the text stay
        {std::string("\x1b[200~a\x03\x1a\x7f\x08\x00\033b\x1b[201~\r", 21), Typed("ab") + " 1C0D"},
        {"\x1b[200~a\x1b[31mb\x1b[201;2~c\x1b\x1b[201~", Typed("abc")},   // sequences in the text
        {"\x1b[200~\303a\xE2\x82\xAC\xC3\xA4\x1b[201~", Typed("a\x84")},  // invalid or no code page 437
        {"\x1b[200~x\x1b[201~\r\x1b", Typed("x") + " 1C0D 011B"},         // keys act again
        {"\x1b[201~a", "1E61"},                                           // an end without a start
        {"\x1b\x1b[200~a\nb\x1b[201~", Typed("a b")},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeAll(c.bytes), c.events) << testing::PrintToString(c.bytes);
}

TEST(TermInput, APasteWithoutItsEndEndsAtTheTimeoutAndAtTheLimit) {
    InputDecoder decoder;
    EXPECT_EQ(Feed(decoder, "\x1b[200~ab\ncd\r"), Typed("ab cd"));
    EXPECT_EQ(decoder.PendingTimeoutMs(), 1000);
    EXPECT_EQ(Feed(decoder, "\r\x1b"), "");
    std::vector<InputEvent> events;
    decoder.Expire(events);
    EXPECT_EQ(Describe(events), "");
    EXPECT_EQ(decoder.PendingTimeoutMs(), -1);
    EXPECT_EQ(Feed(decoder, "\r"), "1C0D");

    events.clear();
    decoder.Feed("\x1b[200~" + std::string(InputDecoder::kPasteLimit + 100, 'a') + "\x1b[201~\r", events);
    ASSERT_EQ(events.size(), InputDecoder::kPasteLimit + 1);
    EXPECT_EQ(events.back().key, key::Enter);
    EXPECT_FALSE(decoder.pasting);
}

TEST(TermInput, UnknownSequencesAreDropped) {
    const Case cases[] = {
        {"\x1b[I\x1b[Oa", "1E61"},                         // focus in and out
        {"\x1b[?1;2c\x1b[99~\x1b[1;5X\x1bOz", ""},         // reply, unknown numbers and finals
        {"\x1b[" + std::string(40, '1') + "5~x", "2D78"},  // too long: dropped whole
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeAll(c.bytes), c.events) << testing::PrintToString(c.bytes);
}

// The answer to ESC [ > c tells the host a terminal emulator is there; it
// is never typed, whatever comes around it, however it is split.
TEST(TermInput, TheAnswerToTheAttributesQueryIsAnEventOfItsOwn) {
    const Case cases[] = {
        {"\x1b[>84;0;0c", "da2(84,0)"},          // tmux
        {"\x1b[>41;379;0c", "da2(41,379)"},      // xterm
        {"\x1b[>0;136;0ca", "da2(0,136) 1E61"},  // PuTTY, then a key
        {"x\x1b[>1;10;0c\x1b[A\r", "2D78 da2(1,10) 4800 1C0D"},
        {"\x1b[>84;0;0c\x1b[>84;0;0c", "da2(84,0) da2(84,0)"},  // answered twice
        // odd parameters: fewer, more, huge, empty
        {"\x1b[>c", "da2(0,0)"},
        {"\x1b[>65c", "da2(65,0)"},
        {"\x1b[>65;6800;1;2;3;4;5c", "da2(65,6800)"},
        {"\x1b[>99999999999;1c", "da2(100000,1)"},
        {"\x1b[>;;c", "da2(0,0)"},
        {"\x1b\x1b[>1;2c", "da2(1,2)"},
        // not of that form: dropped as before
        {"\x1b[>1:2c", ""},
        {"\x1b[>1;2C", ""},
        {"\x1b[?62;22c", ""},                              // primary attributes
        {"\x1b[>" + std::string(40, '1') + "cq", "1071"},  // too long: dropped whole
        // broken off: the next sequence counts
        {"\x1b[>1;2\x1b[A", "4800"},
        {"\x1b[>1;2\x1b[>84;0;0c", "da2(84,0)"},
        // typed, not answered: as before
        {"\x1b[>", ""},
        {"\x1b>", "5600+alt"},
        {"\x1b[>1;2", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeAll(c.bytes), c.events) << testing::PrintToString(c.bytes);
        for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            InputDecoder decoder;
            std::vector<InputEvent> events;
            decoder.Feed(std::string_view(c.bytes).substr(0, cut), events);
            decoder.Feed(std::string_view(c.bytes).substr(cut), events);
            decoder.Expire(events);
            ASSERT_EQ(Describe(events), c.events) << testing::PrintToString(c.bytes) << " cut at " << cut;
        }
    }
    // Alt+[ typed, then > after the timeout: two keys, as always.
    InputDecoder decoder;
    EXPECT_EQ(Feed(decoder, "\x1b["), "");
    std::vector<InputEvent> events;
    decoder.Expire(events);
    EXPECT_EQ(Describe(events), "1A00+alt");
    EXPECT_EQ(Feed(decoder, ">c"), "563E 2E63");
    // Inside a paste it is text's escape sequence: dropped, the paste goes on.
    EXPECT_EQ(DecodeAll("\x1b[200~a\x1b[>84;0;0cb\x1b[201~"), "1E61 3062");
}

// A terminal's reply to a query (colours, its version, a setting) is a
// string: often meant for a program that ran before, it may come late. Its
// text must never be typed, nor its introducer taken as an Alt key.
TEST(TermInput, StringsOfTheTerminalAreDroppedUpToTheirEnd) {
    const Case cases[] = {
        {"\x1b]11;rgb:1a1a/2b2b/3c3c\007a", "1E61"},     // OSC, ended by BEL
        {"\x1b]10;rgb:ffff/ffff/ffff\x1b\\a", "1E61"},   // OSC, ended by ST
        {"\x1b]2;Gr\xC3\xBC\xC3\x9F\x9C\007a", "1E61"},  // UTF-8 in it, 0x9C no end
        {"\x1bP>|tmux 3.3a\x1b\\a", "1E61"},             // DCS
        {"\x1bP1$r0m\x1b\\\x1b[A", "4800"},
        {"\x1b_Gi=1;OK\x1b\\a", "1E61"},  // APC
        {"\x1b^x\x1b\\a", "1E61"},        // PM
        {"\x1bXsos\x1b\\a", "1E61"},      // SOS
        {"\x1b]\007a", "1E61"},
        {"\x1b]11;rgb:1a\x1b[A", "4800"},  // broken off by a sequence
        {"\x1b]11;rgb:1a\x1b\x1b", "0100+alt"},
        {"\x1b]11;rgb:1a", ""},  // never ended: gone at its timeout
        {"\x1b]11;\x1b", ""},
        // the introducer alone is Alt with its key
        {"\x1b]", "1B00+alt"},
        {"\x1bP", "1900+alt"},
        {"\x1bX", "2D00+alt"},
        {"\x1b\x1b]a", "0100+alt 0A5D 1E61"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeAll(c.bytes), c.events) << testing::PrintToString(c.bytes);

    // A key typed after Alt+Shift+P comes after the Esc timeout: Alt+P, then the key.
    InputDecoder decoder;
    EXPECT_EQ(Feed(decoder, "\x1bP"), "");
    EXPECT_EQ(decoder.PendingTimeoutMs(), 25);
    std::vector<InputEvent> events;
    decoder.Expire(events);
    EXPECT_EQ(Describe(events), "1900+alt");
    EXPECT_EQ(Feed(decoder, "1"), "0231");
    EXPECT_EQ(Feed(decoder, "\x1b]11;rgb:"), "");
    EXPECT_EQ(decoder.PendingTimeoutMs(), 250);
    EXPECT_LE(decoder.pending.size(), 4u);  // the string's text is not kept
}

TEST(TermInput, PendingTimeoutIsShortAfterALoneEscAndLongerInsideASequence) {
    const struct {
        std::string bytes;
        int timeoutMs;
    } cases[] = {
        {"", -1},
        {"a", -1},
        {"\x1b[A", -1},
        {"\x1b", 25},
        {"\x1b\x1b", 25},
        {"\x1b[", 250},
        {"\x1b[1;5", 250},
        {"\x1bO", 250},
        {"\xC3", 250},
        {"\xE2\x94", 250},
        {"\x1b\xC3", 250},
        {"\x1b[<0;1", 250},
        {"\x1b[M ", 250},
        {"\x1b\x1b[", 250},
        {"\x1b[200~", 1000},
        {"\x1b[200~ab", 1000},
        {"\x1b[200~\xC3", 1000},
        {"\x1b[200~\x1b[20", 1000},
    };
    for (const auto& c : cases) {
        InputDecoder decoder;
        Feed(decoder, c.bytes);
        EXPECT_EQ(decoder.PendingTimeoutMs(), c.timeoutMs) << testing::PrintToString(c.bytes);
        std::vector<InputEvent> events;
        decoder.Expire(events);
        EXPECT_EQ(decoder.PendingTimeoutMs(), -1);
    }
}

TEST(TermInput, LoneEscWaitsForTheTimeout) {
    InputDecoder decoder;
    EXPECT_EQ(Feed(decoder, "\x1b"), "");
    std::vector<InputEvent> events;
    decoder.Expire(events);
    EXPECT_EQ(Describe(events), "011B");
    EXPECT_TRUE(decoder.pending.empty());
}

TEST(TermInput, SequencesAndCharactersSplitAcrossFeeds) {
    InputDecoder decoder;
    EXPECT_EQ(Feed(decoder, "\x1b"), "");
    EXPECT_EQ(Feed(decoder, "[A"), "4800");
    EXPECT_EQ(Feed(decoder, "\x1b["), "");
    EXPECT_EQ(Feed(decoder, "1;"), "");
    EXPECT_EQ(Feed(decoder, "5C"), "7400");
    EXPECT_EQ(Feed(decoder, "\xC3"), "");
    EXPECT_EQ(Feed(decoder, "\xA4\xC3"), "2884");
    EXPECT_EQ(Feed(decoder, "\x9C"), "1A9A");
    EXPECT_EQ(Feed(decoder, "\xE2\x95"), "");
    EXPECT_EQ(Feed(decoder, "\x94"), "00C9");
}

TEST(TermInput, InvalidUtf8IsDroppedAndDecodingResyncs) {
    const Case cases[] = {
        {"\200a", "1E61"},
        {"\303a", "1E61"},
        {"\xC0\257b", "3062"},
        {"\xED\xA0\200c", "2E63"},
        {"\xFF\376d", "2064"},
        {"\xE2\x82\xAC", ""},
        {"\xF0\x9F\x98\200e", "1265"},
        {"\xE2\x95", ""},
        {"\xE2\x95\xC3\xA4", "2884"},
        {"\xC3\x1b[A", "4800"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeAll(c.bytes), c.events) << testing::PrintToString(c.bytes);
}

// Mouse reports on one decoder in order: the held buttons follow each report.
void ExpectReports(const std::vector<Case>& steps) {
    InputDecoder decoder;
    for (const Case& step : steps)
        EXPECT_EQ(Feed(decoder, step.bytes), step.events) << testing::PrintToString(step.bytes);
}

TEST(TermInput, SgrMouseReportsRebuildTheHeldButtons) {
    ExpectReports({
        {"\x1b[<0;10;5M", "mouse(4,9,1)"},    // left pressed
        {"\x1b[<32;11;5M", "mouse(4,10,1)"},  // dragged
        {"\x1b[<2;11;5M", "mouse(4,10,3)"},   // right too
        {"\x1b[<0;11;5m", "mouse(4,10,2)"},   // left released
        {"\x1b[<1;1;1M", "mouse(0,0,6)"},     // middle too
        {"\x1b[<2;1;1m", "mouse(0,0,4)"},
        {"\x1b[<34;2;2M", "mouse(1,1,2)"},        // motion tells exactly what is held
        {"\x1b[<35;3;3M", "mouse(2,2,0)"},        // motion, nothing held: a lost release
        {"\x1b[<16;4;4M", "mouse(3,3,1)"},        // Ctrl+click is a click
        {"\x1b[<64;4;4M\x1b[<65;4;4M", ""},       // wheel
        {"\x1b[<3;300;100m", "mouse(99,299,0)"},  // beyond the screen: as it is
        {"\x1b[<0;5M\x1b[<0;1;1x", ""},           // malformed
    });
}

// The pointer cannot leave the 80 x 25 screen: a press beyond it would
// land on the edge cell, on whatever lies there. Such a press is ignored
// until its release; a drag that leaves the screen keeps its button.
TEST(TermInput, APressOutsideTheShownScreenIsNoPress) {
    ExpectReports({
        {"\x1b[<0;81;10M", "mouse(9,80,0)"},      // beyond the last column
        {"\x1b[<32;79;10M", "mouse(9,78,0)"},     // dragged onto the screen: still no press
        {"\x1b[<2;79;10M", "mouse(9,78,2)"},      // the right button, pressed on it, counts
        {"\x1b[<0;79;10m", "mouse(9,78,2)"},      // the left one released
        {"\x1b[<0;79;10M", "mouse(9,78,3)"},      // and pressed again on the screen
        {"\x1b[<32;120;40M", "mouse(39,119,1)"},  // dragged off the screen: still held
        {"\x1b[<0;120;40m", "mouse(39,119,0)"},
        {"\x1b[<0;10;26M", "mouse(25,9,0)"},  // below the last row
        {"\x1b[<0;10;26m", "mouse(25,9,0)"},
        {"\x1b[M \x01\x01", "mouse(-32,-32,0)"},  // X10 beyond what it can encode
        {"\x1b[M#\x01\x01", "mouse(-32,-32,0)"},
    });
    // Nothing is shown (the terminal is too small): no press counts.
    InputDecoder decoder;
    decoder.shownRows = decoder.shownColumns = 0;
    EXPECT_EQ(Feed(decoder, "\x1b[<0;14;20M"), "mouse(19,13,0)");
    decoder.shownRows = pc::kRows;
    decoder.shownColumns = pc::kColumns;
    EXPECT_EQ(Feed(decoder, "\x1b[<0;14;20m\x1b[<0;14;20M"), "mouse(19,13,0) mouse(19,13,1)");
}

TEST(TermInput, X10MouseReports) {
    auto report = [](int code, int x, int y) {
        return std::string("\x1b[M") + char(32 + code) + char(32 + x) + char(32 + y);
    };
    ExpectReports({
        {report(0, 10, 5), "mouse(4,9,1)"},
        {report(32, 12, 5), "mouse(4,11,1)"},  // drag
        {report(2, 12, 5), "mouse(4,11,3)"},
        {report(3, 12, 6), "mouse(5,11,0)"},  // release: all buttons
        {report(1, 1, 1), "mouse(0,0,4)"},
        {report(35, 2, 1), "mouse(0,1,0)"},  // motion without button
        {report(64, 2, 1), ""},              // wheel
        {report(3, 1, 1).substr(0, 4), ""},
        {report(3, 1, 1).substr(4) + "a", "mouse(0,0,0) 1E61"},
    });
}

// A stream of everything the decoder knows, with no lone Esc inside.
std::string MixedStream() {
    return "Hallo \xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\x1b[A\x1b[1;5C\x1bOP\x1b[15;2~\x1b[[E"
           "\x1b[<0;10;5M\x1b[<32;11;6M\x1b[<0;11;6m\x1b[M @%"
           "\x1bq\x1b\xC3\x9F\x1b!\x1b\x1b[B\x03\r\t\x7f\x1a"
           "\x80\xE2\x82\xAC\xF0\x9F\x98\x80\xC3x\x1b[I\x1b[200~p\x1b[201~\xE2\x95\x94"
           "\x1b[200~\r\nM\xC3\xBCller\r\n\x1b[31m\x1b\x1bHans\t\x1b[201~\x1b\x1b[A\x1b\x1b\x1b\x7f\x1b\r"
           "\x1b[27;3;13~\x1b[97;5u\x1bO3k\x1b[>84;0;0c"
           "\x1b[1\r\x1b[" +
           std::string(40, '2') + "~z\x1b";
}

TEST(TermInput, AnySplitDecodesLikeTheWholeStream) {
    const std::string stream = MixedStream();
    const std::string whole = DecodeAll(stream);
    ASSERT_NE(whole.find("mouse(4,9,1)"), std::string::npos);
    ASSERT_NE(whole.find("011B"), std::string::npos);
    ASSERT_NE(whole.find("da2(84,0)"), std::string::npos);

    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        InputDecoder decoder;
        std::vector<InputEvent> events;
        decoder.Feed(std::string_view(stream).substr(0, cut), events);
        decoder.Feed(std::string_view(stream).substr(cut), events);
        decoder.Expire(events);
        ASSERT_EQ(Describe(events), whole) << "cut at " << cut;
    }
    InputDecoder decoder;
    std::vector<InputEvent> events;
    for (char byte : stream) decoder.Feed(std::string_view(&byte, 1), events);
    decoder.Expire(events);
    EXPECT_EQ(Describe(events), whole);
}

TEST(TermInput, RandomBytesNeverBreakTheDecoder) {
    std::mt19937 random(4711);
    // Bytes that start or continue sequences, more often than chance would give them.
    const std::string likely = "\x1b[O<;M~m0123456789\xC3\xE2\x80\xBF";
    InputDecoder decoder;
    std::vector<InputEvent> events;
    for (int round = 0; round < 3000; ++round) {
        std::string buffer(random() % 48, '\0');
        for (char& b : buffer) b = random() % 3 ? likely[random() % likely.size()] : char(random());
        decoder.Feed(buffer, events);
        ASSERT_LE(decoder.pending.size(), 32u);
        if (random() % 4 == 0) {
            decoder.Expire(events);
            ASSERT_EQ(decoder.PendingTimeoutMs(), -1);
        }
        for (const InputEvent& e : events) {
            if (e.kind == InputEvent::Kind::Key) {
                ASSERT_NE(e.key, 0);
            } else if (e.kind == InputEvent::Kind::Mouse) {
                ASSERT_EQ(e.buttons & ~7, 0);
            }
        }
        events.clear();
    }
}

}  // namespace
