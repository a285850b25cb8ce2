/*
 * Feeds made-up kernel and privilege support, with settings, to sandboxShortfalls and reduces each
 * returned line to a keyword. The table can then state what is missing without repeating the full
 * wording, and no case depends on the machine that runs the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/sandbox/sandbox.h"

namespace server::sandbox {
namespace {

// Each shortfall by a word of its line: what the server logs once at its start.
std::vector<std::string> keywordsOf(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    for (const char* word :
         {"its own user id", "network namespace", "no Landlock", "files alone", "call filter"}) {
      // A line with none of these words adds nothing to the result, so a new kind of shortfall
      // needs its word in the list to be seen here.
      if (line.find(word) != std::string::npos) out.push_back(word);
    }
  }
  return out;
}

TEST(SandboxShortfalls, NameWhatTheGamesGoWithoutHere) {
  struct Case {
    const char* label;
    SandboxSupport support;
    bool networkNamespace;
    bool filter;
    std::vector<std::string> expected;
  };
  // Landlock 2 and 4 lie on either side of the point where "files alone" stops being reported.
  const Case cases[] = {
      {"root, Landlock 6", {true, 6}, true, true, {}},
      {"root, Landlock 4", {true, 4}, true, true, {}},
      {"root, Debian 12's kernel", {true, 2}, true, true, {"files alone"}},
      {"root, no Landlock", {true, 0}, true, true, {"no Landlock"}},
      {"not root", {false, 6}, true, true, {"its own user id", "network namespace"}},
      {"not root, no namespace asked", {false, 6}, false, true, {"its own user id"}},
      {"the filter off", {true, 6}, true, false, {"call filter"}},
  };
  for (const Case& c : cases) {
    SandboxSettings settings;
    settings.newNetworkNamespace = c.networkNamespace;
    settings.filterSystemCalls = c.filter;
    EXPECT_EQ(keywordsOf(sandboxShortfalls(c.support, settings)), c.expected) << c.label;
  }
}

}  // namespace
}  // namespace server::sandbox
