// What a game's sandbox costs at its start (figures, not a test): the plan made once in the
// parent (the seccomp filter compiled), and entering it in a forked child, with and without the
// network namespace, against a child that enters nothing. Medians of many forks, in microseconds.
// Needs root (the user id drop); usage: bench/sandbox_start.sh [RUNS]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "server/sandbox/sandbox.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The time from fork to the child's exit, the child entering `plan` (or nothing).
double forkAndEnter(const server::sandbox::SandboxPlan* plan) {
  const Clock::time_point start = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    if (plan) server::sandbox::enterSandbox(*plan);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the sandboxed child failed (status %d)\n", status);
    std::exit(1);
  }
  return micros(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 201;
  const std::string disk = std::filesystem::temp_directory_path() / "iskarn-sandbox-bench";
  std::filesystem::create_directories(disk);
  server::sandbox::SandboxSettings settings;
  settings.uid = settings.gid = 60199;
  settings.writablePaths = {disk};

  std::vector<double> plans;
  std::string error;
  server::sandbox::SandboxPlan plan;
  for (int i = 0; i < runs; ++i) {
    const Clock::time_point start = Clock::now();
    plan = server::sandbox::planSandbox(settings, error);
    plans.push_back(micros(Clock::now() - start));
  }
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  server::sandbox::SandboxPlan withoutNamespace = plan;
  withoutNamespace.settings.newNetworkNamespace = false;

  std::vector<double> bare, full, noNamespace;
  for (int i = 0; i < runs; ++i) {
    bare.push_back(forkAndEnter(nullptr));
    full.push_back(forkAndEnter(&plan));
    noNamespace.push_back(forkAndEnter(&withoutNamespace));
  }
  std::filesystem::remove_all(disk);
  std::printf("seccomp filter: %zu instructions\n", plan.seccompFilter.size());
  std::printf("plan (parent, once per settings)      %8.1f us\n", median(plans));
  std::printf("fork + exit, no sandbox               %8.1f us\n", median(bare));
  std::printf("fork + sandbox + exit                 %8.1f us  (+%.1f)\n", median(full),
              median(full) - median(bare));
  std::printf("fork + sandbox, no netns + exit       %8.1f us  (+%.1f)\n", median(noNamespace),
              median(noNamespace) - median(bare));
  return 0;
}
