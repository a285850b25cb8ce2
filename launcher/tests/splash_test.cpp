#include "launcher/splash.h"

#include <gtest/gtest.h>

#include <string>

#include "console/core/key_queue.h"
#include "console/core/keyboard.h"
#include "console/core/program_end.h"
#include "console/testing/testing.h"

namespace launcher {
namespace {

// Keys typed before the splash is complete wait in the type-ahead; the launcher throws them away
// before its key wait, so neither a typed Enter nor a typed Esc decides anything: the splash waits
// for the script's own Esc, and the one dump shows it.
TEST(Splash, KeysTypedBeforeTheSplashIsCompleteAreDiscarded) {
  for (const std::string typed : {"\r", "\x1B"}) {
    SCOPED_TRACE(static_cast<int>(typed[0]));
    console::testing::ScriptedConsole console("{dump}{Esc}");
    console::typeAhead().push(typed);
    try {
      run();
      ADD_FAILURE() << "the launcher returned";
    } catch (const console::ProgramEnd& end) {
      EXPECT_EQ(end.kind, console::ProgramEnd::Kind::exit);
    }
    EXPECT_NE(console.dumps().find("to Start, or ESC to Quit"), std::string::npos)
        << console.dumps();
  }
}

}  // namespace
}  // namespace launcher
