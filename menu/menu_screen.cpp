/*
 * Runs the menu as an endless loop of visits. Each showMenu clears the screen, resets the program,
 * draws the choices and acts on one key. Leaving the pager returns to the loop, which draws the
 * menu afresh, while play and exit hand control away for good.
 */
#include "menu/menu_screen.h"

#include <string>
#include <string_view>

#include "console/console.h"
#include "menu/pager.h"

namespace menu {
namespace {

constexpr std::string_view kEsc = "\x1B";

// The program's variables; the program reset empties them, so nothing outlives a visit.
struct MenuState {
  std::string choiceKey;
  std::string textFileName;
};

MenuState state;

void resetMenuState() { state = MenuState{}; }

void printAt(int row, int col, std::string_view text) {
  console::setCursor(row, col);
  console::printText(text);
}

void drawTitle() {
  const std::string rule(26, '\xCD');
  console::setColour(2, 0);
  printAt(3, 24, "\xC9" + rule + "\xBB");
  printAt(5, 24, "\xC8" + rule + "\xBC");
  // The box spans columns 24 to 51. Its inside is blanked first, then the 22-character title goes
  // over it from column 27, with two blanks left on either side.
  printAt(4, 24, "\xBA" + std::string(26, ' ') + "\xBA");
  console::setColour(12, 0);
  printAt(4, 27, "  *** The ISKARN ***  ");
}

void drawChoice(int row, std::string_view key, std::string_view label) {
  console::setCursor(row, 33);
  console::setColour(0, 15);
  console::printText(key);
  console::setColour(14, 0);
  console::printText(label);
}

void drawPrompt() {
  console::setCursor(25, 1, 0);
  console::setColour(2, 0);
  console::printText("Enter your choice ( A, B, C,  or ESC )");
  console::setColour(15, 0);
  console::printText(" ...");
  console::setColour(2, 0);
}

bool isChoice(std::string_view key) {
  return key == "A" || key == "B" || key == "C" || key == kEsc;
}

std::string readChoice() {
  console::flushKeys();
  for (;;) {
    std::string key = console::pollKey();
    console::resetKeyFlags();
    if (key.empty()) {
      console::waitForKeyOrSecond();
      continue;
    }
    // Lower-case letters are raised before the test, so "a" and "A" choose the same.
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') key = console::upcaseKey(key);
    if (isChoice(key)) return key;
  }
}

}  // namespace

void startMenuProgram() {
  // Must be registered before the first showMenu, whose program reset is meant to empty the state.
  console::setResetHook(resetMenuState);
  console::hideKeyLine();
  console::selectTextScreen();
  console::setColour(2, 0, 0);
  for (;;) showMenu();
}

void showMenu() {
  console::clearScreen();
  console::resetProgram();
  drawTitle();
  drawChoice(11, "  A  ", "  The Legend");
  drawChoice(13, "  B  ", "  Instructions");
  drawChoice(15, "  C  ", "  Play ... ");
  drawChoice(17, " ESC ", "  EXIT");
  drawPrompt();
  // Stored after the reset above, which would otherwise wipe the choice before it is acted on.
  state.choiceKey = readChoice();
  if (state.choiceKey == "A" || state.choiceKey == "B") {
    state.textFileName = state.choiceKey == "A" ? "A:IS01.TXT" : "A:IS02.TXT";
    runPager(state.textFileName);
  } else if (state.choiceKey == "C") {
    console::runProgram("A:ISKARN30.EXE");
  } else {
    console::resetProgram();
    console::setColour(2, 0);
    console::clearScreen();
    console::exitProgram();
  }
}

}  // namespace menu
