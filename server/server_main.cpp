// iskarn-server --listen HOST:PORT --state DIR [...]: serves The ISKARN (see server.h) until
// SIGTERM or SIGINT, which stop it gracefully. One thread, one event loop. iskarn-server admin
// ... runs an administrator's command on the accounts instead (accounts/account_admin.h).
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "server/accounts/account_admin.h"
#include "server/server.h"
#include "server/server_log.h"

namespace {

// The event loop runs before any game's program once it is runnable; the games forked from it
// are scheduled as ever (SCHED_RESET_ON_FORK).
void runInRealTime() {
  sched_param param{};
  param.sched_priority = ::sched_get_priority_min(SCHED_RR);
  if (::sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) != 0) {
    server::logLine(std::string("--realtime: the server's priority stays as it was: ") +
                    std::strerror(errno));
  }
}

std::filesystem::path ownDirectory() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path() : self.parent_path();
}

int runAdmin(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 2, argv + argc);
  if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::fputs(server::accounts::kAdminUsage, stdout);
    return 0;
  }
  ::umask(077);
  return server::accounts::runAccountAdmin(arguments, std::cout, std::cerr);
}

int run(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "admin") return runAdmin(argc, argv);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string error;
  bool help = false;
  std::optional<server::ServerSettings> settings =
      server::parseSettings(arguments, ownDirectory(), error, help);
  if (help) {
    std::fputs(server::kUsage, stdout);
    return 0;
  }
  if (!settings) {
    std::fprintf(stderr, "iskarn-server: %s\n%s", error.c_str(), server::kUsage);
    return 2;
  }
  ::umask(077);
  std::error_code made;
  std::filesystem::create_directories(settings->state / "games", made);
  if (!made) std::filesystem::create_directories(settings->shared / "games", made);
  // Passable by the games' user ids on the way to their own directories, readable by none.
  for (const std::filesystem::path& path :
       {settings->state, settings->state / "games", settings->shared, settings->shared / "games"}) {
    if (!made) ::chmod(path.c_str(), 0711);
  }
  if (made) {
    std::fprintf(stderr, "iskarn-server: cannot make the state directory %s: %s\n",
                 settings->state.c_str(), made.message().c_str());
    return 1;
  }
  if (settings->site.empty() || !std::filesystem::is_regular_file(settings->site / "index.html")) {
    server::logLine("no site in '" + settings->site.string() +
                    "' (make web builds it): only the WebSocket endpoints are served");
  }
  ::signal(SIGPIPE, SIG_IGN);
  if (settings->realtime) runInRealTime();

  server::asio::io_context io(1);
  server::Server server(io, *settings);
  if (!server.start(error)) {
    std::fprintf(stderr, "iskarn-server: %s\n", error.c_str());
    return 1;
  }
  server::asio::signal_set stopSignals(io, SIGTERM, SIGINT);
  stopSignals.async_wait([&server](const boost::system::error_code& e, int) {
    if (!e) server.stop();
  });
  std::printf("The ISKARN is served on http://%s:%u/ (Ctrl+C stops it)\n", settings->host.c_str(),
              static_cast<unsigned>(server.port()));
  std::fflush(stdout);
  io.run();
  server::logLine("stopped");
  // The games' programs are gone and every client told: nothing is left to tear down in order,
  // and tearing the event loop's objects down now would only risk the order of their parts.
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
