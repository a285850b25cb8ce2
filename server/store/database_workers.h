// The database's threads: a small fixed pool, each thread with a connection of its own, taking
// work from one bounded queue, so that database work never runs on the event loop's thread.
//
// run<T>(work, done): `work` runs on a worker with its connection; `done` is then posted to the
// event loop, and called there exactly once, as done(result, "") with the work's value, or as
// done(std::nullopt, error) with a sentence saying what went wrong when:
//   - work threw (a DatabaseError or any other exception: its what()),
//   - the worker's connection could not be opened (tried again for the next work),
//   - the queue was full (the database is overloaded; the work is not run).
// For work that returns nothing, return a bool. Work still queued when the pool is destroyed is
// dropped with its done uncalled; work in hand is finished. Destroy the pool before the loop.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/store/database.h"

namespace server::store {

class DatabaseWorkers {
 public:
  template <class T>
  using Done = std::function<void(std::optional<T> result, std::string error)>;

  static constexpr size_t kDefaultThreads = 2;
  static constexpr size_t kDefaultQueueLimit = 1024;

  // `where` as openDatabase takes it.
  DatabaseWorkers(boost::asio::io_context& loop, std::string where,
                  size_t threads = kDefaultThreads, size_t queueLimit = kDefaultQueueLimit);
  ~DatabaseWorkers();
  DatabaseWorkers(const DatabaseWorkers&) = delete;
  DatabaseWorkers& operator=(const DatabaseWorkers&) = delete;

  template <class T>
  void run(std::function<T(Database&)> work, Done<T> done);

 private:
  struct Job {
    std::function<void(Database&)> work;    // runs the caller's work and posts its done
    std::function<void(std::string)> fail;  // posts done with an error instead
  };
  void submit(Job job);
  void serve();  // one worker's loop

  boost::asio::io_context& loop_;
  const std::string where_;
  const size_t queueLimit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

template <class T>
void DatabaseWorkers::run(std::function<T(Database&)> work, Done<T> done) {
  auto shared = std::make_shared<Done<T>>(std::move(done));
  boost::asio::io_context& loop = loop_;
  auto fail = [shared, &loop](std::string error) {
    boost::asio::post(loop, [shared, error = std::move(error)]() mutable {
      (*shared)(std::nullopt, std::move(error));
    });
  };
  auto perform = [work = std::move(work), shared, &loop](Database& db) {
    std::optional<T> result;
    std::string error;
    try {
      result.emplace(work(db));
    } catch (const std::exception& e) {
      error = *e.what() ? e.what() : "the database work failed";
    } catch (...) {
      error = "the database work failed";
    }
    boost::asio::post(loop,
                      [shared, result = std::move(result), error = std::move(error)]() mutable {
                        (*shared)(std::move(result), std::move(error));
                      });
  };
  submit(Job{std::move(perform), std::move(fail)});
}

}  // namespace server::store
