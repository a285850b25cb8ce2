#include "server/accounts/account_name.h"

#include <gtest/gtest.h>

namespace server::accounts {
namespace {

TEST(AccountName, TakesWhatTheNameFieldTakesAndNothingElse) {
  struct Case {
    std::string name;
    bool accepted;
  };
  const Case cases[] = {
      {"Brand", true},
      {"X", true},
      {"ABCDEFGHIJKLMN", true},  // the field's 14
      {"ABCDEFGHIJKLMNO", false},
      {"", false},
      {"Sir Brand-2.0!", true},  // blanks, digits and signs as the field types them
      {"Bob \"the\"", false},    // the chronicle quotes names
      {" Brand", false},
      {"Brand ", false},
      {"Br\tand", false},
      {"Br\x1b"
       "and",
       false},
      {"Br\x7f", false},
      {"Br\xc3\xa9nd", false},  // UTF-8 é: ASCII alone
      {"admin", false},
      {"ROOT", false},
      {"Guest", false},
      {"iskarn", false},
      {"System", false},
      {"Server", false},
      {"administrators", true},  // reserved names are whole names, not prefixes
  };
  for (const Case& c : cases) {
    const std::optional<std::string> problem = accountNameProblem(c.name);
    EXPECT_EQ(!problem, c.accepted) << "'" << c.name << "': " << problem.value_or("accepted");
    if (problem) {
      EXPECT_FALSE(problem->empty());
    }
  }
}

TEST(AccountName, KeysFoldLettersAlone) {
  EXPECT_EQ(accountNameKey("Brand"), accountNameKey("BRAND"));
  EXPECT_EQ(accountNameKey("brand"), "BRAND");
  EXPECT_EQ(accountNameKey("sir brand-2"), "SIR BRAND-2");
  EXPECT_NE(accountNameKey("Brand"), accountNameKey("Brand2"));
  EXPECT_NE(accountNameKey("A B"), accountNameKey("AB"));
}

}  // namespace
}  // namespace server::accounts
