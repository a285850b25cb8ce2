// The games' sandbox where it is not built: none, said once in the log.
#include "server/game_sandbox.h"

namespace server {

// Empty but complete, as the unique_ptr in GameSandbox needs to delete it.
struct GameSandboxState {};
// Never made in this build: pool_ stays null, and the type is here for its destructor.
struct GameSandboxes::Pool {};

GameSandbox::GameSandbox() = default;
GameSandbox::~GameSandbox() = default;
GameSandbox::GameSandbox(GameSandbox&&) noexcept = default;
GameSandbox& GameSandbox::operator=(GameSandbox&&) noexcept = default;
void GameSandbox::enter() const {}
int GameSandbox::keptDescriptor() const { return -1; }

GameSandboxes::GameSandboxes(uid_t, unsigned, std::filesystem::path programs,
                             std::filesystem::path texts)
    : programs_(std::move(programs)), texts_(std::move(texts)) {}
GameSandboxes::~GameSandboxes() = default;

std::vector<std::string> GameSandboxes::shortfalls() const {
  return {"the server was built without libseccomp: games run without a sandbox"};
}

// A GameSandbox without state, not nullopt, which would mean that the game cannot have its
// sandbox.
std::optional<GameSandbox> GameSandboxes::forGame(const GameFiles&, std::string&) {
  return GameSandbox{};
}

void GameSandboxes::release(GameSandbox&) {}

}  // namespace server
