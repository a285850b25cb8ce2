/*
 * Walks a recording line by line after its header, splits each line into key script tokens and
 * accepts only the few shapes a recording has. The first line that breaks a rule ends the walk
 * with its number and fault in damage. Along the way kept and firstMark advance, so the result
 * also tells how much of the file can be resumed from and where its first program begins.
 */
#include "console/record/recording_check.h"

#include <vector>

#include "console/record/recording_reader.h"
#include "console/script/key_script.h"

namespace console {
namespace {

using Kind = ScriptToken::Kind;

// The tokens of one line, or the reader's complaint about them.
bool lineTokens(std::string_view line, std::vector<ScriptToken>& tokens, std::string& fault) {
  size_t at = 0;
  KeyScriptReader reader(
      [&]() -> int { return at < line.size() ? static_cast<unsigned char>(line[at++]) : -1; });
  try {
    for (ScriptToken token = reader.next(); token.kind != Kind::end; token = reader.next()) {
      tokens.push_back(std::move(token));
    }
  } catch (const KeyScriptError& error) {
    fault = "a malformed token " + error.what;
    return false;
  }
  return true;
}

bool shaped(const std::vector<ScriptToken>& tokens, Kind first, Kind second) {
  return tokens.size() == 2 && tokens[0].kind == first && tokens[1].kind == second;
}

}  // namespace

RecordingCheck checkRecording(std::string_view bytes) {
  RecordingCheck check;
  // Only lines that end are whole: what follows the last line feed was cut short.
  const size_t whole = bytes.rfind('\n') + 1;  // 0 when there is none
  // With no line feed at all, find gives npos and the sum wraps to 0, as for whole, so the loop
  // never runs.
  size_t start = bytes.find('\n') + 1;         // past the header
  check.kept = start;
  check.firstMark = start;
  int64_t lastMoment = 0;
  // Returns a copy of check as it stands, so kept and firstMark cover just the lines before the
  // damage.
  const auto damaged = [&](long line, const std::string& how) {
    check.damage = "line " + std::to_string(line) + " " + how;
    return check;
  };
  for (long line = 2; start < whole; ++line) {
    // Always found, since start lies before whole, which is just past the last line feed.
    const size_t end = bytes.find('\n', start);
    const std::string_view text = bytes.substr(start, end - start);
    const size_t next = end + 1;
    if (text.size() > kLongestRecordingLine) return damaged(line, "is longer than any line");
    std::vector<ScriptToken> tokens;
    std::string fault;
    if (!lineTokens(text, tokens, fault)) return damaged(line, "holds " + fault);
    if (text.rfind("{#", 0) == 0 && tokens.empty()) {
      if (check.firstMarkLine != 0) return damaged(line, "is a comment after a program's mark");
      // firstMark moves past each leading comment and so ends up at the first mark.
      check.kept = check.firstMark = next;
    } else if (shaped(tokens, Kind::program, Kind::clock)) {
      if (check.firstMarkLine == 0) check.firstMarkLine = line;
      lastMoment = 0;
      check.kept = next;
    } else if (check.firstMarkLine == 0) {
      return damaged(line, "comes before the first program's mark");
    } else if (shaped(tokens, Kind::at, Kind::key) ||
               (tokens.size() == 1 && tokens[0].kind == Kind::press)) {
      // Equal moments pass, as keys found in one look share theirs.
      if (tokens[0].atMicros < lastMoment) return damaged(line, "goes back in time");
      lastMoment = tokens[0].atMicros;
      // A break pressed in a wait is kept only with the key it brought.
      if (tokens[0].kind == Kind::at) check.kept = next;
    } else {
      return damaged(line, "is no line of a recording");
    }
    start = next;
  }
  return check;
}

}  // namespace console
