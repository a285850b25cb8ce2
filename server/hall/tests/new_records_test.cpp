#include "server/hall/new_records.h"

#include <gtest/gtest.h>

#include "server/hall/chronicle_records.h"

namespace server::hall {
namespace {

using Lines = std::vector<std::string>;

// "1".."n": distinct records by their lines.
Lines numbered(int from, int to) {
  Lines lines;
  for (int i = from; i <= to; ++i) lines.push_back(std::to_string(i));
  return lines;
}

Lines joined(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(NewRecords, TheRecordsAppendedSinceTheLastReading) {
  const struct {
    const char* what;
    Lines before;
    Lines now;
    Lines appended;
  } cases[] = {
      {"a first record on a new disk", {}, {"1"}, {"1"}},
      {"nothing written", numbered(1, 4), numbered(1, 4), {}},
      {"one appended, none dropped", numbered(1, 8), numbered(1, 9), {"9"}},
      {"a tenth: the oldest dropped", numbered(1, 9), numbered(2, 10), {"10"}},
      {"three writes in one reading, two dropped",
       numbered(1, 8),
       numbered(3, 11),
       {"9", "10", "11"}},
      {"more written than the file keeps", numbered(1, 9), numbered(20, 28), numbered(20, 28)},
      {"a record equal to one held", {"a", "b"}, {"a", "b", "b"}, {"b"}},
      {"nine equal records, and a tenth equal: nothing to tell apart",
       Lines(9, "a"),
       Lines(9, "a"),
       {}},
      {"equal records and a drop", {"a", "b", "a"}, {"b", "a", "a"}, {"a"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(appendedLines(c.before, c.now), c.appended) << c.what;
  }
}

TEST(NewRecords, TheAccountKeepsItsLatestNine) {
  EXPECT_EQ(latestRecords(numbered(1, 3), {"4"}), numbered(1, 4));
  EXPECT_EQ(latestRecords(numbered(1, 8), numbered(9, 12)), numbered(4, 12));
  // Two games of one account: each one's records join what the account holds by then.
  const Lines first = latestRecords(numbered(1, 8), {"a"});
  EXPECT_EQ(latestRecords(first, {"b"}), joined(numbered(2, 8), {"a", "b"}));
}

TEST(NewRecords, AFollowerCountsEachLineItAppends) {
  ChronicleFollower follower(chronicleBytes(numbered(1, 9)));
  EXPECT_TRUE(follower.take(chronicleBytes(numbered(1, 9))).empty());

  const auto first = follower.take(chronicleBytes(joined(numbered(2, 9), {"x"})));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].line, "x");
  EXPECT_EQ(first[0].occurrence, 1);

  // The same line saved again is this game's second of it.
  const auto second = follower.take(chronicleBytes(joined(numbered(3, 9), {"x", "x"})));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].occurrence, 2);

  // A reading of no whole file changes nothing; the next whole one is read against the last.
  EXPECT_TRUE(follower.take("").empty());
  const auto third = follower.take(chronicleBytes(joined(numbered(4, 9), {"x", "x", "y"})));
  ASSERT_EQ(third.size(), 1u);
  EXPECT_EQ(third[0].line, "y");
}

}  // namespace
}  // namespace server::hall
