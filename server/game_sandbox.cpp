/*
 * Builds the sandbox of each game and undoes it again. While the server is privileged, forGame
 * takes a user id from the pool and lends the writable files to it; it then has the settings made
 * into a plan, which the GameSandbox carries until enter applies it. release takes the files back
 * and returns the id. The plans hold only the number of the pool's namespace descriptor, so the
 * GameSandboxes must outlive the start of its games.
 */
#include "server/game_sandbox.h"

#include <fcntl.h>
#include <unistd.h>

#include "server/sandbox/disk_owner.h"
#include "server/sandbox/sandbox.h"
#include "server/sandbox/uid_pool.h"

namespace server {

// The descriptor the game's programs find their socket on (game_process.cpp puts it there).
constexpr int kGameSocketFd = 3;

struct GameSandboxState {
  sandbox::SandboxPlan plan;
  // Set only when an id was taken from the pool; release takes files back only when it is set.
  std::optional<uid_t> uid;
  std::vector<std::string> lent;
};

struct GameSandboxes::Pool {
  Pool(uid_t first, unsigned count) : uids(first, count) {
    std::string ignored;  // without it each game makes a namespace of its own
    if (support.privileged) networkNamespace = sandbox::emptyNetworkNamespace(ignored);
  }
  ~Pool() {
    if (networkNamespace >= 0) ::close(networkNamespace);
  }
  sandbox::UidPool uids;
  // Initialised before the constructor's body runs, which reads it to decide whether to make the
  // namespace.
  sandbox::SandboxSupport support = sandbox::sandboxSupport();
  // The one empty network namespace every game joins.
  int networkNamespace = -1;
};

// Defaulted here, not in the header, because unique_ptr can delete the state only where its type
// is complete.
GameSandbox::GameSandbox() = default;
GameSandbox::~GameSandbox() = default;
GameSandbox::GameSandbox(GameSandbox&&) noexcept = default;
GameSandbox& GameSandbox::operator=(GameSandbox&&) noexcept = default;

void GameSandbox::enter() const {
  if (state_) sandbox::enterSandbox(state_->plan);
}

int GameSandbox::keptDescriptor() const {
  return state_ ? state_->plan.settings.networkNamespaceFd : -1;
}

GameSandboxes::GameSandboxes(uid_t firstUid, unsigned uidCount, std::filesystem::path programs,
                             std::filesystem::path texts)
    : pool_(std::make_unique<Pool>(firstUid, uidCount)),
      programs_(std::move(programs)),
      texts_(std::move(texts)) {}

GameSandboxes::~GameSandboxes() = default;

std::vector<std::string> GameSandboxes::shortfalls() const {
  return sandbox::sandboxShortfalls(pool_->support, sandbox::SandboxSettings{});
}

std::optional<GameSandbox> GameSandboxes::forGame(const GameFiles& files, std::string& error) {
  auto state = std::make_unique<GameSandboxState>();
  sandbox::SandboxSettings settings;
  if (pool_->support.privileged) {
    state->uid = pool_->uids.take();
    if (!state->uid) {
      error = "every user id of the games is out";
      return std::nullopt;
    }
    settings.uid = *state->uid;
    settings.gid = *state->uid;
  }
  // The recording must exist to be writable; the programs begin it over an empty file.
  const int recording = ::open(files.recording.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  // The open serves only to create the file, so a failure is not reported here.
  if (recording >= 0) ::close(recording);
  settings.writablePaths = {files.disk.string(), files.recording.string()};
  settings.readOnlyPaths.push_back(programs_.string());
  settings.readOnlyPaths.push_back(texts_.string());
  settings.socketFd = kGameSocketFd;
  settings.networkNamespaceFd = pool_->networkNamespace;
  if (state->uid &&
      !sandbox::lendToGame(settings.writablePaths, settings.uid, settings.gid, error)) {
    // No GameSandbox holds the state yet, so the id goes back here and not through release.
    pool_->uids.giveBack(*state->uid);
    return std::nullopt;
  }
  state->lent = settings.writablePaths;
  state->plan = sandbox::planSandbox(settings, error);
  // Failure is told by the text alone, so `error` must be empty when forGame is called.
  if (!error.empty()) {
    GameSandbox failed;
    failed.state_ = std::move(state);
    release(failed);
    return std::nullopt;
  }
  GameSandbox out;
  out.state_ = std::move(state);
  return out;
}

void GameSandboxes::release(GameSandbox& sandbox) {
  if (!sandbox.state_) return;
  std::string ignored;
  if (sandbox.state_->uid) {
    // Before the id goes back: the next game to take it must not own this game's files.
    sandbox::takeBackFromGame(sandbox.state_->lent, ignored);
    pool_->uids.giveBack(*sandbox.state_->uid);
  }
  // With the state gone, a second release returns at once and cannot give the id back twice.
  sandbox.state_.reset();
}

}  // namespace server
