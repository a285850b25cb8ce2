// The sandbox of each game, as the server hands it out: a plan made in the server before the
// fork (the child enters it between fork and exec, allocating nothing), a user id of its own from
// the pool while the server runs as root, and the game's writable files lent to that id until
// its processes have all ended. Where the sandbox is not built (no libseccomp), games run with
// none and the server says so once.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/game_store.h"

namespace server {

struct GameSandboxState;  // the plan and what was lent, opaque outside game_sandbox*.cpp

class GameSandbox {
 public:
  GameSandbox();
  ~GameSandbox();
  GameSandbox(GameSandbox&&) noexcept;
  GameSandbox& operator=(GameSandbox&&) noexcept;
  // In the child, between fork and exec: enters the sandbox (or does nothing without one).
  void enter() const;
  // The server's descriptor that enter still needs (-1: none); the child keeps it open until exec.
  int keptDescriptor() const;

 private:
  friend class GameSandboxes;
  std::unique_ptr<GameSandboxState> state_;
};

class GameSandboxes {
 public:
  // User ids first .. first + count - 1 are lent to games (used only as root).
  GameSandboxes(uid_t firstUid, unsigned uidCount, std::filesystem::path programs,
                std::filesystem::path texts);
  ~GameSandboxes();
  // What the games go without on this machine, one line each, for the log.
  std::vector<std::string> shortfalls() const;
  // The sandbox of a game about to start; nullopt with `error` set when none can be made (every
  // user id is out, or the game's files cannot be lent).
  std::optional<GameSandbox> forGame(const GameFiles& files, std::string& error);
  // Once the game's processes have all ended: its files taken back, its user id returned.
  void release(GameSandbox& sandbox);

 private:
  struct Pool;
  std::unique_ptr<Pool> pool_;
  std::filesystem::path programs_;
  std::filesystem::path texts_;
};

}  // namespace server
