#include "game/line_input.h"

#include <gtest/gtest.h>

#include <string>

#include "console/core/program_end.h"
#include "console/core/screen_store.h"
#include "console/testing/testing.h"

namespace game {
namespace {

const std::string kShade(1, static_cast<char>(177));
const std::string kBlock(1, static_cast<char>(178));

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

Game nameField() {
  Game g;
  g.promptText = "Choose your character's name ... ";
  g.promptRow = 22;
  g.promptCol = 4;
  g.fieldRow = 22;
  g.fieldCol = 40;
  g.fieldLen = 14;
  return g;
}

// Runs the field on `script`; true if it returned (Enter), false if it was still waiting for a
// key when the script ran out.
bool type(Game& g, const std::string& script) {
  console::testing::ScriptedConsole scripted(script);
  try {
    lineInput(g);
    return true;
  } catch (const console::ProgramEnd& end) {
    EXPECT_EQ(end.kind, console::ProgramEnd::Kind::scriptEnded);
    return false;
  }
}

std::string field() { return console::testing::rowText(22).substr(39, 14); }

TEST(LineInput, ReturnsTheTextTyped) {
  struct Case {
    const char* script;
    const char* text;
  };
  const Case cases[] = {
      {"brand{Enter}", "BRAND"},                                // letters in capitals
      {"ABCDEFGHIJKLMNO{Enter}", "ABCDEFGHIJKLMN"},             // the 15th is refused
      {"AB{Backspace}C{Enter}", "AC"},                          //
      {"{Backspace}{Backspace}A{Enter}", "A"},                  // nothing to delete
      {"ABC{Del}xy{Enter}", "XY"},                              // Del clears the field
      {"{Enter}", ""},                                          //
      {"A{Tab}{F1}{Up}{Home}B{Enter}", "AB"},                   // Tab and extended keys do nothing
      {"1 .,-'{Enter}", "1 .,-'"},                              // as typed
      {"A\"B{Esc}{Ctrl-A}{code 127}{code 31}C{Enter}", "ABC"},  // refused: quote, controls
      {"\xe9\x80z{Enter}", "\xe9\x80Z"},                        // code page glyphs are kept
      {"ABCDEFGHIJKLMN{Backspace}{Backspace}XY{Enter}", "ABCDEFGHIJKLXY"},
  };
  for (const Case& c : cases) {
    Game g = nameField();
    ASSERT_TRUE(type(g, c.script)) << c.script;
    EXPECT_EQ(g.inKey, c.text) << c.script;
    // The shading is gone: the text, then blanks to the field's end.
    EXPECT_EQ(field(), std::string(c.text) + std::string(14 - std::string(c.text).size(), ' '))
        << c.script;
  }
}

TEST(LineInput, DrawsThePromptTheShadedFieldAndTheCursorBlock) {
  struct Case {
    const char* script;
    std::string field;
  };
  const Case cases[] = {
      {"", kBlock + repeat(kShade, 13)},
      {"abc", "ABC" + kBlock + repeat(kShade, 10)},
      {"ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN"},  // full: no cursor block
      {"ABCDEFGHIJKLMN{Backspace}", "ABCDEFGHIJKLM" + kBlock},
      {"AB{Backspace}", "A" + kBlock + repeat(kShade, 12)},
      {"ABC{Del}", kBlock + repeat(kShade, 13)},
      {"ABC{Del}D", "D" + kBlock + repeat(kShade, 12)},
  };
  for (const Case& c : cases) {
    Game g = nameField();
    ASSERT_FALSE(type(g, c.script)) << c.script;
    EXPECT_EQ(field(), c.field) << c.script;
    EXPECT_EQ(console::testing::rowText(22).substr(0, 39), "   " + g.promptText + "   ");
    EXPECT_EQ(console::testing::rowText(22).substr(53), std::string(27, ' '));
    EXPECT_FALSE(console::screenStore().cursorShown);
  }
}

TEST(LineInput, PrintsInTheColourOfTheCall) {
  console::testing::ScriptedConsole scripted("ab{Enter}");
  console::setColour(14, 0);
  Game g = nameField();
  lineInput(g);
  for (int col = 4; col <= 53; ++col) {
    if (console::screenStore().charAt(22, col) != ' ') {
      EXPECT_EQ(console::screenStore().attrAt(22, col), 14) << col;
    }
  }
}

}  // namespace
}  // namespace game
