// The secrets of the server: a game's token (32 random bytes from getrandom, as 64 hex digits),
// which the player alone holds, and its digest, which is all the server keeps or compares. Tokens
// are compared only as digests, in constant time, and never written anywhere.
#pragma once

#include <string>
#include <string_view>

namespace server {

// A fresh random token; throws std::runtime_error when the kernel gives no randomness.
std::string newToken();
// A fresh random game id: 12 hex digits (public: the lobby shows it).
std::string newGameId();
// The SHA-1 digest of `token` as 40 hex digits. A token carries 256 random bits, so its digest
// cannot be turned back into it; keeping only digests keeps the tokens out of the state directory.
std::string tokenDigest(std::string_view token);
// Equal strings, in a time that depends only on their lengths.
bool sameInConstantTime(std::string_view a, std::string_view b);
// Whether `text` has the form of a token (so that nothing else is ever hashed or stored).
bool looksLikeToken(std::string_view text);
// Whether `text` has the form of a game id.
bool looksLikeGameId(std::string_view text);

}  // namespace server
