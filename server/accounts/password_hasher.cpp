/*
 * Runs password hashing away from the event loop. hash() and verify() wrap a password and its
 * callback into a job, enqueue() queues or refuses it, and a pool thread in workLoop() runs it and
 * posts the callback to io_. mutex_ guards queue_ and stopping_, while decoyHash_ is set before
 * the threads start and so is read without it.
 */
#include "server/accounts/password_hasher.h"

#include <sodium.h>

#include <memory>
#include <stdexcept>

#include "server/accounts/secret_text.h"

namespace server::accounts {

std::optional<std::string> PasswordHasher::hashNow(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  // The string written holds the salt and the cost limits beside the hash, so verifyNow() needs
  // nothing else to check a password.
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return std::nullopt;
  }
  return std::string(out);
}

bool PasswordHasher::verifyNow(const std::string& storedHash, std::string_view password) {
  return crypto_pwhash_str_verify(storedHash.c_str(), password.data(), password.size()) == 0;
}

PasswordHasher::PasswordHasher(asio::io_context& io, size_t threads, size_t queueLimit)
    : io_(io), queueLimit_(queueLimit) {
  // Made once at start, of random bytes: no password matches it.
  const std::optional<std::string> decoy = hashNow(std::to_string(randombytes_random()));
  if (!decoy) throw std::runtime_error("argon2id cannot hash (out of memory?)");
  decoyHash_ = *decoy;
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { workLoop(); });
}

PasswordHasher::~PasswordHasher() {
  {
    // Jobs still waiting are dropped and their callbacks never run. A hash in hand is finished
    // before join() returns, and its answer is still posted, so io_ must outlive this object.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

size_t PasswordHasher::waiting() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

std::shared_ptr<void> PasswordHasher::loopWork() {
  // Work of the loop's while the hash is in hand: its run() waits for the answer.
  return std::make_shared<asio::executor_work_guard<asio::io_context::executor_type>>(
      io_.get_executor());
}

bool PasswordHasher::enqueue(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    // Only waiting jobs count, not running ones: one thread and a limit of 1 can hold two jobs.
    if (stopping_ || queue_.size() >= queueLimit_) return false;
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
  return true;
}

void PasswordHasher::workLoop() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      // The condition is tested under the lock, so a wake-up sent before the wait is not missed
      // and a spurious one does no harm.
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // Run without the lock, so that other threads can take and queue jobs meanwhile.
    work();
  }
}

bool PasswordHasher::hash(std::string password,
                          std::function<void(std::optional<std::string>)> done) {
  // std::function may copy its target; the copies share this one string, which is wiped when the
  // last goes.
  auto secret = secretOf(std::move(password));
  return enqueue([this, secret, done = std::move(done), work = loopWork()] {
    std::optional<std::string> result = hashNow(secret->text());
    // The handler carries `work` too, so the loop cannot run dry before `done` has been called.
    asio::post(io_, [done, result = std::move(result), work] { done(result); });
  });
}

bool PasswordHasher::verify(std::string storedHash, std::string password,
                            std::function<void(bool)> done) {
  auto secret = secretOf(std::move(password));
  return enqueue([this, secret, storedHash = std::move(storedHash), done = std::move(done),
                  work = loopWork()] {
    const bool matches = verifyNow(storedHash, secret->text());
    asio::post(io_, [done, matches, work] { done(matches); });
  });
}

bool PasswordHasher::verifyNothing(std::string password, std::function<void(bool)> done) {
  // The outcome of the check is ignored: the answer is false whatever it was.
  return verify(decoyHash_, std::move(password), [done = std::move(done)](bool) { done(false); });
}

}  // namespace server::accounts
