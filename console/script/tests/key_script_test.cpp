// The tokens recordings add to the key script ({at S}, {program NAME}, {clock ...}, {scan N},
// {# ...}) and the writing of keys as tokens, which must read back as the same keys.
#include "console/script/key_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core/key_queue.h"

namespace console {
namespace {

// Runs a whole script through the reader and returns its tokens without the closing end token. A
// KeyScriptError is not caught here, so the tests of malformed scripts can catch it themselves.
std::vector<ScriptToken> tokens(const std::string& script) {
  size_t pos = 0;
  KeyScriptReader reader([&]() -> int {
    // The cast keeps a byte such as 0xff at 255; as a negative char it could be taken for the -1
    // that ends the script.
    return pos < script.size() ? static_cast<unsigned char>(script[pos++]) : -1;
  });
  std::vector<ScriptToken> out;
  for (;;) {
    ScriptToken t = reader.next();
    if (t.kind == ScriptToken::Kind::end) return out;
    out.push_back(t);
  }
}

TEST(KeyScript, TokensBecomeKeyTexts) {
  // The keys are std::string with an explicit length where they begin with a zero byte, since a
  // plain literal would stop there. F1, for example, is the two bytes 0 and ';' (59).
  const std::pair<const char*, std::string> cases[] = {
      {"A", "A"},
      {" ", " "},
      {"{Enter}", "\r"},
      {"{esc}", "\x1b"},
      {"{Tab}", "\t"},
      {"{Backspace}", "\b"},
      {"{Space}", " "},
      {"{Break}", "\x03"},
      {"{Ctrl-A}", "\x01"},
      {"{Ctrl-Z}", "\x1a"},
      {"{code 200}", "\xc8"},
      {"{code 0}", std::string(1, '\0')},
      {"{F1}", std::string("\0;", 2)},
      {"{F10}", std::string("\0D", 2)},
      {"{Up}", std::string("\0H", 2)},
      {"{PgDn}", std::string("\0Q", 2)},
      {"{Del}", std::string("\0S", 2)},
      {"{{", "{"},
  };
  for (const auto& [script, key] : cases) {
    const auto t = tokens(script);
    ASSERT_EQ(t.size(), 1u) << script;
    EXPECT_EQ(t[0].kind, ScriptToken::Kind::key) << script;
    EXPECT_EQ(t[0].key, key) << script;
  }
  // The line end between a and b gives no token, so four remain: two keys, the wait and the dump.
  const auto t = tokens("a\r\nb{wait 2.5}{dump}");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[1].key, "b");
  EXPECT_EQ(t[2].waitMicros, 2500000);
  EXPECT_EQ(t[3].kind, ScriptToken::Kind::dump);
  // The longest moments that whole microseconds hold are still moments.
  EXPECT_NEAR(static_cast<double>(tokens("{wait 9223372036854}")[0].waitMicros), 9223372036854e6,
              1e4);
  // An int64_t holds at most 9223372036854775807 microseconds, so 9223372036854.7 seconds just
  // fits. Doubles of this size lie 1024 apart, hence a tolerance instead of equality.
  EXPECT_NEAR(static_cast<double>(tokens("{at 9223372036854.7}")[0].atMicros), 9223372036854.7e6,
              1e4);
}

TEST(KeyScript, MalformedTokensNameThemselves) {
  for (const char* bad : {"{Foo}", "{wait}", "{wait x}", "{code 256}", "{Enter", "{F11}"}) {
    try {
      tokens(bad);
      ADD_FAILURE() << bad;
    } catch (const KeyScriptError& error) {
      // The three characters after the brace, such as "wai" for {wait x}, must appear in the error
      // text.
      EXPECT_NE(error.what.find(std::string(bad).substr(1, 3)), std::string::npos) << error.what;
    }
  }
}

TEST(KeyScriptRecording, RecordingTokensAndTheirLines) {
  const std::string comment(3000, 'Q');  // a chronicle in base64 is far longer than any key name
  const auto t = tokens("{# The ISKARN {recording}\n{# chronicle " + comment +
                        "}\n{program ISKARN30}{clock 23:59:07.25}\n{at 1.000001}{Up}\n"
                        "{at 12.5}a{scan 15}\n{AT 3}{Program launcher}{clock 00:00:00}"
                        "{break 4.25}");
  ASSERT_EQ(t.size(), 11u);
  EXPECT_EQ(t[0].kind, ScriptToken::Kind::program);
  EXPECT_EQ(t[0].key, "ISKARN30");
  EXPECT_EQ(t[0].line, 3);
  EXPECT_EQ(t[1].kind, ScriptToken::Kind::clock);
  // 23:59:07.25 is 86347 seconds and 25 hundredths, which makes 8634725.
  EXPECT_EQ(t[1].clockHundredths, ((23 * 60 + 59) * 60 + 7) * 100 + 25);
  EXPECT_EQ(t[2].kind, ScriptToken::Kind::at);
  EXPECT_EQ(t[2].atMicros, 1000001);
  EXPECT_EQ(t[2].line, 4);
  EXPECT_EQ(t[3].key, extendedKey(72));
  EXPECT_EQ(t[4].atMicros, 12500000);
  EXPECT_EQ(t[5].key, "a");
  EXPECT_EQ(t[6].key, extendedKey(15));
  EXPECT_EQ(t[6].line, 5);
  // {AT 3} shows that token names may be in capitals and that a moment needs no decimals.
  EXPECT_EQ(t[7].atMicros, 3000000);
  EXPECT_EQ(t[8].key, "launcher");
  EXPECT_EQ(t[9].clockHundredths, 0);
  EXPECT_EQ(t[10].kind, ScriptToken::Kind::press);
  EXPECT_EQ(t[10].atMicros, 4250000);
}

TEST(KeyScriptRecording, MalformedRecordingTokensNameThemselves) {
  // Several cases lie just past a limit: 9223372036855 seconds overflow int64_t as microseconds,
  // hour 24 and minute 60 are one too many, and clock fields need two digits, the hundredths
  // included.
  const char* bad[] = {"{at}",
                       "{break x}",
                       "{at -1}",
                       "{at 99999999999999999999}",
                       "{wait 99999999999999999999}",
                       "{break 9223372036855}",
                       "{at 1.2.3}",
                       "{program}",
                       "{program a b}",
                       "{clock 24:00:00}",
                       "{clock 1:02:03}",
                       "{clock 00:60:00}",
                       "{clock 00:00:00.5}",
                       "{scan 256}",
                       "{# never closed"};
  for (const char* script : bad) {
    try {
      tokens(script);
      ADD_FAILURE() << script;
    } catch (const KeyScriptError& error) {
      // Two characters are compared here, because a third would already be the closing brace in
      // {at}.
      EXPECT_NE(error.what.find(std::string(script).substr(1, 2)), std::string::npos) << error.what;
    }
  }
}

TEST(KeyScriptRecording, EveryKeyIsWrittenAsATokenThatReadsBack) {
  std::vector<std::string> keys;
  // Each code is tried both as a single byte and as an extended key, 512 keys in all.
  for (int code = 0; code < 256; ++code) {
    keys.push_back(std::string(1, static_cast<char>(code)));
    keys.push_back(extendedKey(code));
  }
  for (const std::string& key : keys) {
    const std::string token = keyToken(key);
    // Line ends and blanks in a recording are for the reader's eye: no key is written as one.
    EXPECT_EQ(token.find_first_of("\r\n"), std::string::npos) << token;
    EXPECT_NE(token, " ");
    // The added line end must not turn into a key of its own, so exactly one token comes back.
    const auto t = tokens(token + "\n");
    ASSERT_EQ(t.size(), 1u) << token;
    EXPECT_EQ(t[0].kind, ScriptToken::Kind::key) << token;
    EXPECT_EQ(t[0].key, key) << token;
  }
  // A key with a name is written by it, even where a {Ctrl-X} form would fit: byte 13 becomes
  // {Enter}. Nameless bytes fall back to {code N}, nameless extended keys to {scan N}.
  const std::pair<std::string, std::string> written[] = {
      {"A", "A"},
      {"{", "{{"},
      {" ", "{Space}"},
      {"\r", "{Enter}"},
      {"\x03", "{Break}"},
      {"\x01", "{Ctrl-A}"},
      {"\x1f", "{code 31}"},
      {"\xe9", "{code 233}"},
      {extendedKey(59), "{F1}"},
      {extendedKey(83), "{Del}"},
      {extendedKey(133), "{scan 133}"},
  };
  for (const auto& [key, token] : written) EXPECT_EQ(keyToken(key), token);
  // Text that is not exactly one key has no token, and the empty result says so.
  EXPECT_EQ(keyToken(""), "");
  EXPECT_EQ(keyToken("ab"), "");
}

TEST(KeyScriptRecording, TokenTextsReadBackAsTheSameTokens) {
  const auto original = tokens(
      "{wait 2.5}{at 61.000250}{program ISKARN01}{clock 07:08:09.10}{break 3}"
      "{dump}{PgDn}x");
  std::string rewritten;
  for (const ScriptToken& token : original) rewritten += tokenText(token);
  // Moments come back with all six decimals, so no microsecond is lost when ScriptPlayer::handOn
  // passes unused tokens on as text: 2.5 becomes 2.500000.
  EXPECT_EQ(rewritten,
            "{wait 2.500000}{at 61.000250}{program ISKARN01}{clock 07:08:09.10}{break 3.000000}"
            "{dump}{PgDn}x");
  const auto again = tokens(rewritten);
  // The sizes must agree before the loop, which indexes both lists by the same i.
  ASSERT_EQ(again.size(), original.size());
  for (size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i].kind, original[i].kind);
    EXPECT_EQ(again[i].key, original[i].key);
    EXPECT_EQ(again[i].waitMicros, original[i].waitMicros);
    EXPECT_EQ(again[i].atMicros, original[i].atMicros);
    EXPECT_EQ(again[i].clockHundredths, original[i].clockHundredths);
  }
}

}  // namespace
}  // namespace console
