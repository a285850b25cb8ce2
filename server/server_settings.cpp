#include "server/server_settings.h"

#include <cstdlib>

#ifndef ISKARN_SERVER_TEXTS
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
  if (*relative == '\0') return std::nullopt;
  const std::filesystem::path place = (ownDirectory / relative).lexically_normal();
  std::error_code error;
  if (!std::filesystem::exists(place / marker, error)) return std::nullopt;
  return place;
}

}  // namespace

const char kUsage[] =
    "Usage: iskarn-server --listen HOST:PORT --state DIR [--site DIR] [--programs DIR]\n"
    "                     [--texts DIR] [--grace SECONDS] [--behind-proxy]\n"
    "Serves The ISKARN: the browser page, and games of the native programs to play and to\n"
    "watch over WebSockets. Games in progress are kept in the state directory and go on after\n"
    "a restart.\n";

std::optional<ServerSettings> parseSettings(const std::vector<std::string>& arguments,
                                            const std::filesystem::path& ownDirectory,
                                            std::string& error, bool& help) {
  ServerSettings settings;
  // The served build of the programs (no terminal, no SDL) where the build made it, or where
  // the install put it; the texts and the site of an install beside them.
  const auto installedPrograms =
      installedPlace(ownDirectory, ISKARN_SERVER_INSTALLED_PROGRAMS, "launcher");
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
    if (i + 1 >= arguments.size()) {
      error = "option '" + option + "' " +
              (option.starts_with("--") ? "needs a value or is unknown" : "is unknown");
      return std::nullopt;
    }
    const std::string& value = arguments[++i];
    if (option == "--listen") {
      const size_t colon = value.rfind(':');
      char* end = nullptr;
      const long port =
          colon == std::string::npos ? -1 : std::strtol(value.c_str() + colon + 1, &end, 10);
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
    } else if (option == "--grace") {
      char* end = nullptr;
      const long seconds = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || seconds < 0 || seconds > 7 * 24 * 3600) {
        error = "--grace needs a number of seconds, not '" + value + "'";
        return std::nullopt;
      }
      settings.limits.grace = std::chrono::seconds(seconds);
    } else {
      error = "unknown option '" + option + "'";
      return std::nullopt;
    }
  }
  if (!listened || settings.state.empty()) {
    error = "--listen and --state are needed";
    return std::nullopt;
  }
  return settings;
}

}  // namespace server
