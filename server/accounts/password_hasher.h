// The argon2id password hashes (libsodium's crypto_pwhash_str at its interactive limits: some
// 45 ms and 64 MiB each) on a fixed pool of threads of their own, so that the event loop never
// waits for one and no more than the pool's size run at once. Work waits in a bounded queue; when
// it is full the request is refused at once (the caller answers "busy, try again") rather than
// queued without end. Each result is posted back to the event loop. Passwords are wiped from
// memory once hashed or checked, and never leave this file otherwise.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/beast.h"

namespace server::accounts {

class PasswordHasher {
 public:
  // `threads` hashes at once at most; `queueLimit` more waiting. libsodium must be initialised.
  PasswordHasher(asio::io_context& io, size_t threads, size_t queueLimit);
  ~PasswordHasher();
  PasswordHasher(const PasswordHasher&) = delete;
  PasswordHasher& operator=(const PasswordHasher&) = delete;

  // The hash of `password` (the string form crypto_pwhash_str writes), or nullopt when libsodium
  // could not make one (out of memory). False, and `done` never called, when the queue is full.
  bool hash(std::string password, std::function<void(std::optional<std::string>)> done);
  // Whether `password` matches `storedHash`. False, and `done` never called, when the queue is
  // full.
  bool verify(std::string storedHash, std::string password, std::function<void(bool)> done);
  // A check against no account's hash, which costs what a real one costs, so that an unknown
  // name is answered no sooner than a wrong password.
  bool verifyNothing(std::string password, std::function<void(bool)> done);

  // The same work on the caller's thread, for the administrator's commands.
  static std::optional<std::string> hashNow(std::string_view password);
  static bool verifyNow(const std::string& storedHash, std::string_view password);

  size_t waiting() const;

 private:
  bool enqueue(std::function<void()> work);
  std::shared_ptr<void> loopWork();
  void workLoop();

  asio::io_context& io_;
  size_t queueLimit_;
  std::string decoyHash_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace server::accounts
