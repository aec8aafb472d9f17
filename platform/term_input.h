// Terminal input decoder: bytes from the terminal become PC key codes and
// mouse reports. Pure: no I/O, no clock; the caller tells it when a timeout
// has passed, so tests can feed any byte stream split at any point.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"
#include "platform/term_facts.h"

namespace term {

struct InputEvent {
    // DeviceAttributes: the terminal's answer to ESC [ > c (secondary
    // device attributes, ESC [ > type ; version ; ... c); no key.
    enum class Kind : uint8_t { Key, Mouse, Suspend, DeviceAttributes };
    Kind kind = Kind::Key;
    uint16_t key = 0;               // Key: PC key code
    bool alt = false;               // Key: Alt was held
    int row = 0, col = 0;           // Mouse: pointer cell, 0-based
    int16_t buttons = 0;            // Mouse: buttons held after this report (pc::kLeftButton ...)
    DeviceAttributes attributes{};  // DeviceAttributes: the answer
};

struct InputDecoder {
    // Decodes bytes; every complete event is appended to out.
    void Feed(std::string_view bytes, std::vector<InputEvent>& out);
    // How long to wait for more bytes before Expire: a short time after a
    // lone Esc or a CR, longer inside an escape sequence or a UTF-8
    // character, longest inside a paste; -1 when nothing is pending.
    int PendingTimeoutMs() const;
    // The timeout passed without more bytes: the pending bytes are taken
    // as they stand (a lone Esc becomes the Esc key, an unfinished paste
    // ends).
    void Expire(std::vector<InputEvent>& out);

    std::string pending;     // bytes of an unfinished sequence
    bool altPrefix = false;  // an Esc before the pending one: Alt+Esc, or Alt with a sequence
    // A CR came last: a line feed right after it is the same Enter (CR LF
    // terminals); a line feed of its own is Enter too (tmux's keypad Enter).
    bool afterReturn = false;
    int16_t heldButtons = 0;  // mouse buttons held, rebuilt from each report
    // A press counts only on a cell the user can see: the screen's 80 x 25
    // cells, none while the terminal shows something else (too small). A
    // button pressed elsewhere stays ignored until it is released, so the
    // pointer, held to the screen's edge, never presses what lies there.
    int shownRows = pc::kRows, shownColumns = pc::kColumns;
    int16_t ignoredButtons = 0;

    // Inside a bracketed paste (ESC [ 200 ~ ... ESC [ 201 ~) the text is
    // typed as characters only: line breaks and tabs become one blank
    // (none at the paste's start or end), other control characters and
    // escape sequences are dropped, so a paste never presses Enter or Esc.
    // A paste ends at its end marker, or when no byte came for the paste
    // timeout; beyond kPasteLimit characters the rest is dropped.
    static constexpr size_t kPasteLimit = 4096;
    bool pasting = false;
    bool pasteBlank = false;  // a line break waits for the next character
    size_t pasteLength = 0;   // characters typed by this paste
};

}  // namespace term
