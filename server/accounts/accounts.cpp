/*
 * Turns requests about accounts into database queries and password hashes, and hands each result
 * back as an Answer. The work passes along a chain of callbacks: cheap checks and limits first,
 * then the database workers or the hasher's pool, then the caller's done. Registration and a good
 * login both end in openSession, while whoIs, account, changePassword and setWatchable begin with
 * findSession, which turns a cookie into its account. Many callbacks hold `this`, so an Accounts
 * must outlive the work it has started.
 */
#include "server/accounts/accounts.h"

#include <ctime>

#include "server/accounts/account_name.h"
#include "server/accounts/login_token.h"
#include "server/accounts/secret_text.h"
#include "server/accounts/session_cookie.h"
#include "server/server_log.h"

namespace server::accounts {
namespace {

using store::Database;
using store::Row;

// An account as its login needs it.
struct StoredAccount {
  AccountRef ref;
  std::string passwordHash;
  bool locked = false;
};

size_t characterCount(const std::string& text) {
  size_t count = 0;
  // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "é" is the bytes C3 A9, and
  // only C3 counts.
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  return count;
}

// The error's detail goes to the log alone; the player gets the general sentence of
// Outcome::failed.
Answer failure(const std::string& what, const std::string& error) {
  logLine("accounts: " + what + ": " + error);
  return answerOf(Outcome::failed);
}

}  // namespace

struct Accounts::Session {
  StoredAccount account;
  // Names the session's own row, so that changePassword can spare it while deleting the others.
  std::string digest;
};

// Gives the general sentence; callers that know more overwrite it, as passwordProblem does. The
// switch has no default, so a compiler can warn when a new Outcome is left out.
Answer answerOf(Outcome outcome) {
  Answer answer;
  answer.outcome = outcome;
  switch (outcome) {
    case Outcome::ok:
      break;
    case Outcome::badName:
      answer.message = "This name cannot be used.";
      break;
    case Outcome::badPassword:
      answer.message = "This password cannot be used.";
      break;
    case Outcome::nameTaken:
      answer.message = "This name is taken.";
      break;
    case Outcome::refused:
      answer.message = "Wrong name or password.";
      break;
    case Outcome::locked:
      answer.message = "This account is locked.";
      break;
    case Outcome::notLoggedIn:
      answer.message = "Not logged in.";
      break;
    case Outcome::limited:
      answer.message = "Too many attempts; try again in a minute.";
      break;
    case Outcome::busy:
      answer.message = "The server is busy; try again in a moment.";
      answer.retryAfter = std::chrono::seconds(1);
      break;
    case Outcome::failed:
      answer.message = "The accounts cannot be reached now; try again later.";
      break;
  }
  return answer;
}

// Without a clock, the system's time in whole seconds is used. Sessions expire by this clock,
// while the attempt limits run on Clock::now(). The hourly sweep does not start here: it begins
// with the first call of sweepExpiredSessions.
Accounts::Accounts(asio::io_context& io, store::DatabaseWorkers& database, PasswordHasher& hasher,
                   AccountSettings settings, EpochClock clock)
    : io_(io),
      database_(database),
      hasher_(hasher),
      settings_(settings),
      clock_(clock ? std::move(clock) : [] { return static_cast<int64_t>(std::time(nullptr)); }),
      limits_(settings.attemptsPerAddress, settings.attemptsPerAddressAndName),
      sweepTimer_(io) {}

void Accounts::sweepExpiredSessions() {
  database_.run<int64_t>(
      [at = now()](Database& db) {
        // The same bound as in findSession: a session is over from the very second in `expires`.
        return db.execute("DELETE FROM sessions WHERE expires <= $1", {at});
      },
      [](std::optional<int64_t> swept, std::string error) {
        // Called for its log line only; the next hourly sweep tries again.
        if (!swept) failure("a sweep of expired sessions", error);
      });
  // Setting the expiry cancels a wait still pending, whose handler then gets an error and does not
  // sweep again. The timer is armed whether or not the deletion succeeds.
  sweepTimer_.expires_after(std::chrono::hours(1));
  sweepTimer_.async_wait([this](const boost::system::error_code& error) {
    if (!error) sweepExpiredSessions();
  });
}

// Checking also counts, so a request must come here once only. An attempt that later succeeds has
// used up its share as well.
std::optional<Answer> Accounts::limited(const std::string& address, const std::string& nameKey) {
  const std::optional<std::chrono::seconds> wait = limits_.attempt(address, nameKey, Clock::now());
  if (!wait) return std::nullopt;
  Answer answer = answerOf(Outcome::limited);
  answer.retryAfter = *wait;
  return answer;
}

// The minimum is in characters, the maximum in bytes. With the default settings eight "é" (16
// bytes) pass, while 100 characters of three bytes each (300 bytes) are too long.
std::optional<Answer> Accounts::passwordProblem(const std::string& password) const {
  Answer answer = answerOf(Outcome::badPassword);
  if (characterCount(password) < settings_.minPasswordLength) {
    answer.message =
        "A password needs at least " + std::to_string(settings_.minPasswordLength) + " characters.";
    return answer;
  }
  if (password.size() > settings_.maxPasswordBytes) {
    answer.message = "This password is too long.";
    return answer;
  }
  return std::nullopt;
}

void Accounts::registerAccount(const std::string& name, std::string password,
                               const std::string& address, Done done) {
  auto secret = secretOf(std::move(password));
  // Posted rather than called, so that done does not run inside registerAccount and the caller
  // sees one order of events for early and late answers.
  auto answerSoon = [this, done](Answer answer) {
    asio::post(io_, [done, answer = std::move(answer)] { done(answer); });
  };
  if (std::optional<std::string> problem = accountNameProblem(name)) {
    Answer answer = answerOf(Outcome::badName);
    answer.message = *problem;
    return answerSoon(answer);
  }
  // Taken only after the name has passed its rules, as accountNameKey requires.
  const std::string key = accountNameKey(name);
  // Comes before the password's rules, so that tries with an unfit password count too, and before
  // the hash, which is the costly step.
  if (std::optional<Answer> answer = limited(address, key)) return answerSoon(*answer);
  if (std::optional<Answer> answer = passwordProblem(secret->text())) return answerSoon(*answer);
  const bool queued =
      hasher_.hash(secret->text(), [this, name, key, done](std::optional<std::string> hash) {
        if (!hash) return done(failure("a password hash", "argon2id failed"));
        const int64_t created = now();
        // The result has two layers: the outer optional is empty when the database failed, the
        // inner one when the insert made no row.
        database_.run<std::optional<int64_t>>(
            [name, key, hash = *hash, created](Database& db) -> std::optional<int64_t> {
              // The database itself decides whether the name is free, in one statement. If "Brand"
              // and "BRAND" register at once, one insert returns an id and the other no row, which
              // becomes nameTaken; a separate lookup beforehand would leave a gap between the two.
              const std::vector<Row> rows = db.query(
                  "INSERT INTO accounts (name, name_key, password_hash, created) "
                  "VALUES ($1, $2, $3, $4) ON CONFLICT (name_key) DO NOTHING RETURNING id",
                  {name, key, hash, created});
              if (rows.empty()) return std::nullopt;
              return rows.front().integer(0);
            },
            [this, name, done](std::optional<std::optional<int64_t>> id, std::string error) {
              if (!id) return done(failure("a registration", error));
              if (!*id) return done(answerOf(Outcome::nameTaken));
              logLine("account " + name + " registered");
              openSession(AccountRef{**id, name, true}, done);
            });
      });
  // A full queue is answered here, which relies on the hasher not calling back for a job it did
  // not take; otherwise done would run twice.
  if (!queued) answerSoon(answerOf(Outcome::busy));
}

void Accounts::login(const std::string& name, std::string password, const std::string& address,
                     Done done) {
  auto secret = secretOf(std::move(password));
  const bool validName = !accountNameProblem(name);
  // A name that breaks the rules can belong to no account, so it has no key: the attempt counts
  // for the address alone, and the database is not asked.
  const std::string key = validName ? accountNameKey(name) : "";
  if (std::optional<Answer> answer = limited(address, key)) {
    return asio::post(io_, [done, answer = std::move(*answer)] { done(answer); });
  }
  // Refused after a hash's work, whatever the reason, so that the time tells nothing either.
  auto refuse = [this, secret, address, done] {
    const bool queued = hasher_.verifyNothing(secret->text(), [address, done](bool) {
      logLine("a login refused from " + address);
      done(answerOf(Outcome::refused));
    });
    if (!queued) done(answerOf(Outcome::busy));
  };
  // Posted because refuse may answer busy at once, which would otherwise call done from within
  // login.
  if (!validName) return asio::post(io_, refuse);
  database_.run<std::optional<StoredAccount>>(
      [key](Database& db) -> std::optional<StoredAccount> {
        const std::vector<Row> rows = db.query(
            "SELECT id, name, password_hash, locked, watchable FROM accounts WHERE name_key = $1",
            {key});
        if (rows.empty()) return std::nullopt;
        const Row& row = rows.front();
        // The braces fill the fields by position, not in the order of the columns: watchable
        // (column 4) goes into the AccountRef, and locked (column 3) comes last.
        return StoredAccount{
            {row.integer(0), row.text(1), row.integer(4) != 0}, row.text(2), row.integer(3) != 0};
      },
      [this, secret, address, refuse, done](std::optional<std::optional<StoredAccount>> found,
                                            std::string error) {
        if (!found) return done(failure("a login", error));
        // An unknown name takes the same path as an impossible one, with a hash's work before the
        // refusal.
        if (!*found) return refuse();
        const StoredAccount account = **found;
        const bool queued = hasher_.verify(account.passwordHash, secret->text(),
                                           [this, account, address, done](bool matches) {
                                             if (!matches) {
                                               logLine("a login refused from " + address);
                                               return done(answerOf(Outcome::refused));
                                             }
                                             // Told only after the password has matched; anyone
                                             // else gets the usual refusal and does not learn of
                                             // the lock.
                                             if (account.locked)
                                               return done(answerOf(Outcome::locked));
                                             openSession(account.ref, done);
                                           });
        if (!queued) done(answerOf(Outcome::busy));
      });
}

void Accounts::openSession(AccountRef account, Done done) {
  std::string token = newLoginToken();
  const std::string digest = loginTokenDigest(token);
  const int64_t at = now();
  // With the default lifetime of 30 days (2592000 s), a login at 1000000 expires at 3592000.
  // Nothing here moves that time later, however much the session is used.
  const int64_t expires = at + settings_.sessionLifetime.count();
  database_.run<bool>(
      [digest, id = account.id, at, expires](Database& db) {
        // The account's expired sessions go as a new one comes, so that they never pile up.
        db.execute("DELETE FROM sessions WHERE account_id = $1 AND expires <= $2", {id, at});
        db.execute("INSERT INTO sessions (token_hash, account_id, expires) VALUES ($1, $2, $3)",
                   {digest, id, expires});
        return true;
      },
      [account, token = std::move(token), done](std::optional<bool> opened, std::string error) {
        if (!opened) return done(failure("a login's session", error));
        logLine("account " + account.name + " logged in");
        Answer answer;
        answer.account = account;
        // The token leaves by this answer alone, since the row holds only its digest; if it is
        // lost, the player must log in again.
        answer.token = token;
        done(answer);
      });
}

// `done` gets one of three results: a session, an Answer when the database failed, or neither when
// the cookie logs nobody in. Callers that tell the last two apart must look at the Answer first.
void Accounts::findSession(
    std::string_view cookieHeader,
    std::function<void(std::optional<Session>, std::optional<Answer>)> done) {
  const std::string_view token = sessionCookieValue(cookieHeader);
  // A missing or malformed token is settled without a query, though still by a post, so that done
  // runs later here too.
  if (!looksLikeLoginToken(token)) {
    return asio::post(io_, [done] { done(std::nullopt, std::nullopt); });
  }
  database_.run<std::optional<Session>>(
      [digest = loginTokenDigest(token), at = now()](Database& db) -> std::optional<Session> {
        const std::vector<Row> rows = db.query(
            "SELECT a.id, a.name, a.watchable, a.password_hash, a.locked, s.expires "
            "FROM sessions s JOIN accounts a ON a.id = s.account_id WHERE s.token_hash = $1",
            {digest});
        if (rows.empty()) return std::nullopt;
        const Row& row = rows.front();
        if (row.integer(5) <= at) {
          db.execute("DELETE FROM sessions WHERE token_hash = $1", {digest});
          return std::nullopt;
        }
        // A locked account counts as not logged in, but its row is not deleted here, so the
        // session can serve again if the lock is lifted before it expires.
        if (row.integer(4) != 0) return std::nullopt;
        // `locked` is plainly false, since locked accounts have returned above.
        return Session{{{row.integer(0), row.text(1), row.integer(2) != 0}, row.text(3), false},
                       digest};
      },
      [done](std::optional<std::optional<Session>> session, std::string error) {
        if (!session) return done(std::nullopt, failure("a session", error));
        done(std::move(*session), std::nullopt);
      });
}

void Accounts::whoIs(std::string_view cookieHeader,
                     std::function<void(std::optional<AccountRef>)> done) {
  // The failure's Answer is dropped: to callers of whoIs, a database that fails looks like nobody
  // logged in. findSession has already logged it.
  findSession(cookieHeader, [done](std::optional<Session> session, std::optional<Answer>) {
    if (!session) return done(std::nullopt);
    done(session->account.ref);
  });
}

void Accounts::account(std::string_view cookieHeader, Done done) {
  findSession(cookieHeader, [done](std::optional<Session> session, std::optional<Answer> failed) {
    if (failed) return done(*failed);
    if (!session) return done(answerOf(Outcome::notLoggedIn));
    Answer answer;
    answer.account = session->account.ref;
    done(answer);
  });
}

// Deletes by digest without findSession, so the session of a locked account, or an expired one,
// goes as well.
void Accounts::logout(std::string_view cookieHeader, Done done) {
  const std::string_view token = sessionCookieValue(cookieHeader);
  if (!looksLikeLoginToken(token)) return asio::post(io_, [done] { done(Answer{}); });
  database_.run<bool>(
      [digest = loginTokenDigest(token)](Database& db) {
        db.execute("DELETE FROM sessions WHERE token_hash = $1", {digest});
        return true;
      },
      [done](std::optional<bool> deleted, std::string error) {
        if (!deleted) return done(failure("a logout", error));
        done(Answer{});
      });
}

// The steps run in order: session, limit, rules for the new password, check of the old one, hash
// of the new one, then the update. Nothing is stored before the last step, so an answer at any
// earlier one leaves the old password in force.
void Accounts::changePassword(std::string_view cookieHeader, std::string oldPassword,
                              std::string newPassword, const std::string& address, Done done) {
  auto oldSecret = secretOf(std::move(oldPassword));
  auto newSecret = secretOf(std::move(newPassword));
  findSession(cookieHeader, [this, oldSecret, newSecret, address, done](
                                std::optional<Session> session, std::optional<Answer> failed) {
    if (failed) return done(*failed);
    if (!session) return done(answerOf(Outcome::notLoggedIn));
    // The key is the one login uses, so both draw on the same count. With the default of 10, six
    // logins and four changes within a window use it up for that name and address.
    if (std::optional<Answer> answer =
            limited(address, accountNameKey(session->account.ref.name))) {
      return done(*answer);
    }
    if (std::optional<Answer> answer = passwordProblem(newSecret->text())) return done(*answer);
    // The last step, defined first because the check of the old password passes it on to the
    // hasher. It copies the session, which the callback around it does not keep alive.
    auto changed = [this, session = *session, done](std::optional<std::string> hash) {
      if (!hash) return done(failure("a password hash", "argon2id failed"));
      database_.run<bool>(
          [hash = *hash, id = session.account.ref.id, digest = session.digest](Database& db) {
            // Both statements take effect or neither does, so the new password cannot be stored
            // while the other sessions live on.
            db.transaction([&] {
              db.execute("UPDATE accounts SET password_hash = $1 WHERE id = $2", {hash, id});
              // Whoever else knew the old password is logged out; this session stays.
              db.execute("DELETE FROM sessions WHERE account_id = $1 AND token_hash <> $2",
                         {id, digest});
            });
            return true;
          },
          [name = session.account.ref.name, done](std::optional<bool> updated, std::string error) {
            if (!updated) return done(failure("a change of password", error));
            logLine("account " + name + " changed its password");
            done(Answer{});
          });
    };
    const bool queued = hasher_.verify(session->account.passwordHash, oldSecret->text(),
                                       [this, newSecret, changed, done](bool matches) {
                                         if (!matches) {
                                           // The outcome is login's, but the sentence can be
                                           // exact: the session already shows which account it is.
                                           Answer answer = answerOf(Outcome::refused);
                                           answer.message = "The old password is wrong.";
                                           return done(answer);
                                         }
                                         // The second job for the hasher's queue, which may have
                                         // filled since the first; busy here means that the old
                                         // password was right but still stands.
                                         if (!hasher_.hash(newSecret->text(), changed))
                                           done(answerOf(Outcome::busy));
                                       });
    if (!queued) done(answerOf(Outcome::busy));
  });
}

void Accounts::setWatchable(std::string_view cookieHeader, bool watchable, Done done) {
  findSession(cookieHeader, [this, watchable, done](std::optional<Session> session,
                                                    std::optional<Answer> failed) {
    if (failed) return done(*failed);
    if (!session) return done(answerOf(Outcome::notLoggedIn));
    // A copy with the new choice, returned once the update succeeds, so the account need not be
    // read again.
    AccountRef account = session->account.ref;
    account.watchable = watchable;
    database_.run<bool>(
        [id = account.id, watchable](Database& db) {
          // Stored as 1 or 0; the queries above read it back as nonzero for true.
          db.execute("UPDATE accounts SET watchable = $1 WHERE id = $2",
                     {static_cast<int64_t>(watchable), id});
          return true;
        },
        [account, done](std::optional<bool> updated, std::string error) {
          if (!updated) return done(failure("a change of watching", error));
          Answer answer;
          answer.account = account;
          done(answer);
        });
  });
}

}  // namespace server::accounts
