/*
 * Drives the screen operations through their public calls and checks the outcome in the cell store
 * and the cursor position. The fixture gives each test a fresh scripted console and a reference to
 * the store. Most expectations concern edges: the last column, rows 24 and 25, and arguments just
 * out of range.
 */
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/core/screen_store.h"
#include "console/testing/testing.h"

namespace console {
namespace {

using testing::rowText;
using testing::ScriptedConsole;

class ScreenTest : public ::testing::Test {
 protected:
  ScriptedConsole scripted{""};
  // Refers to the live store, so a check sees the result of the call before it without fetching
  // anything again.
  ScreenStore& screen = screenStore();
  void at(int row, int col) { setCursor(row, col); }
  std::pair<int, int> cursor() const { return {cursorRow(), cursorCol()}; }
};

TEST_F(ScreenTest, StartsBlankWithHiddenCursorAtHome) {
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
  EXPECT_FALSE(screen.cursorShown);
  // Steps by two, as a character and its attribute share a cell.
  for (int offset = 0; offset < kCellBytes; offset += 2) {
    ASSERT_EQ(readCell(offset), ' ');
    ASSERT_EQ(readCell(offset + 1), 7);
  }
}

TEST_F(ScreenTest, ItemThatDoesNotFitStartsOnTheNextRow) {
  // One cell is left here and the item needs two, so the whole item moves and column 80 stays
  // blank.
  at(10, 80);
  printText("AB");
  EXPECT_EQ(rowText(11).substr(0, 2), "AB");
  EXPECT_EQ(screen.charAt(10, 80), ' ');
  EXPECT_EQ(cursor(), std::make_pair(11, 3));
}

TEST_F(ScreenTest, LastColumnEndsTheLineAndScrollsFromTheBottomRows) {
  // A single character still fits in column 80, and filling that cell ends the line at once.
  at(10, 80);
  printText("X");
  EXPECT_EQ(screen.charAt(10, 80), 'X');
  EXPECT_EQ(cursor(), std::make_pair(11, 1));

  at(1, 1);
  printText("TOP");
  at(25, 1);
  printText("KEEP");
  // Writing Y in the last cell of row 24 forces the scroll that pushes TOP out of row 1.
  at(24, 80);
  printText("Y");
  EXPECT_EQ(cursor(), std::make_pair(24, 1));
  EXPECT_EQ(screen.charAt(23, 80), 'Y');        // row 24 moved up to 23
  EXPECT_EQ(rowText(1).substr(0, 3), "   ");    // row 1 lost
  EXPECT_EQ(rowText(25).substr(0, 4), "KEEP");  // row 25 untouched
  EXPECT_EQ(rowText(24), std::string(80, ' '));

  at(25, 80);
  printText("Z");  // written into row 25, then rows 1-24 scroll as from row 24
  EXPECT_EQ(screen.charAt(25, 80), 'Z');
  // Y was in row 23 after the first scroll, so a second one puts it in row 22.
  EXPECT_EQ(screen.charAt(22, 80), 'Y');
  EXPECT_EQ(rowText(25).substr(0, 4), "KEEP");
  EXPECT_EQ(cursor(), std::make_pair(24, 1));
}

TEST_F(ScreenTest, EndLineOnRow25ScrollsRowsAboveAndKeepsRow25) {
  at(2, 1);
  printText("TWO");
  at(25, 1);
  printText("BOTTOM");
  // Ending the line on row 25 scrolls by one, which brings TWO from row 2 to row 1, and leaves the
  // cursor on row 24, above BOTTOM.
  endLine();
  EXPECT_EQ(rowText(1).substr(0, 3), "TWO");
  EXPECT_EQ(rowText(25).substr(0, 6), "BOTTOM");
  EXPECT_EQ(cursor(), std::make_pair(24, 1));
}

TEST_F(ScreenTest, ControlCodes) {
  at(5, 3);
  // From column 3 the tab writes blanks in 3-8; the next one starts on a stop and still moves a
  // full eight columns.
  printText("\t");
  EXPECT_EQ(cursor(), std::make_pair(5, 9));
  printText("\t");
  EXPECT_EQ(cursor(), std::make_pair(5, 17));
  at(5, 1);
  printText(std::string("\x1d"));  // left from column 1 goes to the row above
  EXPECT_EQ(cursor(), std::make_pair(4, 80));
  at(1, 1);
  printText(std::string("\x1d"));
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
  at(3, 80);
  printText(std::string("\x1c"));  // right wraps like a character
  EXPECT_EQ(cursor(), std::make_pair(4, 1));
  at(6, 1);
  printText(std::string("\x08\x18\x19", 3));  // other control codes are glyphs
  EXPECT_EQ(screen.charAt(6, 1), 8);
  EXPECT_EQ(screen.charAt(6, 3), 25);
  at(7, 5);
  // Code 13 ends the line on its own, so B starts row 8.
  printText("A\rB");
  EXPECT_EQ(screen.charAt(8, 1), 'B');
  // The colour is changed first to show that code 12 clears with the current attribute.
  setColour(14, 0);
  printText("\x0c");
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
  EXPECT_EQ(screen.attrAt(10, 10), 14);
  EXPECT_EQ(screen.charAt(25, 1), 0);
}

TEST_F(ScreenTest, NumbersAndSpaces) {
  at(1, 1);
  printNumber(5);
  printNumber(-3);
  printNumber(1000000);
  // The items take 3, 3 and 9 cells; the sixteenth character is a cell not yet printed on.
  EXPECT_EQ(rowText(1).substr(0, 16), " 5 -3  1000000  ");
  at(2, 1);
  // 80 is a whole row and counts as zero blanks, so the cursor does not move; 85 leaves five.
  printSpaces(80);
  EXPECT_EQ(cursor(), std::make_pair(2, 1));
  printSpaces(85);
  EXPECT_EQ(cursor(), std::make_pair(2, 6));
  printSpaces(-1);
  EXPECT_EQ(cursor(), std::make_pair(2, 6));
  at(3, 1);
  printFormatted("######", 0);
  printFormatted("##", 99.5f);
  EXPECT_EQ(rowText(3).substr(0, 10), "     0%100");
  // Neither spaces nor fields make the fit test.
  at(4, 79);
  // The field is two blanks and a 5: the blanks fill columns 79 and 80, and the digit wraps to the
  // next row.
  printFormatted("###", 5);
  EXPECT_EQ(screen.charAt(4, 79), ' ');
  EXPECT_EQ(screen.charAt(5, 1), '5');
}

TEST_F(ScreenTest, ColoursAndCursorArguments) {
  // Background 15 folds to 7, and 7 * 16 is 0x70, the same attribute that background 7 gives.
  setColour(0, 15);
  EXPECT_EQ(screen.textAttr, 0x70);
  setColour(0, 7);
  EXPECT_EQ(screen.textAttr, 0x70);
  setColour(30);  // background kept
  // Blink 128, kept background 112 and foreground 14 add up to 0xFE.
  EXPECT_EQ(screen.textAttr, 0xFE);
  setColour(2, 0, 0);
  EXPECT_EQ(screen.textAttr, 0x02);
  at(7, 9);
  setCursor(kKeep, 24);
  EXPECT_EQ(cursor(), std::make_pair(7, 24));
  setCursor(kKeep, kKeep, 1);
  EXPECT_TRUE(screen.cursorShown);
  setCursor(3);
  EXPECT_TRUE(screen.cursorShown);
  EXPECT_EQ(cursor(), std::make_pair(3, 24));
}

TEST_F(ScreenTest, ScrollWindowMovesOnlyTheRectangle) {
  // Rows start with A to Y, so the first letter tells which row a line came from. Four characters
  // never reach column 80, so nothing scrolls here.
  for (int row = 1; row <= 25; ++row) {
    at(row, 1);
    printText(std::string(1, static_cast<char>('A' + row - 1)) + "xyz");
  }
  at(12, 40);
  // Only columns 1-2 of rows 4-6 move; the yz in columns 3-4 has to stay, as the blanked row 6
  // shows.
  scrollWindow(ScrollDirection::up, 1, 4, 1, 6, 2, 7);
  EXPECT_EQ(rowText(4).substr(0, 4), "Exyz");
  EXPECT_EQ(rowText(5).substr(0, 4), "Fxyz");
  EXPECT_EQ(rowText(6).substr(0, 4), "  yz");
  EXPECT_EQ(rowText(7).substr(0, 1), "G");
  // Row 4, which now begins with E, moves down two rows to row 6, and rows 4 and 5 become blanks
  // in 0x70.
  scrollWindow(ScrollDirection::down, 2, 4, 1, 6, 80, 0x70);
  EXPECT_EQ(rowText(4), std::string(80, ' '));
  EXPECT_EQ(screen.attrAt(5, 30), 0x70);
  EXPECT_EQ(rowText(6).substr(0, 4), "Exyz");
  // Zero lines clears the whole window, and a window may include row 25, unlike the scroll of a
  // line end.
  scrollWindow(ScrollDirection::up, 0, 19, 1, 25, 80, 7);
  for (int row = 19; row <= 25; ++row) EXPECT_EQ(rowText(row), std::string(80, ' ')) << row;
  EXPECT_EQ(screen.attrAt(25, 80), 7);
  EXPECT_EQ(cursor(), std::make_pair(12, 40));
}

TEST_F(ScreenTest, CellsByOffset) {
  // 376 is 2 * 160 + 28 * 2, the character of row 3, column 29; 377 is its attribute.
  writeCell(376, 219);
  writeCell(377, 11);
  EXPECT_EQ(screen.charAt(3, 29), 219);
  EXPECT_EQ(readCell(377), 11);
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

TEST_F(ScreenTest, OutOfRangeArgumentsAreIllegalFunctionCalls) {
  // Each call has one argument outside its range or one malformed format, so every entry must
  // raise its own error.
  const std::function<void()> calls[] = {
      [] { setCursor(26, 1); },
      [] { setCursor(1, 81); },
      [] { setCursor(0); },
      [] { setColour(32, 0); },
      [] { setColour(2, 16); },
      [] { setColour(2, 0, 16); },
      [] { readCell(4000); },
      [] { readCell(-2); },
      [] { writeCell(4000, 1); },
      [] { writeCell(0, 256); },
      [] { printFormatted(std::string(25, '#'), 1); },
      [] { printFormatted("#.#", 1); },
      [] { scrollWindow(ScrollDirection::up, 1, 0, 1, 5, 80, 7); },
  };
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.kind, ProgramEnd::Kind::fatal);
      EXPECT_EQ(end.text, "Illegal function call");
    }
  }
}

TEST_F(ScreenTest, ClearScreenAndKeyLine) {
  setColour(2, 0);
  at(10, 10);
  printText("X");
  clearScreen();
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
  EXPECT_EQ(screen.charAt(24, 1), ' ');
  EXPECT_EQ(screen.charAt(25, 1), 0);
  EXPECT_EQ(screen.attrAt(10, 10), 2);
  // Another colour than the one used for clearing, so the row must take the colour current at the
  // time of hideKeyLine.
  setColour(7, 0);
  at(25, 1);
  printText("Z");
  hideKeyLine();
  EXPECT_EQ(screen.charAt(25, 1), 0);
  EXPECT_EQ(screen.attrAt(25, 1), 7);
}

}  // namespace
}  // namespace console
