// The line breaking of labels and envelopes, apart from cairo.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The width of a text in points, in the font and size in use.
using TextMeasure = std::function<double(std::string_view)>;

// Breaks a line into pieces no wider than `width` points: at blanks; a
// word wider than the line after its hyphens (a double name), and with
// `anywhere` between two of its letters. Without `anywhere` a word
// that does not fit stays whole (and the caller tries a smaller size).
std::vector<std::string> Wrapped(const TextMeasure& measure, const std::string& line, double width, bool anywhere);

}  // namespace cli
