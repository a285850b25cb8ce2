// The secrets of accounts: a login token (32 random bytes from libsodium, sent as 43 characters
// of base64url), which only the player's cookie holds, and its SHA-256 digest (64 hex digits),
// which is all the database keeps; and the random passwords an administrator hands out.
// libsodium must be initialised first (initialiseSodium).
#pragma once

#include <string>
#include <string_view>

namespace server::accounts {

// sodium_init, once; throws std::runtime_error when libsodium cannot start.
void initialiseSodium();

std::string newLoginToken();
// Whether `text` has the form of a login token (nothing else is ever hashed or looked up).
bool looksLikeLoginToken(std::string_view text);
// The token's SHA-256 digest as lower-case hex.
std::string loginTokenDigest(std::string_view token);

// A fresh password of 16 base64url characters (96 random bits).
std::string newRandomPassword();

}  // namespace server::accounts
