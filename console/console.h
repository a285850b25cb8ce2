// The console library shared by the launcher, the menu program and the game: the 80 x 25 text
// screen with its cell store, the keyboard, the clock, random numbers, the sound, sequential text
// files and the hand-over between programs. The cell store is the truth; a backend only shows it.
// Each operation is defined in the room that owns it: core/, sound/, files/ or program/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace console {

// ---------------------------------------------------------------- text screen
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;
inline constexpr int kCellBytes = kScreenRows * kScreenCols * 2;  // 4000
inline constexpr int kKeep = -1;  // an omitted argument: keep the current value

enum class DisplayKind { colour80, mono80, otherDisplay };
enum class ScrollDirection { up, down };

// Colours: fg 0-31 (16-31 blink), bg 0-15 (8-15 act like bg - 8), border 0-15.
void setColour(int fg, int bg = kKeep, int border = kKeep);
// Row 1-25, column 1-80; showCursor 0 hides the cursor, any other value shows it.
void setCursor(int row = kKeep, int col = kKeep, int showCursor = kKeep);
int cursorRow();
int cursorCol();
void printText(std::string_view text);
void printNumber(float value);  // numberText(value) and one blank, as one item
void printSpaces(int n);        // n MOD 80 blanks; none for a negative n
void printFormatted(std::string_view format, float value);  // format: 1-24 '#'
void endLine();
std::string numberText(float value);  // " 5", "-2.5", " .5", " 1E+07"
int readCell(int offset);             // offset 0-3999
void writeCell(int offset, int byte);
void scrollWindow(ScrollDirection direction, int lines, int top, int left, int bottom, int right,
                  int fillAttr);
void clearScreen();
void hideKeyLine();
void clearKeyTexts();
void selectTextScreen();
DisplayKind displayKind();

// ---------------------------------------------------------------- keyboard
// A key text: empty, one character, or "\0" followed by the scan code.
std::string pollKey();
void flushKeys();
void resetKeyFlags();
std::string upcaseKey(std::string_view key);

// Waiting without burning the processor. Every polling loop of the programs calls one of these
// after an empty poll or an unchanged clock reading; neither ever changes what the programs see.
void waitForKeyOrSecond();  // until a key may be waiting or clockSeconds() changes
void waitForSecond();       // until clockSeconds() changes; keys stay in the type-ahead

// ---------------------------------------------------------------- clock
void setClock(std::string_view hhmmss);  // "hh:mm:ss", fields of 1-2 digits, ':' or '.'
std::string clockText();                 // "hh:mm:ss", seconds rounded from the hundredths
float clockSeconds();                    // hh * 3600 + mm * 60 + ss of one clockText reading

// ---------------------------------------------------------------- numbers
float random();  // uniform in [0, 1), a multiple of 2^-24
void seedRandom(int n);
// A real value made whole: nearest, halves away from zero; outside -32768..32767 "Overflow".
int16_t toWhole(double value);
int freeMemory();  // bytes free for the program's data, at most 65535

// ---------------------------------------------------------------- sound
void playTune(std::string_view macro);
void tone(int frequency, float ticks);
void beep();

// ---------------------------------------------------------------- files
// Names are "A:NAME.EXT"; "A:" is the data directory (ISKARN_DATA, else the player's game disk).
using FieldValue = std::variant<std::string, float>;
void openInput(int fileNo, std::string_view name);
// Output goes to a new file beside the old one, which it replaces whole when closed, so a write
// that fails leaves the old file as it was.
void openOutput(int fileNo, std::string_view name);
bool atEnd(int fileNo);
std::string readStringField(int fileNo);
float readNumberField(int fileNo);
// The same number field for a caller that reports a bad item in its own words: nullopt when the
// text is not a number. No data left is "Input past end" all the same.
std::optional<float> tryReadNumberField(int fileNo);
void writeRecord(int fileNo, const std::vector<FieldValue>& items);
void closeFile(int fileNo);
void closeAllFiles();

// ---------------------------------------------------------------- programs
// Closes all files, stops the sound, restores the music defaults and runs the program's own
// reset (setResetHook), which sets its variables to zero or empty.
void resetProgram();
void setResetHook(void (*hook)());
[[noreturn]] void runProgram(std::string_view name);  // "A:ISKARN01.EXE", "A:ISKARN30.EXE"
[[noreturn]] void exitProgram();
// The fatal error report: `text` from the table of error texts, `where` says which operation and
// file met it. The program ends with status 1.
[[noreturn]] void fatalError(std::string_view text, std::string_view where);

// The whole life of a program: start the console, run `program`, and end in the way it chose
// (exit, hand-over or fatal error). Returns the exit status when there is no hand-over.
int runMain(int argc, char** argv, void (*program)());

}  // namespace console
