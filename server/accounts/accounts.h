// The accounts: registration, login (a fresh token whose digest becomes a session row),
// logout, a change of password, the account's choice to be watched, and whoIs for the rest of
// the server. Every database query runs on the store's workers and every password hash on the
// hasher's pool; the answers come back on the event loop. Attempts are limited by address and
// name. A login refused says the same, after the same work, for an unknown name as for a wrong
// password. Passwords and tokens are never logged and never kept: a session is kept as its
// token's SHA-256 digest, a password as its argon2id hash.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/accounts/account_limits.h"
#include "server/accounts/account_session.h"
#include "server/accounts/account_settings.h"
#include "server/accounts/password_hasher.h"
#include "server/beast.h"
#include "server/store/database_workers.h"

namespace server::accounts {

enum class Outcome {
  ok,
  badName,      // a name the rules refuse (registration)
  badPassword,  // too short or too long
  nameTaken,
  refused,      // a wrong name or password: the same for both
  locked,       // the administrator locked the account
  notLoggedIn,  // no valid session cookie
  limited,      // too many attempts: retryAfter says when to try again
  busy,         // the password hashes' queue is full: try again in a moment
  failed,       // the database failed (logged)
};

struct Answer {
  Outcome outcome = Outcome::ok;
  std::string message;  // for the player, when not ok
  std::optional<AccountRef> account;
  std::string token;  // a login's new token: for its cookie alone
  std::chrono::seconds retryAfter{0};
};

class Accounts final : public AccountSessions {
 public:
  using Done = std::function<void(Answer)>;
  using EpochClock = std::function<int64_t()>;  // seconds since 1970

  Accounts(asio::io_context& io, store::DatabaseWorkers& database, PasswordHasher& hasher,
           AccountSettings settings, EpochClock clock = nullptr);

  // A new account, logged in at once.
  void registerAccount(const std::string& name, std::string password, const std::string& address,
                       Done done);
  void login(const std::string& name, std::string password, const std::string& address, Done done);
  // The session of the cookie revoked (ok even when there was none).
  void logout(std::string_view cookieHeader, Done done);
  // The password changed after the old one is checked; the account's other sessions revoked.
  void changePassword(std::string_view cookieHeader, std::string oldPassword,
                      std::string newPassword, const std::string& address, Done done);
  void setWatchable(std::string_view cookieHeader, bool watchable, Done done);
  // The account of the cookie, as an Answer (notLoggedIn when none).
  void account(std::string_view cookieHeader, Done done);

  void whoIs(std::string_view cookieHeader,
             std::function<void(std::optional<AccountRef>)> done) override;
  // Deletes the sessions past their lifetime now and every hour (those never looked up again
  // would stay otherwise).
  void sweepExpiredSessions();
  int gamesPerAccount() const override { return settings_.gamesPerAccount; }
  const AccountSettings& settings() const { return settings_; }

 private:
  struct Session;  // a session's account and what a change of password needs
  // The session of the cookie's token (nullopt for none, an expired one deleted); `done` gets
  // it, or an Answer to give when the database failed.
  void findSession(std::string_view cookieHeader,
                   std::function<void(std::optional<Session>, std::optional<Answer>)> done);
  // Opens a session for the account and answers with its token.
  void openSession(AccountRef account, Done done);
  std::optional<Answer> limited(const std::string& address, const std::string& nameKey);
  std::optional<Answer> passwordProblem(const std::string& password) const;
  int64_t now() const { return clock_(); }

  asio::io_context& io_;
  store::DatabaseWorkers& database_;
  PasswordHasher& hasher_;
  AccountSettings settings_;
  EpochClock clock_;
  AccountLimits limits_;
  asio::steady_timer sweepTimer_;
};

// The sentence of an outcome's answer for the player.
Answer answerOf(Outcome outcome);

}  // namespace server::accounts
