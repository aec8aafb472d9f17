/*
 * Paints the screen the menus stand on and keeps the text of its bottom line. PaintDesktop must
 * run first: it measures free disk space and memory once and puts both through FormatPicture into
 * InfoText, which ShowInfoLine only prints again. The figures therefore stay those of the last
 * painting.
 */
#include "shell/desktop.h"

#include <algorithm>

#include "platform/pc.h"
#include "tui/text.h"
#include "tui/utilities.h"
#include "tui/windows.h"

namespace shell {
namespace {

constexpr int16_t kNormal = 0x70;     // black on light grey
constexpr int16_t kHighlight = 0x74;  // red on light grey
constexpr int16_t kDesktop = 0x71;    // blue full blocks: a solid blue screen
constexpr uint8_t kFullBlock = 0xDB;

// The title line, code page 437: program, what it is, date of issue.
constexpr char kTitle[] = " ^KORVENTA^ v1.0 - Adressenverwaltung f\x81r den PC            "
                          "Ausgabe ^Dezember 2026^ ";

std::string Digits(uint64_t value, bool grouped) {
    std::string digits = std::to_string(value);
    if (!grouped) return digits;
    // Runs from the right so that the positions still to come stay valid: 1234567 becomes
    // 1234,567, then 1,234,567.
    for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(size_t(at), ",");
    return digits;
}

}  // namespace

std::string FormatPicture(std::string_view picture, int64_t value) {
    size_t first = picture.find_first_of("#,");
    if (first == std::string_view::npos) return std::string(picture);
    size_t last = picture.find_first_not_of("#,", first);
    if (last == std::string_view::npos) last = picture.size();
    std::string_view field = picture.substr(first, last - first);

    bool negative = value < 0;
    // Negated as unsigned, so that even INT64_MIN has a magnitude.
    uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    std::string number = (negative ? "-" : "") + Digits(magnitude, field.find(',') != std::string_view::npos);
    // Sign and commas count towards the width: 1234567 in ###,###,### gets two blanks in front,
    // 12345678 in ####### becomes %12345678.
    std::string shown =
        number.size() > field.size() ? "%" + number : std::string(field.size() - number.size(), ' ') + number;
    return std::string(picture.substr(0, first)) + shown + std::string(picture.substr(last));
}

void PaintDesktop() {
    pc::ClearScreen(0x07);
    tui::FillRect(1, 1, 25, 80, kFullBlock, kDesktop);
    // Capped so that the cast to int64_t below cannot turn negative.
    uint64_t freeMemory = std::min<uint64_t>(pc::LargestFreeBlock(), INT64_MAX);
    InfoText = "Feier Speicher LW ^" + tui::CurrentDrive() + FormatPicture(" ###,###,### Byte^", tui::DiskFreeBytes()) +
               "    Freier Arbeitsspeicher :^" + FormatPicture("####### Byte^", int64_t(freeMemory));
    tui::PrintStatusLine(1, kTitle, kNormal, kHighlight);
}

void ShowInfoLine() { tui::PrintStatusLine(0, InfoText, kNormal, kHighlight); }

}  // namespace shell
