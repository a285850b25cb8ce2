// The pool: work on its threads, its results and its errors back on the loop's thread, and
// work refused rather than queued without end.
#include "server/store/database_workers.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <future>
#include <thread>

#include "server/store/tests/backends.h"

namespace server::store {
namespace {

using testing::BackendTest;
using DatabaseWorkersTest = BackendTest;

// What one callback received, together with the thread it ran on, so a test can check afterwards
// that the callback came back to the loop.
struct Outcome {
  std::optional<int64_t> result;
  std::string error;
  std::thread::id thread;
};

// The event loop of a test: kept waiting for work (the guard), run one handler at a time until
// the outcomes expected have come back to it.
struct Loop {
  // The callback holds a pointer to this Loop, so each test declares its Loop before the workers,
  // which makes it outlive them. The vector has no lock: it relies on callbacks running on the
  // thread that calls runUntil.
  DatabaseWorkers::Done<int64_t> collect() {
    return [this](std::optional<int64_t> result, std::string error) {
      outcomes.push_back({result, std::move(error), std::this_thread::get_id()});
    };
  }
  // run_one blocks until a handler has run, so an outcome that never comes hangs the test instead
  // of failing it.
  void runUntil(size_t count) {
    while (outcomes.size() < count) io.run_one();
  }
  boost::asio::io_context io;
  // Declared after io because it is built from io's executor. Without it the context would stop as
  // soon as it had no handler ready, and run_one would return at once.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{io.get_executor()};
  std::vector<Outcome> outcomes;
};

TEST_P(DatabaseWorkersTest, ResultsAndErrorsComeBackOnTheLoop) {
  Loop loop;
  // Carries the worker's thread id to the test thread, which compares it with its own at the end.
  std::promise<std::thread::id> workThread;
  {
    DatabaseWorkers workers(loop.io, where());
    workers.run<int64_t>(
        [&](Database& db) {
          workThread.set_value(std::this_thread::get_id());
          db.execute("CREATE TABLE n (v BIGINT)");
          db.execute("INSERT INTO n (v) VALUES ($1)", {int64_t{41}});
          return db.query("SELECT v + 1 FROM n")[0].integer(0);
        },
        loop.collect());
    // Waiting here fixes the first work's outcome at index 0; the two works queued next may finish
    // in either order.
    loop.runUntil(1);
    workers.run<int64_t>(
        [](Database& db) { return db.query("SELECT * FROM nowhere")[0].integer(0); },
        loop.collect());
    workers.run<int64_t>([](Database&) -> int64_t { throw std::runtime_error("refused"); },
                         loop.collect());
    loop.runUntil(3);
  }
  ASSERT_EQ(loop.outcomes.size(), 3u);
  EXPECT_EQ(loop.outcomes[0].result, 42);
  EXPECT_EQ(loop.outcomes[0].error, "");
  EXPECT_NE(workThread.get_future().get(), std::this_thread::get_id());
  for (const Outcome& outcome : loop.outcomes) {
    EXPECT_EQ(outcome.thread, std::this_thread::get_id());
  }
  // Two workers may finish in either order.
  const bool refusedFirst = loop.outcomes[1].error == "refused";
  // If outcomes[1] is "refused", the missing table's error is outcomes[2], and the other way
  // round.
  const std::string& missing = loop.outcomes[refusedFirst ? 2 : 1].error;
  EXPECT_EQ(loop.outcomes[refusedFirst ? 1 : 2].error, "refused");
  EXPECT_NE(missing.find("nowhere"), std::string::npos) << missing;
  EXPECT_FALSE(loop.outcomes[1].result || loop.outcomes[2].result);
}

TEST_P(DatabaseWorkersTest, AFullQueueRefusesWorkAtOnce) {
  Loop loop;
  // Two signals make the timing certain: started tells the test that the worker has taken the
  // first work, and release keeps that work running until the test lets it go.
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  DatabaseWorkers workers(loop.io, where(), 1, 1);
  workers.run<int64_t>(
      [&](Database&) {
        started.set_value();
        released.wait();
        return int64_t{1};
      },
      loop.collect());
  // Without this wait the first work might still sit in the queue when the second arrives, and the
  // second would be refused in place of the third.
  started.get_future().wait();  // the worker is busy ...
  workers.run<int64_t>([](Database&) { return int64_t{2}; }, loop.collect());  // ... one waits
  workers.run<int64_t>([](Database&) { return int64_t{3}; }, loop.collect());  // refused
  // The refusal must be the first outcome, because the first work is blocked on released and the
  // second waits behind it.
  loop.runUntil(1);
  ASSERT_EQ(loop.outcomes.size(), 1u);
  EXPECT_FALSE(loop.outcomes[0].result);
  EXPECT_NE(loop.outcomes[0].error.find("overloaded"), std::string::npos) << loop.outcomes[0].error;
  // This has to come before the next runUntil, which would otherwise wait forever for the blocked
  // work. The single worker then finishes 1 before it takes up 2.
  release.set_value();
  loop.runUntil(3);
  EXPECT_EQ(loop.outcomes[1].result, 1);
  EXPECT_EQ(loop.outcomes[2].result, 2);
}

ISKARN_ON_EVERY_BACKEND(DatabaseWorkersTest);

// A plain TEST, since the path is fixed and needs no backend. Building the pool does not throw;
// the failure to open arrives through the callback, and the work itself is not called.
TEST(DatabaseWorkers, AConnectionThatCannotOpenIsTheWorksError) {
  Loop loop;
  DatabaseWorkers workers(loop.io, "/nonexistent/iskarn-state");
  bool ran = false;
  workers.run<int64_t>(
      [&](Database&) {
        ran = true;
        return int64_t{0};
      },
      loop.collect());
  loop.runUntil(1);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(loop.outcomes[0].result);
  EXPECT_NE(loop.outcomes[0].error.find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace server::store
