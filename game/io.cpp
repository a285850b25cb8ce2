/*
 * Builds the shared text, key and timing helpers on the console calls; the two key waits poll
 * first and sleep only when no key is there.
 */
#include "game/io.h"

#include "console/console.h"

namespace game {

void printAt(int row, int col, std::string_view text) {
  console::setCursor(row, col, 0);
  console::printText(text);
}

void clearRows(int top, int bottom) {
  console::scrollWindow(console::ScrollDirection::up, 0, top, 1, bottom, 80, 7);
}

std::string blanks(int n) { return std::string(n > 0 ? n : 0, ' '); }

std::string capitalized(const std::string& key) {
  return (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') ? console::upcaseKey(key) : key;
}

int digitValue(const std::string& key) {
  return (!key.empty() && key[0] >= '0' && key[0] <= '9') ? key[0] - '0' : 0;
}

long clockStart() { return static_cast<long>(console::clockSeconds()); }

bool secondsPassed(long start, int secs) {
  // A start of 86395 and a reading of 3 after midnight give a negative difference, which must
  // count as passed or the wait would last almost a day.
  const long elapsed = clockStart() - start;
  return elapsed < 0 || elapsed >= secs;
}

std::string waitAnyKey() {
  for (;;) {
    std::string key = console::pollKey();
    if (!key.empty()) return key;
    console::waitForKeyOrSecond();
  }
}

std::string waitSingleChar() {
  for (;;) {
    std::string key = console::pollKey();
    if (key.size() == 1) return key;
    // An extended key is dropped and the next poll follows at once.
    if (key.empty()) console::waitForKeyOrSecond();
  }
}

}  // namespace game
