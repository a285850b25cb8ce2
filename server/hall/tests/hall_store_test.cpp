// The hall's transaction and questions on every backend: two games of one account at once keep
// both their records in the hall and in the account's chronicle; a resumed game's records, kept
// before, are not kept again; the top of the hall by rating with its filters and pages.
#include "server/hall/hall_store.h"

#include <gtest/gtest.h>

#include "server/hall/chronicle_records.h"
#include "server/store/tests/backends.h"

namespace server::hall {
namespace {

using store::testing::BackendTest;

// A record as the game writes it: `name`, `type` (its key follows), `rating`; dead when a cause
// is given.
std::string recordLine(const std::string& name, const std::string& type, int rating,
                       const std::string& cause = " ") {
  static const std::map<std::string, int> kKeys = {{"WIZARD", 1},  {"THINKER", 2}, {"BARBARIAN", 3},
                                                   {"WARRIOR", 4}, {"DRUID", 5},   {"PEASANT", 6}};
  const bool dead = cause != " ";
  return "\"" + name + "\",\"" + type + "\"," + std::to_string(rating) + ",120,350,25," +
         (dead ? "0" : "31") + ",24,0,0,0,\"" + cause + "\"," + (dead ? "0" : "113") + "," +
         std::to_string(kKeys.at(type)) + ",1";
}

class HallStoreTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    db_ = open();
    store::migrate(*db_);
    for (const char* name : {"ann", "bo"}) {
      db_->execute(
          "INSERT INTO accounts (name, name_key, password_hash, created) VALUES ($1, UPPER($1), "
          "'x', 0)",
          {std::string(name)});
    }
  }

  std::vector<int64_t> keep(int64_t account, const std::string& game,
                            std::vector<AppendedRecord> records) {
    AppendedByGame appended;
    appended.accountId = account;
    appended.player = account == 1 ? "ann" : "bo";
    appended.gameId = game;
    appended.records = std::move(records);
    appended.recording = "{# The ISKARN 2.4 recording of " + game + "}\n";
    appended.now = 1700000000;
    return keepAppended(*db_, appended);
  }

  std::vector<std::string> namesOf(const HallQuery& query) {
    std::vector<std::string> names;
    for (const HallRow& row : topOfHall(*db_, query)) names.push_back(row.name);
    return names;
  }

  std::unique_ptr<store::Database> db_;
};

TEST_P(HallStoreTest, TwoGamesOfOneAccountAndAResumedOneKeepEachRecordOnce) {
  std::vector<std::string> held;
  for (int i = 1; i <= 8; ++i) held.push_back(recordLine("OLD" + std::to_string(i), "DRUID", 1));
  replaceChronicle(*db_, 1, chronicleBytes(held), 0);

  const std::string first = recordLine("ALPHA", "WIZARD", 5);
  const std::string second = recordLine("BETA", "WARRIOR", 7, "WRAITH");
  const std::vector<int64_t> ids = keep(1, "game-a", {{first, 1}});
  ASSERT_EQ(ids.size(), 1u);
  ASSERT_EQ(keep(1, "game-b", {{second, 1}}).size(), 1u);

  // Both games' records join what the account held, the oldest dropped past nine.
  std::vector<std::string> expected(held.begin() + 1, held.end());
  expected.push_back(first);
  expected.push_back(second);
  EXPECT_EQ(chronicleLines(accountChronicle(*db_, 1)), expected);

  // Game a resumed from its recording appends its record again: nothing more is kept. A second
  // save of the same line in that game is a record of its own.
  EXPECT_TRUE(keep(1, "game-a", {{first, 1}}).empty());
  EXPECT_EQ(chronicleLines(accountChronicle(*db_, 1)), expected);
  EXPECT_EQ(keep(1, "game-a", {{first, 2}}).size(), 1u);

  const std::vector<HallRow> rows = topOfHall(*db_, {});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "BETA");
  EXPECT_FALSE(rows[0].alive);
  EXPECT_EQ(rows[0].cause, "WRAITH");
  EXPECT_EQ(rows[1].name, "ALPHA");
  EXPECT_TRUE(rows[1].alive);
  EXPECT_EQ(rows[1].cause, "");
  EXPECT_EQ(rows[1].player, "ann");
  EXPECT_EQ(hallRecording(*db_, ids[0]), "{# The ISKARN 2.4 recording of game-a}\n");
  EXPECT_EQ(hallRecording(*db_, 999), std::nullopt);
}

TEST_P(HallStoreTest, TheTopByRatingWithItsFiltersAndPages) {
  keep(1, "g1", {{recordLine("A1", "WIZARD", 3), 1}, {recordLine("A2", "DRUID", 9), 1}});
  keep(2, "g2", {{recordLine("B1", "WIZARD", 9), 1}, {recordLine("B2", "WIZARD", 12), 1}});
  keep(2, "g3", {{recordLine("B3", "PEASANT", 0, "DROWNING"), 1}});

  EXPECT_EQ(namesOf({}), (std::vector<std::string>{"B2", "A2", "B1", "A1", "B3"}));
  EXPECT_EQ(namesOf({"WIZARD", "", 20, 0}), (std::vector<std::string>{"B2", "B1", "A1"}));
  EXPECT_EQ(namesOf({"", "ANN", 20, 0}), (std::vector<std::string>{"A2", "A1"}));
  EXPECT_EQ(namesOf({"WIZARD", "BO", 20, 0}), (std::vector<std::string>{"B2", "B1"}));
  EXPECT_TRUE(namesOf({"", "NOBODY", 20, 0}).empty());
  // A page of two brings a third row, which says that more follow.
  EXPECT_EQ(namesOf({"", "", 2, 1}), (std::vector<std::string>{"A2", "B1", "A1"}));
  EXPECT_EQ(namesOf({"", "", 2, 4}), (std::vector<std::string>{"B3"}));
}

TEST_P(HallStoreTest, AChronicleImportedAndTheGamesThatHoldALease) {
  EXPECT_EQ(accountChronicle(*db_, 2), "");
  const std::string bytes = chronicleBytes({recordLine("X", "THINKER", 2)});
  replaceChronicle(*db_, 2, bytes, 5);
  EXPECT_EQ(accountChronicle(*db_, 2), bytes);
  replaceChronicle(*db_, 2, "", 6);
  EXPECT_EQ(accountChronicle(*db_, 2), "");

  db_->execute(
      "INSERT INTO games (id, account_id, token_hash, instance, lease_until, started) VALUES "
      "('g', 2, 'h', 'here', 100, 0)");
  EXPECT_TRUE(accountHasGame(*db_, 2, 100));
  EXPECT_FALSE(accountHasGame(*db_, 2, 101));
  EXPECT_FALSE(accountHasGame(*db_, 1, 50));
}

ISKARN_ON_EVERY_BACKEND(HallStoreTest);

}  // namespace
}  // namespace server::hall
