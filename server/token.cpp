/*
 * Makes random hex names, hashes tokens and checks their form. The generators and the checks must
 * agree on lengths: 32 random bytes become 64 digits, and 6 become 12.
 */
#include "server/token.h"

#include <sys/random.h>

#include <boost/uuid/detail/sha1.hpp>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace server {
namespace {

constexpr char kHex[] = "0123456789abcdef";

std::string randomHex(size_t bytes) {
  std::vector<unsigned char> random(bytes);
  size_t got = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from what it has.
  while (got < bytes) {
    const ssize_t n = ::getrandom(random.data() + got, bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("getrandom failed");
    }
    got += static_cast<size_t>(n);
  }
  std::string out;
  for (unsigned char byte : random) {
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 15]);
  }
  return out;
}

// Empty text passes, so callers check the length as well.
bool isLowerHex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::string newToken() { return randomHex(32); }
std::string newGameId() { return randomHex(6); }

std::string tokenDigest(std::string_view token) {
  boost::uuids::detail::sha1 sha;
  sha.process_bytes(token.data(), token.size());
  boost::uuids::detail::sha1::digest_type digest;
  sha.get_digest(digest);
  std::string out;
  for (unsigned int word : digest) {
    // Takes the high digit first and keeps leading zeros: the word 0xab gives "000000ab", so five
    // words make 40 digits.
    for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kHex[(word >> shift) & 15]);
  }
  return out;
}

bool sameInConstantTime(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Gathers every differing bit without an early exit; volatile keeps the compiler from shortening
  // the loop.
  volatile unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

bool looksLikeToken(std::string_view text) { return text.size() == 64 && isLowerHex(text); }
bool looksLikeGameId(std::string_view text) { return text.size() == 12 && isLowerHex(text); }

}  // namespace server
