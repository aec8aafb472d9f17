#include "browse/print.h"

#include <initializer_list>

#include "guard/guard.h"
#include "platform/errors.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "store/address.h"
#include "tui/input.h"
#include "tui/text.h"
#include "tui/windows.h"

namespace browse {
namespace {

constexpr int16_t kLineWidth = 80;
constexpr size_t kFieldWidth = 16;

// Counts the characters that reached the paper, so that a line the printer
// took only in part is still ended at the paper's 80th column.
int16_t column = 0;

// A refused character raises its error and leaves the column as it was.
void Send(char ch) { pc::PrinterWrite(std::string_view(&ch, 1)); }

void EndLine() {
    Send('\r');
    column = 0;
    Send('\n');
}

void SendItem(std::string_view item) {
    if (column + item.size() > size_t(kLineWidth) && item.size() <= size_t(kLineWidth)) EndLine();
    // Every character of a value takes its column, those below 0x20 too:
    // the list holds them as the PC's glyphs (§ above all), which the
    // printer prints rather than obeys.
    for (char ch : item) {
        Send(ch);
        if (++column == kLineWidth) EndLine();
    }
}

// One print statement: run again whole after the user readied the printer.
void PrintAddress(const store::AddressRecord& address) {
    for (const std::string* value : {&address.name, &address.vorname, &address.plz, &address.wohnort, &address.telefon})
        SendItem(PrintImage(*value));
    EndLine();
}

void ShowPrompt() {
    tui::OpenWindow(7, 18, 6, 40, 0x4B, 2, 0);
    tui::PrintAt(9, 22, "Wenn Drucker bereit --->Taste... ");
    // A key from the keyboard itself: a click, even on a zone, does not start the print-out.
    tui::ReadKey();
    tui::WaitMouseRelease();
    tui::CloseWindow();
}

// Shown while the printer is still busy with the print-out: the program
// waits, it is not hung, and Esc gives up.
struct BusyNotice {
    bool shown = false;
    void Show() {
        if (shown) return;
        tui::OpenWindow(7, 18, 6, 40, 0x4B, 2, 0);
        tui::PrintAt(9, 28, "Es wird gedruckt ...");
        tui::PrintAt(10, 29, "Abbrechen mit Esc");
        shown = true;
    }
    ~BusyNotice() {
        if (shown) tui::CloseWindow();
    }
};

// A fast printer is done before the notice could be read.
constexpr uint32_t kNoticeTicks = 9;  // about half a second

// While printing a click does nothing, as a key other than Esc does
// nothing; taken now, it is not left for the menu or the printer message.
void DropClicks() {
    for (int16_t button : {0, 1}) {
        pc::MousePressInfo(button);
        pc::MouseReleaseInfo(button);
    }
}

// Hands the print-out to the printer and waits, polling, until it got
// through. The printer may still refuse the whole job; the user hears of it
// as of a printer that is not ready, and the retry sends the job again.
void EndJob() {
    bool gaveUp = false;
    guard::Outcome outcome = guard::Guard([&] {
        BusyNotice notice;
        uint32_t start = pc::TickCount();
        for (;;) {
            uint8_t status = pc::PrinterEndJob();
            if (int16_t error = pc::PrinterErrorFor(status)) throw pc::RunTimeError{error};
            if (status & pc::kPrinterNotBusy) return;
            if (pc::TickCount() - start >= kNoticeTicks) notice.Show();
            // A poll that finds no key lets the host block until the next tick.
            if (pc::KeyAvailable() && tui::ReadKey() == key::Esc) {
                gaveUp = true;
                return;
            }
            DropClicks();
        }
    });
    if (gaveUp || outcome != guard::Outcome::Done) pc::PrinterCancelJob();
}

void PrintRecords(store::AddressReader& reader) {
    store::AddressRecord address;
    for (;;) {
        bool atEnd = true;
        if (guard::Guard([&] { atEnd = reader.atEnd(); }) != guard::Outcome::Done || atEnd) return;
        // A record cut short keeps the previous record's values in its missing fields.
        guard::Guard([&] { reader.next(address); });
        if (guard::Guard([&] { PrintAddress(address); }) == guard::Outcome::Abandoned) return;
    }
}

}  // namespace

std::string PrintImage(std::string_view value) {
    std::string image(value.substr(0, kFieldWidth));
    image.resize(kFieldWidth, ' ');
    return image;
}

int16_t PrinterColumn() { return column; }

void PrintAddressList() {
    ShowPrompt();
    store::AddressReader reader;
    if (guard::Guard([&] { reader.open(); }) == guard::Outcome::Done) PrintRecords(reader);
    reader.close();
    EndJob();
}

}  // namespace browse
