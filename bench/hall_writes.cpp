// hall_writes [WHERE] [--games N] [--period S] [--seconds S] [--recording BYTES] [--rows N]:
// the time from a game's chronicle write to its hall transaction committed (the hall's rows, the
// recording so far, the account's chronicle), through the server's database workers, while N
// games (300) each end a game every S seconds on average (10; arrivals at random), against a
// hall that holds N rows already (100000). WHERE is a directory for SQLite (a temporary one by
// default) or a postgresql:// URL. Prints the median, p90, p99 and the largest, and then the
// same for all N games ending at once.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "server/beast.h"
#include "server/hall/hall_store.h"
#include "server/store/database_workers.h"

namespace {

using Clock = std::chrono::steady_clock;
using server::hall::AppendedByGame;
using server::store::Database;
using server::store::DatabaseWorkers;

struct Options {
  std::string where;
  int games = 300;
  double period = 10;
  double seconds = 20;
  size_t recording = 64 * 1024;
  int rows = 100000;
};

std::string recordLine(int game, int n) {
  return "\"G" + std::to_string(game) + "\",\"WIZARD\"," + std::to_string(n % 29) + "," +
         std::to_string(100 + n) + ",50,25,31,24,0,0,0,\" \",113,1," + std::to_string(n % 5960);
}

void prepare(Database& db, const Options& options) {
  server::store::migrate(db);
  db.transaction([&] {
    for (int g = 0; g < options.games; ++g) {
      db.execute(
          "INSERT INTO accounts (name, name_key, password_hash, created) VALUES ($1, $1, 'x', 0)",
          {"p" + std::to_string(g)});
    }
    for (int i = 0; i < options.rows; ++i) {
      const std::string line = recordLine(i % options.games, i);
      db.execute(
          "INSERT INTO hall (account_id, player, line, name, character_type, rating, turns, "
          "treasure, experience, alive, cause, recording_id, game_id, ended) VALUES ($1, $2, $3, "
          "$4, 'WIZARD', $5, 100, 50, 25, 1, '', 0, $6, 0)",
          {int64_t{i % options.games + 1}, "p" + std::to_string(i % options.games), line,
           "G" + std::to_string(i), int64_t{i % 29}, "old-" + std::to_string(i % 5000)});
    }
  });
}

void report(const char* what, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * ms.size()))]; };
  std::printf("%-34s %6zu writes  median %7.2f ms  p90 %7.2f ms  p99 %7.2f ms  max %7.2f ms\n",
              what, ms.size(), at(0.5), at(0.9), at(0.99), ms.back());
}

class Load {
 public:
  Load(server::asio::io_context& io, DatabaseWorkers& db, const Options& options)
      : io_(io), db_(db), options_(options), random_(7) {}

  // One game's end: its record and its recording so far, timed until the answer is back.
  void write(int game, std::vector<double>& into, std::function<void()> after = nullptr) {
    auto appended = std::make_shared<AppendedByGame>();
    appended->accountId = game + 1;
    appended->player = "p" + std::to_string(game);
    appended->gameId = "bench-" + std::to_string(game);
    appended->records = {{recordLine(game, ++sequence_), 1}};
    appended->recording.assign(options_.recording, 'k');
    appended->now = 1700000000;
    const Clock::time_point began = Clock::now();
    ++inFlight_;
    // The loop waits for the answer: the workers post it from their threads.
    auto work = std::make_shared<
        server::asio::executor_work_guard<server::asio::io_context::executor_type>>(
        io_.get_executor());
    db_.run<std::vector<int64_t>>(
        [appended](Database& db) { return server::hall::keepAppended(db, *appended); },
        [this, began, &into, after, work](std::optional<std::vector<int64_t>> ids,
                                          std::string error) {
          --inFlight_;
          if (!ids) std::fprintf(stderr, "hall_writes: %s\n", error.c_str());
          into.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
          if (after) after();
        });
  }

  // Writes arriving at random, `games / period` a second, for the time given.
  void steady(std::vector<double>& into) {
    end_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(options_.seconds));
    next(into);
  }

  int inFlight() const { return inFlight_; }

 private:
  void next(std::vector<double>& into) {
    std::exponential_distribution<double> gap(options_.games / options_.period);
    std::uniform_int_distribution<int> game(0, options_.games - 1);
    auto timer = std::make_shared<server::asio::steady_timer>(
        io_,
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(gap(random_))));
    timer->async_wait([this, timer, &into, game](const boost::system::error_code&) mutable {
      if (Clock::now() >= end_) return;
      write(game(random_), into);
      next(into);
    });
  }

  server::asio::io_context& io_;
  DatabaseWorkers& db_;
  const Options& options_;
  std::mt19937 random_;
  Clock::time_point end_;
  int sequence_ = 0;
  int inFlight_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string temporary;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (arg == "--games") {
      options.games = std::stoi(value());
    } else if (arg == "--period") {
      options.period = std::stod(value());
    } else if (arg == "--seconds") {
      options.seconds = std::stod(value());
    } else if (arg == "--recording") {
      options.recording = std::stoul(value());
    } else if (arg == "--rows") {
      options.rows = std::stoi(value());
    } else {
      options.where = arg;
    }
  }
  if (options.where.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "hall-writes-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    options.where = temporary = pattern;
  }
  try {
    prepare(*server::store::openDatabase(options.where), options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hall_writes: %s\n", e.what());
    return 1;
  }
  std::printf(
      "hall_writes: %s, %d games, a game's end every %.0f s each, %zu-byte recordings, "
      "%d rows in the hall\n",
      server::store::describeDatabase(options.where).c_str(), options.games, options.period,
      options.recording, options.rows);
  server::asio::io_context io(1);
  DatabaseWorkers db(io, options.where);
  Load load(io, db, options);
  std::vector<double> steady;
  load.steady(steady);
  io.run();
  io.restart();
  report("steady arrivals", steady);
  std::vector<double> burst;
  for (int g = 0; g < options.games; ++g) load.write(g, burst);
  io.run();
  report("every game ending at once", burst);
  if (!temporary.empty()) std::filesystem::remove_all(temporary);
  return 0;
}
