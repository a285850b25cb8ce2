// The pool's threads wait on a condition variable (never spinning) for work or the stop.
#include "server/store/database_workers.h"

namespace server::store {

DatabaseWorkers::DatabaseWorkers(boost::asio::io_context& loop, std::string where, size_t threads,
                                 size_t queueLimit)
    : loop_(loop), where_(std::move(where)), queueLimit_(queueLimit) {
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { serve(); });
}

DatabaseWorkers::~DatabaseWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void DatabaseWorkers::submit(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() < queueLimit_ && !stopping_) {
      queue_.push_back(std::move(job));
      wake_.notify_one();
      return;
    }
  }
  job.fail("the database is overloaded: " + std::to_string(queueLimit_) +
           " requests are waiting already");
}

void DatabaseWorkers::serve() {
  std::unique_ptr<Database> db;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    if (!db) {
      try {
        db = openDatabase(where_);
      } catch (const std::exception& e) {
        job.fail(e.what());
        continue;
      }
    }
    job.work(*db);
  }
}

}  // namespace server::store
