// The schema: made once, left alone when current, refused when newer, made once by several
// servers starting together, and holding the rows the server keeps.
#include "server/store/migrations.h"

#include <gtest/gtest.h>

#include <thread>

#include "server/store/database.h"
#include "server/store/tests/backends.h"

namespace server::store {
namespace {

using testing::BackendTest;
using MigrationsTest = BackendTest;

// Returns -1 when there is no row, so a broken schema fails the comparison instead of reading past
// the end. It uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns
// a value.
int64_t version(Database& db) {
  const std::vector<Row> rows = db.query("SELECT version FROM schema_version");
  EXPECT_EQ(rows.size(), 1u);
  return rows.empty() ? -1 : rows[0].integer(0);
}

TEST_P(MigrationsTest, ASecondMigrationChangesNothing) {
  std::unique_ptr<Database> db = open();
  migrate(*db);
  EXPECT_EQ(version(*db), latestSchemaVersion());
  // This row is the witness: had a later migration made the tables anew, the count at the end
  // would not be 1.
  db->execute(
      "INSERT INTO accounts (name, name_key, password_hash, created) VALUES ($1, $2, $3, $4)",
      {std::string("Ann"), std::string("ann"), std::string("h"), int64_t{1}});
  migrate(*db);
  // Repeats the migration through a second connection, as a restarted server would; the temporary
  // connection closes at the end of this statement.
  migrate(*openDatabase(where()));
  EXPECT_EQ(version(*db), latestSchemaVersion());
  EXPECT_EQ(db->query("SELECT COUNT(*) FROM accounts")[0].integer(0), 1);
}

TEST_P(MigrationsTest, ANewerSchemaIsRefusedAndLeftAsItIs) {
  std::unique_ptr<Database> db = open();
  migrate(*db);
  // One past the latest version stands for a database that a newer server has already migrated.
  db->execute("UPDATE schema_version SET version = $1", {latestSchemaVersion() + 1});
  try {
    migrate(*db);
    FAIL() << "migrated";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
  }
  // Reads through the same connection, so it also shows that the refusal left the connection
  // usable.
  EXPECT_EQ(version(*db), latestSchemaVersion() + 1);
}

TEST_P(MigrationsTest, ServersStartingTogetherMigrateOnce) {
  std::vector<std::unique_ptr<Database>> connections;
  // Each thread gets a connection of its own, opened before any thread starts, so that only
  // migrate runs concurrently.
  for (int i = 0; i < 4; ++i) connections.push_back(open());
  // Sized in advance, so each thread writes its own element without a lock; the strings are read
  // only after the joins.
  std::vector<std::string> errors(connections.size());
  std::vector<std::thread> starts;
  for (size_t i = 0; i < connections.size(); ++i) {
    // The index is captured by value because the loop goes on changing it. The exception is caught
    // inside the thread, since one that escaped would end the whole process.
    starts.emplace_back([&, i] {
      try {
        migrate(*connections[i]);
      } catch (const std::exception& e) {
        errors[i] = e.what();
      }
    });
  }
  for (std::thread& start : starts) start.join();
  for (const std::string& error : errors) EXPECT_EQ(error, "");
  EXPECT_EQ(version(*connections[0]), latestSchemaVersion());
}

TEST_P(MigrationsTest, TheSchemaKeepsItsKeysAndBytes) {
  std::unique_ptr<Database> db = open();
  migrate(*db);
  const auto addAccount = [&](const char* name, const char* key) {
    return db
        ->query(
            "INSERT INTO accounts (name, name_key, password_hash, created) "
            "VALUES ($1, $2, $3, $4) RETURNING id",
            {std::string(name), std::string(key), std::string("h"), int64_t{1}})[0]
        .integer(0);
  };
  // RETURNING id hands back the key the database assigned; the second account's id must be the
  // greater.
  const int64_t ann = addAccount("Ann", "ann");
  EXPECT_GT(addAccount("Bob", "bob"), ann);
  EXPECT_THROW(addAccount("ANN", "ann"), DatabaseError);  // the folded name is unique
  // The insert names neither column, so these are the schema's defaults, compared as text so that
  // both backends have to give the same form.
  EXPECT_EQ(db->query("SELECT watchable, locked FROM accounts WHERE id = $1", {ann})[0].columns,
            (std::vector<std::optional<std::string>>{"1", "0"}));

  // In the DO UPDATE part, excluded is the row that could not be inserted, so the second call
  // overwrites the first one's values.
  const std::string upsert =
      "INSERT INTO chronicles (account_id, chronicle, updated) VALUES ($1, $2, $3) "
      "ON CONFLICT (account_id) DO UPDATE SET chronicle = excluded.chronicle, "
      "updated = excluded.updated";
  // The lengths are explicit because each string holds a zero byte, where a plain C string would
  // end: first would shrink from 4 bytes to 1. The byte 0xfe is not valid UTF-8 either, so
  // treating the column as text would show.
  const std::string first("\x1a\0\r\n", 4), second("\xfe\0\xff", 3);
  db->execute(upsert, {ann, Bytes{first}, int64_t{10}});
  db->execute(upsert, {ann, Bytes{second}, int64_t{20}});
  const std::vector<Row> kept =
      db->query("SELECT chronicle, updated FROM chronicles WHERE account_id = $1", {ann});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].text(0), second);
  EXPECT_EQ(kept[0].integer(1), 20);
}

ISKARN_ON_EVERY_BACKEND(MigrationsTest);

}  // namespace
}  // namespace server::store
