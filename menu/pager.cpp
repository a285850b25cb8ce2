/*
 * Shows a text file in a framed window that scrolls by line or page until Esc. runPager draws the
 * frame, reads the entries and gives them to a Pager, which turns each key into a move through
 * planMove and carries it out in apply. planMove only calculates and leaves the screen alone;
 * entry numbers count from 1 throughout.
 */
#include "menu/pager.h"

#include <algorithm>

#include "console/console.h"
#include "console/keys/scan_codes.h"

namespace menu {
namespace {

constexpr int kPageUp = console::scan::kPgUp;
constexpr int kPageDown = console::scan::kPgDn;
constexpr int kLineUp = console::scan::kUp;
constexpr int kLineDown = console::scan::kDown;
constexpr int kFillAttr = 7;

void printAt(int row, int col, std::string_view text) {
  console::setCursor(row, col, 0);
  console::printText(text);
}

void drawFrame() {
  console::clearScreen();
  console::setColour(2, 0);
  printAt(1, 4, "\xDA" + std::string(72, '\xC4') + "\xBF");
  for (int row = 2; row <= 22; ++row) {
    printAt(row, 4, "\xB3");
    printAt(row, 77, "\xB3");
  }
  printAt(23, 4, "\xC0" + std::string(72, '\xC4') + "\xD9");
  printAt(24, 4, "Active Keys:");
  printAt(24, 20, "ESC");
  printAt(24, 59, "\x18 (line up)   PgUp");
  printAt(25, 59, "\x19 (line dn)   PgDn");
}

// drawPage prints entries without padding, so the old page has to be wiped first or the ends of
// longer lines would remain.
void clearWindow() {
  console::scrollWindow(console::ScrollDirection::up, 0, kWindowTop, kWindowLeft, kWindowBottom,
                        kWindowRight, kFillAttr);
}

void scrollWindowOneLine(console::ScrollDirection direction) {
  console::scrollWindow(direction, 1, kWindowTop, kWindowLeft, kWindowBottom, kWindowRight,
                        kFillAttr);
}

void printEntry(int row, const std::string& entry) {
  console::setCursor(row, kWindowLeft, 0);
  console::setColour(14, 0);
  console::printText(entry);
}

// The pager of one visit: the entries and the window over them. `nextRow` is the row just below
// the last entry drawn, at most the window's bottom row.
class Pager {
 public:
  explicit Pager(std::vector<std::string> entries) : entries_(std::move(entries)) {}

  void show() {
    window_ = firstPage(static_cast<int>(entries_.size()));
    drawPage(window_.firstShown, window_.lastShown);
    for (;;) {
      const std::string key = console::pollKey();
      if (key.empty()) {
        console::waitForKeyOrSecond();
        continue;
      }
      if (key == "\x1B") return;
      // Two-character keys carry the scan code in the second character; the cast keeps codes above
      // 127 from turning negative.
      if (key.size() == 2) apply(planMove(window_, static_cast<unsigned char>(key[1])));
    }
  }

 private:
  const std::string& entry(int index) const { return entries_[index - 1]; }

  void drawPage(int from, int to) {
    int row = kWindowTop;
    for (int index = from; index <= to; ++index) {
      printEntry(row, entry(index));
      ++row;
      if (row > kWindowBottom) {
        nextRow_ = kWindowBottom;
        return;
      }
    }
    nextRow_ = row;
  }

  void apply(const PagerMove& move) {
    switch (move.kind) {
      // Ignore and beep return at once, because their moves carry no entry range and must not
      // reach the window update at the end.
      case MoveKind::ignore:
        return;
      case MoveKind::beep:
        console::beep();
        return;
      case MoveKind::newPage:
        clearWindow();
        drawPage(move.first, move.last);
        break;
      case MoveKind::lineUp:
        // The text moves down to free the top row for the entry before the first one shown.
        scrollWindowOneLine(console::ScrollDirection::down);
        printEntry(kWindowTop, entry(move.first));
        if (nextRow_ < kWindowBottom) ++nextRow_;
        break;
      case MoveKind::lineDown:
        scrollWindowOneLine(console::ScrollDirection::up);
        // After a full page nextRow_ is already the bottom row, so it stays there and the new
        // entry lands on the line the scroll has freed.
        if (nextRow_ < kWindowBottom) ++nextRow_;
        printEntry(nextRow_, entry(move.last));
        break;
    }
    window_.firstShown = move.first;
    window_.lastShown = move.last;
  }

  std::vector<std::string> entries_;
  PagerWindow window_;
  int nextRow_ = kWindowTop;
};

}  // namespace

std::vector<std::string> readTextEntries(std::string_view fileName) {
  std::vector<std::string> entries;
  console::openInput(1, fileName);
  // A longer text is cut at the last entry that fits; the rest of the file is not read.
  while (!console::atEnd(1) && static_cast<int>(entries.size()) < kMaxEntries) {
    entries.push_back(console::readStringField(1));
  }
  console::closeAllFiles();
  return entries;
}

// An empty text gives first 1 and last 0: nothing is drawn, and both ends count as reached, so
// each move key just beeps.
PagerWindow firstPage(int entryCount) {
  return PagerWindow{entryCount, 1, std::min(kWindowRows, entryCount)};
}

PagerMove planMove(const PagerWindow& window, int scanCode) {
  const bool atTop = window.firstShown <= 1;
  const bool atBottom = window.entryCount <= window.lastShown;
  switch (scanCode) {
    case kPageUp: {
      if (atTop) return {MoveKind::beep};
      // Near the top the page is held at entry 1 and may overlap the old one: with 20 rows, 6 to
      // 25 is followed by 1 to 20.
      const int first = std::max(1, window.firstShown - kWindowRows);
      return {MoveKind::newPage, first, std::min(first + kWindowRows - 1, window.entryCount)};
    }
    case kPageDown: {
      if (atBottom) return {MoveKind::beep};
      const int last = std::min(window.lastShown + kWindowRows, window.entryCount);
      // Counts back from the last entry so that the final page is full: with 20 rows and 45
      // entries, 21 to 40 is followed by 26 to 45. The first entry cannot fall below 1, since a
      // move down is possible only when the text is longer than the window.
      return {MoveKind::newPage, last - (kWindowRows - 1), last};
    }
    case kLineUp:
      if (atTop) return {MoveKind::beep};
      return {MoveKind::lineUp, window.firstShown - 1, window.lastShown - 1};
    case kLineDown:
      if (atBottom) return {MoveKind::beep};
      return {MoveKind::lineDown, window.firstShown + 1, window.lastShown + 1};
    default:
      return {MoveKind::ignore};
  }
}

void runPager(std::string_view fileName) {
  drawFrame();
  Pager(readTextEntries(fileName)).show();
}

}  // namespace menu
