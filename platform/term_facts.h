// What is known about the terminal the program runs in, as one record,
// and the parser of the terminal's answers to the questions asked about it.
// Pure: the terminal host asks, reads and keeps the record.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/term_sequences.h"

namespace term {

// An answer to a device attributes query: its parameters in order.
struct DeviceAttributes {
    bool answered = false;
    std::vector<int> parameters{};
    // Secondary attributes: the terminal's type and version (0 where absent).
    int Parameter(size_t i) const { return i < parameters.size() ? parameters[i] : 0; }
};

struct TerminalFacts {
    ColorMode colors = ColorMode::Ansi16;  // how colours are written
    bool sixel = false;                    // primary attribute 4: sixel graphics
    bool kitty = false;                    // the kitty graphics query was answered OK
    DeviceAttributes primary{}, secondary{};
    int columns = 0, rows = 0;            // size in cells
    int pixelWidth = 0, pixelHeight = 0;  // and in pixels; 0 where the terminal does not tell
};

// Where a number among a sequence's parameters stops growing: absurd ones
// never overflow.
inline constexpr int kParameterCap = 100000;

// The parameters of a device attributes answer (what stands between
// ESC [ ? or ESC [ > and the final c): digits and semicolons only, any
// number of them (terminals differ), each held below an absurd size;
// nothing where other bytes are among them.
std::optional<std::vector<int>> ParseAttributeParameters(std::string_view text);

// What arrived so far in answer to the questions asked at start-up, each
// closed by the primary attributes.
struct Replies {
    bool complete = false;  // the primary attributes have come: nothing more follows
    DeviceAttributes primary;
    bool sixel = false;  // attribute 4 among them
    bool kitty = false;  // the graphics query was answered OK
    std::string typed;   // bytes that are no reply (keys typed meanwhile), in order
};
Replies ParseReplies(std::string_view bytes);

}  // namespace term
