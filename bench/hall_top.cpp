// hall_top WHERE [ROWS] [RUNS]: the hall of fame's top 20 in a table of ROWS records (default
// 1,000,000): in all, of one character type, and of one player; the median and 90th percentile
// of RUNS queries each (default 300), in milliseconds. WHERE as the server's database is given
// (a directory for SQLite, a postgresql:// URL); the rows are made once and kept there.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "server/store/database.h"

namespace {

using server::store::Database;
using server::store::Value;

// Account ids run from 1 to this number, both in the rows made by fill and in the ids that the
// player query asks for, so the two must share it.
constexpr int64_t kAccounts = 20000;
constexpr size_t kRowsPerStatement = 100;  // 15 values each: well within SQLite's limit
const char* const kTypes[] = {"WIZARD", "WARRIOR", "PRIEST", "THIEF",
                              "RANGER", "BARD",    "MONK",   "KNIGHT"};

// A fixed sequence, so that every run and both backends hold the same rows.
struct Sequence {
  // A fixed start value: change it and new tables get other rows, so their timings no longer
  // compare with older ones.
  uint64_t state = 0x2545f4914f6cdd1dULL;
  uint64_t next() {
    // The product wraps modulo 2^64, which unsigned arithmetic allows. The low bits of such a
    // generator repeat after short periods, so the shift drops 33 of them and leaves a value below
    // 2^31.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
  }
};

// Adds rows in whole statements of kRowsPerStatement, so the count is rounded up: asked for 250,
// it makes 300. The SQL text is built once and executed with fresh values each time.
void fill(Database& db, int64_t rows) {
  std::string insert =
      "INSERT INTO hall (account_id, player, line, name, character_type, rating, turns, treasure, "
      "experience, alive, cause, recording_id, game_id, ended) VALUES ";
  // Must equal both the number of columns named above and the number of values each row appends
  // below.
  constexpr int kColumns = 14;
  for (size_t r = 0; r < kRowsPerStatement; ++r) {
    insert += r ? ", (" : "(";
    for (int c = 1; c <= kColumns; ++c) {
      // The numbering runs on from row to row: the first row takes $1 to $14, the second starts at
      // $15 and the last ends at $1400.
      insert += "$" + std::to_string(r * kColumns + c) + (c < kColumns ? ", " : ")");
    }
  }
  Sequence sequence;
  int64_t made = 0;
  while (made < rows) {
    db.transaction([&] {
      // One transaction covers up to 1000 statements, or 100,000 rows, so a million rows need ten
      // commits.
      for (int s = 0; s < 1000 && made < rows; ++s, made += kRowsPerStatement) {
        std::vector<Value> values;
        values.reserve(kRowsPerStatement * kColumns);
        for (size_t r = 0; r < kRowsPerStatement; ++r) {
          const int64_t account = static_cast<int64_t>(sequence.next() % kAccounts) + 1;
          const char* type = kTypes[sequence.next() % std::size(kTypes)];
          const int64_t rating = static_cast<int64_t>(sequence.next() % 100000);
          const std::string player = "player" + std::to_string(account);
          const std::string name = "Hero" + std::to_string(sequence.next() % 100000);
          // A braced list is evaluated from left to right, so the draws inside it keep a fixed
          // order. Rows of one statement share game_id and ended, which come from `made` alone,
          // while recording_id counts up by one per row.
          values.insert(
              values.end(),
              {account, player,
               name + " the " + type + " rated " + std::to_string(rating) +
                   " slain by a troll on turn 1234",
               name, std::string(type), rating, static_cast<int64_t>(sequence.next() % 5000),
               static_cast<double>(sequence.next() % 100000) / 10,
               static_cast<double>(sequence.next() % 1000000) / 10,
               static_cast<int64_t>(sequence.next() % 2), std::string("a troll"),
               made + static_cast<int64_t>(r) + 1, std::string("g") + std::to_string(made),
               int64_t{1798848000} + made});
        }
        db.execute(insert, values);
      }
    });
  }
}

double percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<size_t>(p * (samples.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hall_top WHERE [ROWS] [RUNS]\n");
    return 2;
  }
  const int64_t rows = argc > 2 ? std::atoll(argv[2]) : 1000000;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 300;
  try {
    std::unique_ptr<Database> db = server::store::openDatabase(argv[1]);
    server::store::migrate(*db);
    // Rows kept from an earlier run count towards the total, so only the shortfall is made.
    const int64_t held = db->query("SELECT COUNT(*) FROM hall")[0].integer(0);
    if (held < rows) {
      const auto start = std::chrono::steady_clock::now();
      fill(*db, rows - held);
      // Refreshes the planner's statistics after the bulk insert, so that the queries are planned
      // for the table as it now stands.
      db->execute("ANALYZE");
      std::printf("%s: %lld rows made in %.1f s\n", std::string(db->kind()).c_str(),
                  static_cast<long long>(rows - held),
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const std::string columns =
        "SELECT id, player, name, character_type, rating, turns, treasure, experience, alive, "
        "cause, recording_id, ended FROM hall ";
    const struct {
      const char* what;
      std::string sql;
      bool byType, byPlayer;
    } queries[] = {
        {"top 20", columns + "ORDER BY rating DESC, id LIMIT $1", false, false},
        {"top 20 of a type",
         columns + "WHERE character_type = $2 ORDER BY rating DESC, id LIMIT $1", true, false},
        {"top 20 of a player", columns + "WHERE account_id = $2 ORDER BY rating DESC, id LIMIT $1",
         false, true},
    };
    for (const auto& q : queries) {
      std::vector<double> ms;
      size_t got = 0;
      for (int run = -10; run < runs; ++run) {  // the first ten warm the caches
        std::vector<Value> params(q.byType || q.byPlayer ? 2 : 1, int64_t{20});
        if (q.byType) params[1] = std::string(kTypes[(run + 10) % std::size(kTypes)]);
        // 7919 shares no factor with 20000, so the ids spread over the accounts without an early
        // repeat: 1, 7920, 15839, then 3758.
        if (q.byPlayer) params[1] = int64_t{(run + 10) * 7919 % kAccounts + 1};
        const auto start = std::chrono::steady_clock::now();
        got += db->query(q.sql, params).size();
        const double elapsed =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        // Warm-up runs are not timed into the samples, but their rows are in `got`, hence the
        // division by runs + 10 below.
        if (run >= 0) ms.push_back(elapsed);
      }
      std::printf("%-10s %-20s median %7.3f ms  p90 %7.3f ms  (%d runs, %.1f rows each)\n",
                  std::string(db->kind()).c_str(), q.what, percentile(ms, 0.5), percentile(ms, 0.9),
                  runs, static_cast<double>(got) / (runs + 10));
    }
  } catch (const server::store::DatabaseError& e) {
    std::fprintf(stderr, "hall_top: %s\n", e.what());
    return 1;
  }
  return 0;
}
