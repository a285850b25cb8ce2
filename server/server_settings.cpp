/*
 * Turns the command line into a ServerSettings, or into an error text or a request for help.
 * parseSettings first works out default directories from where the server's own program lies, then
 * reads the options from left to right, so that an option overrides a default and a later one an
 * earlier, and last fills in what depends on other options. A value that fails its check ends the
 * parse with nullopt, so a caller gets complete settings or none.
 */
#include "server/server_settings.h"

#include <unistd.h>

#include <cstdlib>

#include "server/store/database.h"

#ifndef ISKARN_SERVER_TEXTS
// The texts' directory when no installed one is found; this definition lets the file compile when
// the build passes none.
#define ISKARN_SERVER_TEXTS ""
#endif
// Where an installed server finds its programs, the texts and the site, relative to its own
// directory (the install's layout, worked out by the build); unused in the build tree.
#ifndef ISKARN_SERVER_INSTALLED_PROGRAMS
#define ISKARN_SERVER_INSTALLED_PROGRAMS ""
#endif
#ifndef ISKARN_SERVER_INSTALLED_TEXTS
#define ISKARN_SERVER_INSTALLED_TEXTS ""
#endif
#ifndef ISKARN_SERVER_INSTALLED_SITE
#define ISKARN_SERVER_INSTALLED_SITE ""
#endif

