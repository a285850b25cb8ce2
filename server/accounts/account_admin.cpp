/*
 * Runs one administrator's command against the account database and reports it as text and an exit
 * status. `runAccountAdmin` has `parseAdmin` check the whole command line before anything is
 * opened, then opens and migrates the database and passes it to `list` or `change`. Results go to
 * `out` and complaints to `err`. The status is 0 when done, 1 when the work failed or the account
 * does not exist, and 2 when the command line is wrong.
 */
#include "server/accounts/account_admin.h"

#include <ctime>
#include <optional>
#include <ostream>

#include "server/accounts/account_name.h"
#include "server/accounts/login_token.h"
#include "server/accounts/password_hasher.h"
#include "server/store/database.h"

namespace server::accounts {
namespace {

using store::Database;

struct AdminCommand {
  std::string verb;
  std::string name;
  std::string where;  // the database, as openDatabase takes it
};

// Sets `error` whenever it returns nothing. Options may stand before, between or after the words,
// and a repeated option replaces its earlier value.
std::optional<AdminCommand> parseAdmin(const std::vector<std::string>& arguments,
                                       std::string& error) {
  AdminCommand command;
  std::string state;
  std::string db;
  std::vector<std::string> words;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (word == "--state" || word == "--db") {
      // The word after the option is taken as its value whatever it looks like, and `++i` below
      // keeps it from being read again as a word of its own.
      if (i + 1 >= arguments.size()) {
        error = "option '" + word + "' needs a value";
        return std::nullopt;
      }
      (word == "--state" ? state : db) = arguments[++i];
    } else if (word.starts_with("--")) {
      error = "unknown option '" + word + "'";
      return std::nullopt;
    } else {
      words.push_back(word);
    }
  }
  if (words.empty()) {
    error = "a command is needed";
    return std::nullopt;
  }
  command.verb = words[0];
  const bool named =
      command.verb == "reset-password" || command.verb == "lock" || command.verb == "unlock";
  if (!named && command.verb != "list") {
    error = "unknown command '" + command.verb + "'";
    return std::nullopt;
  }
  // The verb counts as a word: "lock Ann" has two, "list" has one.
  if (words.size() != (named ? 2u : 1u)) {
    error = named ? "'" + command.verb + "' needs one account name" : "'list' takes no name";
    return std::nullopt;
  }
  if (named) command.name = words[1];
  // Equal emptiness means neither or both were given, and both cases are refused. An option given
  // an empty value counts as not given.
  if (state.empty() == db.empty()) {
    error = "--state DIR or --db URL is needed (one of them)";
    return std::nullopt;
  }
  command.where = db.empty() ? state : db;
  return command;
}

// 0 gives "1970-01-01 00:00:00 UTC", 23 characters, which fits the buffer with its closing null.
std::string utcTime(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  ::gmtime_r(&t, &parts);
  char text[32];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return std::string(text, length);
}

struct Found {
  int64_t id;
  std::string name;  // as its player wrote it
};

// The search goes by the key made from the name, so the stored spelling may differ from the one
// typed. A name that breaks the naming rules is not looked up and counts as not found.
std::optional<Found> findAccount(Database& db, const std::string& name) {
  if (accountNameProblem(name)) return std::nullopt;
  const auto rows =
      db.query("SELECT id, name FROM accounts WHERE name_key = $1", {accountNameKey(name)});
  if (rows.empty()) return std::nullopt;
  return Found{rows.front().integer(0), rows.front().text(1)};
}

// One line for each account with tabs between the fields, in the order of the name keys; with no
// accounts it prints nothing and still succeeds.
int list(Database& db, std::ostream& out) {
  const auto rows = db.query("SELECT name, created, locked FROM accounts ORDER BY name_key");
  for (const store::Row& row : rows) {
    out << row.text(0) << '\t' << utcTime(row.integer(1)) << '\t'
        << (row.integer(2) ? "locked" : "-") << '\n';
  }
  return 0;
}

int change(Database& db, const AdminCommand& command, std::ostream& out, std::ostream& err) {
  std::string password;
  std::optional<std::string> hash;
  // The password is made and hashed before the transaction, so a failure to hash leaves the
  // database untouched. From here on, a set `hash` is what marks the command as a reset.
  if (command.verb == "reset-password") {
    initialiseSodium();
    password = newRandomPassword();
    hash = PasswordHasher::hashNow(password);
    if (!hash) {
      err << "iskarn-server admin: argon2id cannot hash (out of memory?)\n";
      return 1;
    }
  }
  // Lookup, update and the deletion of sessions share one transaction, so a new password or a lock
  // does not take effect with the old sessions still in place.
  const std::optional<Found> found = db.transaction([&]() -> std::optional<Found> {
    const std::optional<Found> account = findAccount(db, command.name);
    if (!account) return std::nullopt;
    const int64_t* id = &account->id;
    if (hash) {
      db.execute("UPDATE accounts SET password_hash = $1 WHERE id = $2", {*hash, *id});
    } else {
      // Lock stores 1 and unlock 0, the value `list` reads back. Repeating either command is
      // harmless.
      db.execute("UPDATE accounts SET locked = $1 WHERE id = $2",
                 {static_cast<int64_t>(command.verb == "lock"), *id});
    }
    // A reset or a lock logs everyone out of the account; an unlock leaves nothing to revoke.
    if (command.verb != "unlock") db.execute("DELETE FROM sessions WHERE account_id = $1", {*id});
    return account;
  });
  if (!found) {
    err << "iskarn-server admin: no account '" << command.name << "'\n";
    return 1;
  }
  // Printed only after the transaction has gone through. The database receives just the hash, so
  // this line is the one place where the password can be read.
  if (hash) {
    out << "The new password of " << found->name << ": " << password << '\n';
  } else {
    out << found->name << (command.verb == "lock" ? " is locked" : " is unlocked") << '\n';
  }
  return 0;
}

}  // namespace

// Printed after the error when `parseAdmin` refuses a command line; a verb added there needs its
// line here.
const char kAdminUsage[] =
    "Usage: iskarn-server admin COMMAND (--state DIR | --db URL)\n"
    "  reset-password NAME  gives the account a new random password, printed once, and logs\n"
    "                       it out everywhere\n"
    "  lock NAME            refuses the account's logins and logs it out everywhere\n"
    "  unlock NAME          lets the account log in again\n"
    "  list                 the accounts: name, created, locked\n";

int runAccountAdmin(const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err) {
  std::string error;
  const std::optional<AdminCommand> command = parseAdmin(arguments, error);
  if (!command) {
    err << "iskarn-server admin: " << error << '\n' << kAdminUsage;
    return 2;
  }
  try {
    std::unique_ptr<Database> db = store::openDatabase(command->where);
    // Runs before every command, `list` included, so the queries above can count on the current
    // tables. Exceptions from opening, migrating or querying end in the catch below with status 1.
    store::migrate(*db);
    if (command->verb == "list") return list(*db, out);
    return change(*db, *command, out, err);
  } catch (const std::exception& e) {
    err << "iskarn-server admin: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace server::accounts
