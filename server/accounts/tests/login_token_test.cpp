/*
 * Tests the form and freshness of tokens and random passwords, and the digest against a known
 * value. The random ones can only be checked for length, alphabet and difference, not for exact
 * text.
 */
#include "server/accounts/login_token.h"

#include <gtest/gtest.h>

#include <set>

namespace server::accounts {
namespace {

// SetUp runs before each test, so libsodium is initialised several times in one process, which
// sodium_init allows.
class LoginToken : public ::testing::Test {
 protected:
  void SetUp() override { initialiseSodium(); }
};

TEST_F(LoginToken, IsFreshBase64UrlOf32Bytes) {
  // A set keeps equal tokens once, so its size at the end shows whether any came twice.
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string token = newLoginToken();
    EXPECT_EQ(token.size(), 43u);
    EXPECT_TRUE(looksLikeLoginToken(token)) << token;
    EXPECT_EQ(
        token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST_F(LoginToken, AnythingElseIsNoToken) {
  const std::string token = newLoginToken();
  // One character short, one too many, then texts of the right length with a wrong character. Plus
  // and slash belong to ordinary base64 but not to its URL form.
  for (const std::string& other :
       {std::string(), token.substr(1), token + "A", std::string(43, '='),
        std::string(42, 'A') + "+", std::string(42, 'A') + "/", std::string(42, 'A') + ";"}) {
    EXPECT_FALSE(looksLikeLoginToken(other)) << other;
  }
}

TEST_F(LoginToken, DigestIsSha256Hex) {
  // The SHA-256 of "abc" (FIPS 180-2's example).
  EXPECT_EQ(loginTokenDigest("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string token = newLoginToken();
  EXPECT_EQ(loginTokenDigest(token), loginTokenDigest(token));
  EXPECT_EQ(loginTokenDigest(token).find(token), std::string::npos);
}

TEST_F(LoginToken, RandomPasswordsDiffer) {
  const std::string a = newRandomPassword();
  const std::string b = newRandomPassword();
  // 12 bytes are 96 bits, at six bits a character.
  EXPECT_EQ(a.size(), 16u);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace server::accounts
