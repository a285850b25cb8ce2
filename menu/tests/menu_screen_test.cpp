#include "menu/menu_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core/key_queue.h"
#include "console/core/keyboard.h"
#include "console/core/program_end.h"
#include "console/testing/testing.h"

namespace menu {
namespace {

// Keys typed while the previous program handed over wait in the type-ahead; the menu throws them
// away before it waits, so none of them chooses anything.
TEST(MenuScreen, KeysTypedBeforeThePromptAreDiscarded) {
  const std::vector<std::string> typedAhead = {"A", "b", "C", "\x1B", console::extendedKey(81)};
  console::testing::ScriptedConsole console("{dump}{Esc}");
  for (const std::string& key : typedAhead) console::typeAhead().push(key);
  try {
    showMenu();
    FAIL() << "the menu returned";
  } catch (const console::ProgramEnd& end) {
    EXPECT_EQ(end.kind, console::ProgramEnd::Kind::exit);
  }
  // The one dump is the menu waiting for its choice, not the pager and not the cleared screen.
  const std::string& dumps = console.dumps();
  EXPECT_NE(dumps.find("Enter your choice ( A, B, C,  or ESC )"), std::string::npos) << dumps;
  EXPECT_EQ(dumps.find("Active Keys:"), std::string::npos) << dumps;
}

}  // namespace
}  // namespace menu
