/*
 * Shows the title screen, waits for Enter or Esc, and then either quits or starts the next
 * program. run draws the splash, drops keys typed so far and only then shows the start line, so
 * the answer is a key struck after the splash was complete. The memory check comes after Enter; if
 * it fails, Esc is the one key still accepted.
 */
#include "launcher/splash.h"

#include <string>

#include "console/console.h"

namespace launcher {

// ISKARN in block letters, 54 columns; the bottom row is padded to 58 so that the version that
// follows it stands at columns 74-77.
const std::array<std::string_view, kLogoRows> kLogo = {
    "####   ######   ##    ##    ####    #######   ##    ##",
    " ##   ##    ##  ##   ##    ##  ##   ##    ##  ###   ##",
    " ##   ##        ##  ##    ##    ##  ##    ##  ####  ##",
    " ##    ######   #####     ##    ##  #######   ## ## ##",
    " ##         ##  ##  ##    ########  ##  ##    ##  ####",
    " ##         ##  ##   ##   ##    ##  ##   ##   ##   ###",
    " ##   ##    ##  ##    ##  ##    ##  ##    ##  ##    ##",
    "####   ######   ##    ##  ##    ##  ##    ##  ##    ##    ",
};

namespace {

constexpr int kLogoTop = 6;
constexpr int kLogoColumn = 12;
const std::string kEnterKey = "\x11\xc4\xc4\xd9";  // the picture of the Enter key

// escOnly narrows what waitStartKey accepts; startKey holds the key it accepted last.
struct StartKeys {
  bool escOnly = false;
  std::string startKey;
};

std::string logoRow(std::string_view pattern) {
  std::string row(pattern);
  // Whatever is not '#' turns into a blank, so the version text has to be added after this
  // conversion.
  for (char& c : row) c = c == '#' ? '\xdf' : ' ';
  return row;
}

void drawSplash() {
  console::setColour(11, 0);
  for (int i = kLogoRows - 1; i >= 0; --i) {
    console::setCursor(kLogoTop + i, kLogoColumn, 0);
    std::string row = logoRow(kLogo[i]);
    if (i == kLogoRows - 1) row += "    V2.4";
    console::printText(row);
  }
  console::setColour(4, 0);
  console::setCursor(10, 5, 0);
  console::printText("THE");
  console::setColour(2, 0);
  console::setCursor(18, 40, 0);
  console::printText("by");
  console::endLine();
  console::setCursor(20, 18, 0);
  console::printText("A tale of sword and sorcery by the ISKARN crew.");
  console::endLine();
  console::setCursor(25, 1, 0);
  console::printText("V2.4 of 22.12.2026");
}

// The pieces add up to 40 characters and fill columns 40 to 79, to the right of the version line
// that drawSplash puts in the same row.
void drawStartLine() {
  console::setCursor(25, 40, 0);
  console::setColour(2, 0);
  console::printText("Strike ");
  console::setColour(14, 0);
  console::printText(kEnterKey + " ");
  console::setColour(2, 0);
  console::printText("to Start, or ESC to Quit");
  console::setColour(15, 0);
  console::printText(" ...");
}

// Returns only with "\r" or "\x1b" in startKey; other keys are read and dropped, and so is Enter
// while escOnly is set.
void waitStartKey(StartKeys& keys) {
  for (;;) {
    const std::string key = console::pollKey();
    console::resetKeyFlags();
    if (key.empty()) {
      console::waitForKeyOrSecond();
      continue;
    }
    if (key != "\r" && key != "\x1b") continue;
    if (keys.escOnly && key != "\x1b") continue;
    keys.startKey = key;
    return;
  }
}

[[noreturn]] void end() {
  console::setColour(2, 0);
  console::clearScreen();
  console::resetProgram();
  console::exitProgram();
}

}  // namespace

void run() {
  StartKeys keys;
  console::clearScreen();
  console::hideKeyLine();
  console::selectTextScreen();
  console::setColour(2, 0, 0);
  console::clearKeyTexts();
  drawSplash();
  console::flushKeys();
  drawStartLine();
  waitStartKey(keys);
  // This relies on end not returning; otherwise Esc would run on into the memory check and the
  // program start.
  if (keys.startKey == "\x1b") end();

  console::clearScreen();
  if (console::freeMemory() < kMemoryNeeded) {
    console::flushKeys();
    console::setColour(12, 0);
    console::setCursor(25, 1);
    console::printText("Sorry but you must have at least 64K memory.  Press ESC key to quit");
    keys.escOnly = true;
    waitStartKey(keys);
    end();
  }
  console::clearScreen();
  console::resetProgram();
  console::runProgram("A:ISKARN01.EXE");
}

}  // namespace launcher
