// Terminal input decoder: bytes from the terminal become PC key codes and
// mouse reports. Pure: no I/O, no clock; the caller tells it when a timeout
// has passed, so tests can feed any byte stream split at any point.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace term {

struct InputEvent {
    enum class Kind : uint8_t { Key, Mouse, Suspend };
    Kind kind = Kind::Key;
    uint16_t key = 0;     // Key: PC key code
    bool alt = false;     // Key: Alt was held
    int row = 0, col = 0; // Mouse: pointer cell, 0-based
    int16_t buttons = 0;  // Mouse: buttons held after this report (pc::kLeftButton ...)
};

struct InputDecoder {
    // Decodes bytes; every complete event is appended to out.
    void Feed(std::string_view bytes, std::vector<InputEvent>& out);
    // How long to wait for more bytes before Expire: a short time after a
    // lone Esc, longer inside an escape sequence or a UTF-8 character; -1
    // when nothing is pending.
    int PendingTimeoutMs() const;
    // The timeout passed without more bytes: the pending bytes are taken
    // as they stand (a lone Esc becomes the Esc key).
    void Expire(std::vector<InputEvent>& out);

    std::string pending;      // bytes of an unfinished sequence
    int16_t heldButtons = 0;  // mouse buttons held, rebuilt from each report
};

}  // namespace term
