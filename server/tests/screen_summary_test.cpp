/*
 * Checks which player name is read from a screen's raw cells, and which kind of screen each
 * program in a sitting's hand-over stands for.
 */
#include "server/screen_summary.h"

#include <gtest/gtest.h>

namespace server {
namespace {

// Rows count from 1. A cell takes two bytes and only the first, its character, is filled, so every
// attribute stays zero.
console::window::Cells withRow(int row, const std::string& text) {
  console::window::Cells cells{};
  for (size_t i = 0; i < text.size(); ++i) {
    cells[(row - 1) * console::window::kRowBytes + i * 2] = static_cast<uint8_t>(text[i]);
  }
  return cells;
}

TEST(ScreenSummary, ReadsTheCharacterFromTheLandsStatusLine) {
  EXPECT_EQ(characterOnScreen(withRow(20, "   ABRAND the WARRIOR      COMBAT STR  = 26")),
            "ABRAND");
  EXPECT_EQ(characterOnScreen(withRow(20, "   TREASURE   = 0")), "");
  EXPECT_EQ(characterOnScreen(withRow(19, "   ABRAND the WARRIOR")), "");
  EXPECT_EQ(characterOnScreen(console::window::Cells{}), "");
}

TEST(ScreenSummary, FollowsTheHandOversOfASitting) {
  std::string program;
  std::vector<std::string> screens;
  for (int i = 0; i < 4; ++i) {
    // Each answer feeds the next call, starting from an empty name; the fourth step must come back
    // to the menu.
    program = programAfter(program);
    screens.push_back(screenOfProgram(program));
  }
  EXPECT_EQ(screens, (std::vector<std::string>{"title", "menu", "land", "menu"}));
}

}  // namespace
}  // namespace server
