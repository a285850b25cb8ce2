#include <gtest/gtest.h>

#include <string>

#include "console/core/screen_store.h"
#include "console/testing/testing.h"
#include "game/chronicle.h"

namespace game {
namespace {

// Expected rows are written with '|' for the bar, '=' for the horizontal bar, '+' for the
// crossing and '^' for the bar meeting from above.
std::string cp437(std::string row) {
  for (char& c : row) {
    if (c == '|') c = static_cast<char>(179);
    if (c == '=') c = static_cast<char>(196);
    if (c == '+') c = static_cast<char>(197);
    if (c == '^') c = static_cast<char>(193);
  }
  return row;
}

std::string row(int n) { return console::testing::rowText(n); }

LogRecord record(const char* name, const char* type, float rating, float turns, float treasure,
                 float experience, float combatStr, float psyPower, float iskarn, float stones,
                 float helm, const char* cause, float stamina) {
  return LogRecord{name,   type,   rating, turns, treasure, experience, combatStr, psyPower,
                   iskarn, stones, helm,   cause, stamina,  4,          1};
}

const std::string kBody =
    cp437("                      |  |      |      |   |      |  |     |     |              ");

TEST(ChronicleDisplay, OneRecordInTheRuledTable) {
  console::testing::ScriptedConsole scripted("");
  Game g;
  g.logCount = 1;
  g.logTable[1] = record("BRAND", "WARRIOR", 3, 120, 350, 25, 31, 24, 0, 0, 0, " ", 113);
  showChronicle(g);
  const char* expected[] = {
      "                           "
      "   The ISKARN Log   "
      "                                 ",
      "",
      "Of Those Who Went Before Ye ...",
      "",
      "                      |         |EXPERIENCE       |STRENGTH|     |              ",
      "                      |RATING   |      |STAMINA   |COMBAT  |FINDS|CAUSE         ",
      "  NAME-CHARACTER TYPE |  |TURNS |      |   |GOLD  |  |PSYCH|A(S)H|  OF DEATH ...",
      "======================+==+======+======+===+======+==+=====+=====+==============",
      " 1 BRAND-WARRIOR      | 3|   120|    25|113|   350|31|   24|N(0)N|              ",
  };
  for (int r = 1; r <= 9; ++r) {
    std::string want = cp437(expected[r - 1]);
    want.resize(80, ' ');
    EXPECT_EQ(row(r), want) << "row " << r;
  }
  for (int r = 10; r <= 17; ++r) EXPECT_EQ(row(r), kBody) << "row " << r;
  EXPECT_EQ(row(18), cp437("======================^==^======^======^===^======^==^=====^=====^"
                           "=============="));

  const console::ScreenStore& s = console::screenStore();
  EXPECT_EQ(s.attrAt(1, 28), 0x70);
  EXPECT_EQ(s.attrAt(1, 47), 0x70);
  EXPECT_EQ(s.attrAt(1, 48), 0x07);  // the cleared screen around the title
  EXPECT_EQ(s.attrAt(3, 1), 0x02);
  EXPECT_EQ(s.attrAt(5, 34), 0x0E);  // heads in yellow
  EXPECT_EQ(s.attrAt(5, 33), 0x02);  // rules in green
  EXPECT_EQ(s.attrAt(9, 2), 0x0E);   // the record's number in yellow
  EXPECT_EQ(s.attrAt(9, 4), 0x02);   // the rest in green
  EXPECT_EQ(s.attrAt(9, 61), 0x02);
  EXPECT_EQ(s.textAttr, 0x02);
}

TEST(ChronicleDisplay, TenRecordsWithOverflowingFields) {
  console::testing::ScriptedConsole scripted("");
  Game g;
  g.logCount = 10;
  for (int k = 1; k <= 9; ++k) {
    g.logTable[k] = record("GRIM", "DRUID", 0, 7, 0, 5, 0, 7, 0, 0, 0, "WRAITH", 0);
  }
  g.logTable[2] = record("ABCDEFGHIJKLMN", "BARBARIAN", 28, 999999, 0.4f, 2.5f, 77, 89, 1, 6, 1,
                         "EXHAUSTION", 125);
  g.logTable[10] = record("ABCDEFGHIJKLMN", "BARBARIAN", 12, 9999, 1234567, 123456, 0, 7, 1, 6, 1,
                          "DROWNING", 0);
  showChronicle(g);
  EXPECT_EQ(row(9), cp437(" 1 GRIM-DRUID         | 0|     7|     5|  0|     0| 0|    7|N(0)N|"
                          "WRAITH        "));
  // A long name is cut to ten characters and with BARBARIAN covers the rule at column 23.
  EXPECT_EQ(row(10), cp437(" 2 ABCDEFGHIJ-BARBARIAN28|999999|     3|125|     0|77|   89|Y(6)Y|"
                           "EXHAUSTION    "));
  EXPECT_EQ(row(17), row(9).replace(1, 1, "9"));
  // The tenth row lies on the bottom rule; " 10 " moves the name one column on and the rating
  // covers the type's last letter; the treasure's "%" form runs over the rule at column 51
  // until the combat strength is printed over its last digit.
  EXPECT_EQ(row(18), cp437(" 10 ABCDEFGHIJ-BARBARIA12^  9999^123456^  0^%123456 0^==  7^Y(6)Y^"
                           "DROWNING======"));
}

}  // namespace
}  // namespace game
