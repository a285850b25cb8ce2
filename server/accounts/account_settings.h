// The settings of the accounts: how long a login lasts, how many games an account may run at
// once, the limits on login attempts and the password hashes' pool.
#pragma once

#include <chrono>
#include <cstddef>

namespace server::accounts {

struct AccountSettings {
  std::chrono::seconds sessionLifetime{30 * 24 * 3600};  // a login's life, unless logged out
  int gamesPerAccount = 2;                               // games one account runs at once
  int attemptsPerAddress = 30;                           // logins and the like a minute ...
  int attemptsPerAddressAndName = 10;                    // ... and for one name
  size_t hashThreads = 2;                                // argon2id hashes at once (64 MiB each)
  size_t hashQueue = 128;                                // waiting (some 3 s of work), then busy
  size_t minPasswordLength = 8;                          // characters
  size_t maxPasswordBytes = 256;
};

}  // namespace server::accounts