namespace server {
namespace {

// `relative` to `ownDirectory` when it holds `marker`: the installed layout, wherever the
// install was unpacked.
std::optional<std::filesystem::path> installedPlace(const std::filesystem::path& ownDirectory,
                                                    const char* relative, const char* marker) {
  // Joined to ownDirectory, an empty path would name that directory itself, and a marker lying
  // there would pass for an install.
  if (*relative == '\0') return std::nullopt;
  // Resolves ".." in the text alone: /opt/x/bin with ../share gives /opt/x/share.
  const std::filesystem::path place = (ownDirectory / relative).lexically_normal();
  std::error_code error;
  // The overload with an error code doesn't throw: a place that can't be examined counts as not
  // installed.
  if (!std::filesystem::exists(place / marker, error)) return std::nullopt;
  return place;
}

}  // namespace

// The header's extern declaration gives this constant external linkage; without it a const array
// would be local to this file.
const char kUsage[] =
    "Usage: iskarn-server --listen HOST:PORT --state DIR [--site DIR] [--programs DIR]\n"
    "                     [--texts DIR] [--grace SECONDS] [--behind-proxy] [--realtime]\n"
    "                     [--timings FILE] [--db postgresql://...]\n"
    "                     [--session-lifetime SECONDS] [--games-per-account N]\n"
    "                     [--instance NAME] [--shared DIR] [--redis unix:PATH|redis://HOST:PORT]\n"
    "                     [--lease SECONDS]\n"
    "       iskarn-server admin COMMAND (--state DIR | --db URL)   (admin --help says more)\n"
    "Serves The ISKARN: the browser page, and games of the native programs to play and to\n"
    "watch over WebSockets. Games in progress are kept in the state directory and go on after\n"
    "a restart. Accounts and the hall of fame are kept in STATE/iskarn.sqlite, or in the\n"
    "PostgreSQL database --db names.\n";

std::optional<ServerSettings> parseSettings(const std::vector<std::string>& arguments,
                                            const std::filesystem::path& ownDirectory,
                                            std::string& error, bool& help) {
  ServerSettings settings;
  // The served build of the programs (no terminal, no SDL) where the build made it, or where
  // the install put it; the texts and the site of an install beside them.
  const auto installedPrograms =
      installedPlace(ownDirectory, ISKARN_SERVER_INSTALLED_PROGRAMS, "launcher");
  // A "served" directory beside the program wins over an installed one; failing both, the programs
  // are looked for beside the server itself.
  if (std::filesystem::is_directory(ownDirectory / "served")) {
    settings.programs = ownDirectory / "served";
  } else {
    settings.programs = installedPrograms.value_or(ownDirectory);
  }
  settings.texts = installedPlace(ownDirectory, ISKARN_SERVER_INSTALLED_TEXTS, "IS01.TXT")
                       .value_or(ISKARN_SERVER_TEXTS);
  settings.site =
      installedPlace(ownDirectory, ISKARN_SERVER_INSTALLED_SITE, "index.html").value_or("");
  bool listened = false;
  help = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    if (option == "--help" || option == "-h") {
      help = true;
      return std::nullopt;
    }
    if (option == "--behind-proxy") {
      settings.behindProxy = true;
      continue;
    }
    if (option == "--realtime") {
      settings.realtime = true;
      continue;
    }
    // Every option from here on takes a value, so an unknown one in last place ends here too,
    // hence the message's "or is unknown".
    if (i + 1 >= arguments.size()) {
      error = "option '" + option + "' " +
              (option.starts_with("--") ? "needs a value or is unknown" : "is unknown");
      return std::nullopt;
    }
    // Takes the next argument whatever it looks like: "--site --realtime" sets the site to
    // "--realtime".
    const std::string& value = arguments[++i];
    if (option == "--listen") {
      // The last colon splits host from port, so "::1:8080" gives host "::1" and port 8080.
      const size_t colon = value.rfind(':');
      char* end = nullptr;
      const long port =
          colon == std::string::npos ? -1 : std::strtol(value.c_str() + colon + 1, &end, 10);
      // The missing colon must be tested first, as `end` is then still null. "HOST:" needs the
      // size test: strtol reads 0 there and stops at the terminator, like a valid port 0, which is
      // accepted.
      if (colon == std::string::npos || colon == 0 || port < 0 || port > 65535 || *end != '\0' ||
          colon + 1 == value.size()) {
        error = "--listen needs HOST:PORT, not '" + value + "'";
        return std::nullopt;
      }
      settings.host = value.substr(0, colon);
      settings.port = static_cast<unsigned short>(port);
      listened = true;
    } else if (option == "--state") {
      settings.state = value;
    } else if (option == "--site") {
      settings.site = value;
    } else if (option == "--programs") {
      settings.programs = value;
    } else if (option == "--texts") {
      settings.texts = value;
    } else if (option == "--timings") {
      settings.timings = value;
    } else if (option == "--grace") {
      char* end = nullptr;
      const long seconds = std::strtol(value.c_str(), &end, 10);
      // The empty value is tested apart, since strtol would make it a valid 0. A number too big
      // for a long comes back as LONG_MAX and fails the upper bound, a week.
      if (value.empty() || *end != '\0' || seconds < 0 || seconds > 7 * 24 * 3600) {
        error = "--grace needs a number of seconds, not '" + value + "'";
        return std::nullopt;
      }
      settings.limits.grace = std::chrono::seconds(seconds);
    } else if (option == "--session-lifetime" || option == "--games-per-account") {
      char* end = nullptr;
      const long number = std::strtol(value.c_str(), &end, 10);
      // The upper bound is 366 days, 31622400 seconds, for the lifetime, and 1000 for the games;
      // both start at 1, so neither can be switched off with 0.
      const long most = option == "--session-lifetime" ? 366L * 24 * 3600 : 1000;
      if (value.empty() || *end != '\0' || number < 1 || number > most) {
        error =
            option + " needs a number from 1 to " + std::to_string(most) + ", not '" + value + "'";
        return std::nullopt;
      }
      if (option == "--session-lifetime") {
        settings.accounts.sessionLifetime = std::chrono::seconds(number);
      } else {
        settings.accounts.gamesPerAccount = static_cast<int>(number);
      }
    } else if (option == "--db") {
      // Once past both checks the URL is stored; while it stays empty, databaseWhere() names the
      // state directory instead.
      if (!store::isPostgresUrl(value)) {
        error = "--db needs a postgresql:// URL (without it the database is STATE/iskarn.sqlite)";
        return std::nullopt;
      }
      if (!store::hasPostgres()) {
        error = std::string("--db: ") + store::kNoPostgres;
        return std::nullopt;
      }
      settings.database = value;
    } else if (option == "--instance") {
      if (!isInstanceName(value)) {
        error = "--instance needs 1 to 32 letters, digits, '-', '_' or '.', not '" + value + "'";
        return std::nullopt;
      }
      settings.instance = value;
    } else if (option == "--shared") {
      settings.shared = value;
    } else if (option == "--redis") {
      // Only the prefix is checked here; the path or address after it is kept as given.
      if (!value.starts_with("unix:") && !value.starts_with("redis://")) {
        error = "--redis needs unix:PATH or redis://HOST:PORT, not '" + value + "'";
        return std::nullopt;
      }
      settings.redis = value;
    } else if (option == "--lease") {
      char* end = nullptr;
      const long seconds = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || seconds < 3 || seconds > 3600) {
        error = "--lease needs a number of seconds from 3 to 3600, not '" + value + "'";
        return std::nullopt;
      }
      settings.lease = std::chrono::seconds(seconds);
    } else {
      error = "unknown option '" + option + "'";
      return std::nullopt;
    }
  }
  // Port 0 may be asked for and is also the default, so a flag tells whether --listen was given.
  if (!listened || settings.state.empty()) {
    error = "--listen and --state are needed";
    return std::nullopt;
  }
  // Done after the loop because --state may come after the other options.
  if (settings.shared.empty()) settings.shared = settings.state;
  if (settings.instance.empty()) {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    // The array starts zeroed and its last byte is never offered, so even a cut-off name is
    // terminated. A host name that breaks the rule, say one of 40 characters, gives "iskarn".
    settings.instance = isInstanceName(host) ? host : "iskarn";
  }
  return settings;
}

// Compares plain character ranges, so the locale has no say, and the length counts bytes:
// "node-1.a" passes, "node/1" and accented letters don't.
bool isInstanceName(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace server
