// The PC the programs were written for: text video memory, BIOS data,
// keyboard queue, timer, speaker, mouse driver, LPT1 and a few DOS services.
//
// Everything above the platform layer talks to the machine through these
// functions only. The core is a deterministic model; what feeds it (keys,
// mouse reports, the clock) and what shows it is a host (see host.h).
// Rows and columns here are 0-based, as the BIOS counts them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// ---- Text video memory ------------------------------------------------------

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kCells = kColumns * kRows;
constexpr uint16_t kColorSegment = 0xB800;
constexpr uint16_t kMonoSegment = 0xB000;

// A cell: character (code page 437) in the low byte, attribute in the high byte.
inline constexpr uint16_t MakeCell(uint8_t ch, uint8_t attr) { return uint16_t(attr << 8 | ch); }
inline constexpr uint8_t CellChar(uint16_t cell) { return uint8_t(cell & 0xFF); }
inline constexpr uint8_t CellAttr(uint16_t cell) { return uint8_t(cell >> 8); }

// Direct access by segment and byte offset, as a program addresses video memory.
uint16_t PeekVideo(uint16_t segment, uint16_t offset);
void PokeVideo(uint16_t segment, uint16_t offset, uint16_t cell);

// The visible page: segment from the video mode, from the page start offset.
uint16_t ReadCell(int row, int col);
void WriteCell(int row, int col, uint16_t cell);

// ---- BIOS data ---------------------------------------------------------------

constexpr uint8_t kAltFlag = 0x08;     // keyboard flags: Alt held (for the key just taken)
constexpr uint8_t kInsertFlag = 0x80;  // keyboard flags: Insert active

// Cursor shapes: the usual underline, and start line bit 5 set, which the
// BIOS takes as "no cursor".
constexpr uint16_t kUnderlineCursor = 0x0607;
constexpr uint16_t kHiddenCursor = 0x2000;

struct BiosData {
    uint8_t videoMode = 3;
    uint16_t columns = kColumns;
    uint8_t activePage = 0;
    uint16_t pageStart = 0;  // byte offset of the visible page
    uint8_t rowsMinusOne = kRows - 1;
    uint16_t equipment = 0x0020;  // bits 4-5: initial video mode (10 = 80 x 25 colour)
    uint8_t keyboardFlags = 0;
    uint8_t cursorRow = 0;
    uint8_t cursorCol = 0;
    uint16_t cursorShape = kUnderlineCursor;  // start scan line high byte, end low; bit 13 hides
};
BiosData& Bios();

// ---- Video BIOS ----------------------------------------------------------------

enum class Adapter { None, Monochrome, Cga, Ega, Vga };
// Which adapter the video BIOS answers as (VGA unless a test says otherwise).
void SetAdapter(Adapter adapter);

struct DisplayCombination {
    uint8_t al;  // 0x1A when the function is supported
    uint8_t bl;  // active display code
};
DisplayCombination QueryDisplayCombination();  // INT 10h, AX = 1A00h
uint8_t QueryEgaInfo();                        // INT 10h, AH = 12h, BL = 10h: returns BL

void SetBlink(bool on);  // INT 10h, AX = 1003h: off makes attribute bit 7 a bright background
bool BlinkOn();

void SetCursorPosition(int row, int col);
void SetCursorShape(uint16_t shape);
bool CursorVisible();

void ClearScreen(uint8_t attr);            // blanks in attr, cursor to the top-left cell
void ConsoleWrite(std::string_view text);  // teletype output at the cursor (CR, LF, BS, BEL)

// ---- Keyboard and timer -----------------------------------------------------------

bool KeyAvailable();
uint16_t ReadKey();  // waits for a key and takes it from the queue
void ReplaceKeyQueue(uint16_t key);
// Puts key ahead of the keys waiting: it is read next, and what was typed
// meanwhile stays behind it (a click turned into a key while keys came in).
void PutKeyFirst(uint16_t key);
// The slot just before the queue head: the key most recently taken.
uint16_t LastKeyTaken();
void SetLastKeyTaken(uint16_t key);

constexpr double kTicksPerSecond = 1193182.0 / 65536.0;  // about 18.2
uint32_t TickCount();
void Pause(double seconds);
// False until a host is installed: a tool without a screen may block instead.
bool HostInstalled();

struct Date {
    int month, day, year;
};
Date CurrentDate();

void Tone(int hertz, int ticks);

// ---- Mouse driver (INT 33h) -----------------------------------------------------------

constexpr int kMouseUnitsPerCell = 8;
constexpr int16_t kLeftButton = 1, kRightButton = 2, kMiddleButton = 4;

int16_t MouseReset(int16_t& buttonCount);  // function 0: -1 when a mouse is present
void MouseShowPointer();                   // function 1
void MouseHidePointer();                   // function 2

struct MouseStatus {
    int16_t buttons, x, y;
};
MouseStatus MouseState();                     // function 3
void MouseSetPosition(int16_t x, int16_t y);  // function 4

struct MouseButtonInfo {
    int16_t buttons;  // buttons down now
    int16_t count;    // presses (releases) since the last call, then cleared
    int16_t x, y;     // position of the last press (release)
};
MouseButtonInfo MousePressInfo(int16_t button);                      // function 5: 0 left, 1 right, 2 middle
MouseButtonInfo MouseReleaseInfo(int16_t button);                    // function 6
void MouseSetHorizontalRange(int16_t min, int16_t max);              // function 7
void MouseSetVerticalRange(int16_t min, int16_t max);                // function 8
void MouseSetTextPointer(uint16_t screenMask, uint16_t cursorMask);  // function 10

// ---- Printer (LPT1) ----------------------------------------------------------------------

constexpr uint8_t kPrinterTimeout = 0x01;
constexpr uint8_t kPrinterIoError = 0x08;
constexpr uint8_t kPrinterSelected = 0x10;
constexpr uint8_t kPrinterOutOfPaper = 0x20;
constexpr uint8_t kPrinterNotBusy = 0x80;
constexpr uint8_t kPrinterReady = kPrinterNotBusy | kPrinterSelected;
constexpr uint8_t kPrinterBusy = kPrinterSelected;

uint8_t PrinterSend(uint8_t ch);  // status byte after the character
// The print-out is complete: hands it on as far as the printer takes it
// now, without waiting. Busy (kPrinterNotBusy clear, no error bit) while
// it is on its way: call again, after a wait for the next tick; ready when
// all of it got through. After an error the next call sends it again whole.
uint8_t PrinterEndJob();
void PrinterCancelJob();  // the print-out is given up: the printer drops it
void PrinterEndNow();     // the program is being killed (async-signal-safe)
// Sends text; a refused character raises the run-time error its status
// stands for, and the rest of the text is not sent.
void PrinterWrite(std::string_view text);
// 0 when the status means accepted, else the error number it raises.
int16_t PrinterErrorFor(uint8_t status);

// ---- DOS: drive, disk, memory, exit ----------------------------------------------------------

int DriveNumber();  // 0 = A

struct DiskSpace {
    uint64_t sectorsPerCluster, bytesPerSector, freeClusters;
};
DiskSpace FreeDiskSpace();  // of the current drive (the current directory's file system)
// Bytes the program could still obtain below 640 KiB, as on the PC; less
// only where the machine itself has less available.
uint64_t LargestFreeBlock();

[[noreturn]] void ExitProgram(int code);

}  // namespace pc
