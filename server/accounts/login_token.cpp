/*
 * Makes random secrets as unpadded base64url text, tests whether a text has a token's form, and
 * turns a token into its SHA-256 hex. Both kinds of secret come from one helper and differ only in
 * their byte count.
 */
#include "server/accounts/login_token.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace server::accounts {
namespace {

constexpr size_t kTokenBytes = 32;
constexpr size_t kTokenLength = 43;  // base64url of 32 bytes, without padding
constexpr int kVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

// `bytes` may be at most 64, the size of the buffer.
std::string randomBase64(size_t bytes) {
  std::array<unsigned char, 64> random{};
  randombytes_buf(random.data(), bytes);
  // The macro counts the terminating NUL: 32 bytes need 44 characters here, and 43 are left once
  // it is cut off.
  std::string out(sodium_base64_ENCODED_LEN(bytes, kVariant), '\0');
  sodium_bin2base64(out.data(), out.size(), random.data(), bytes, kVariant);
  out.resize(out.size() - 1);  // the terminating NUL
  sodium_memzero(random.data(), random.size());
  return out;
}

bool isBase64UrlCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

void initialiseSodium() {
  // A repeated call gives 1, not an error, so only a negative result counts as failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
}

std::string newLoginToken() { return randomBase64(kTokenBytes); }

bool looksLikeLoginToken(std::string_view text) {
  if (text.size() != kTokenLength) return false;
  for (char c : text) {
    if (!isBase64UrlCharacter(c)) return false;
  }
  return true;
}

std::string loginTokenDigest(std::string_view token) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(token.data()),
                     token.size());
  // One place more than the 64 digits, for the NUL that sodium_bin2hex writes.
  std::string hex(digest.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  hex.pop_back();
  return hex;
}

std::string newRandomPassword() { return randomBase64(12); }

}  // namespace server::accounts
