/*
 * Parses an account request into a map from member names to strings or booleans.
 * RequestBody::parse() drives a Reader, a cursor that moves forward over the text, and gives up at
 * the first thing that does not fit. The members own their text, so the body does not depend on
 * the input afterwards. Lookups tell by the variant's type whether a member is what the caller
 * asks for.
 */
#include "server/accounts/request_body.h"

#include <sodium.h>

#include <algorithm>

namespace server::accounts {
namespace {

// at_ never passes the end of text_, which word() relies on, since substr() throws beyond it.
// After a failed string() the cursor stays where reading stopped, so the caller must give up,
// while a failed take() or word() has skipped blanks at most and another form can be tried.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  void blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool take(char c) {
    blanks();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // Matches a prefix and does not look at what follows: for "truex" it takes "true", and parse()
  // then fails on the "x", which is neither a comma nor a closing brace.
  bool word(std::string_view w) {
    blanks();
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  bool atEnd() {
    blanks();
    return at_ == text_.size();
  }
  bool peek(char c) {
    blanks();
    return at_ < text_.size() && text_[at_] == c;
  }

  // Gives the decoded text without its quotes, or nullopt when the opening or closing quote is
  // missing, an escape is malformed or a raw control character occurs.
  std::optional<std::string> string() {
    if (!take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      // Without the cast a signed char would make the bytes of UTF-8 from 0x80 up negative, and
      // they would be refused as control characters. They are copied as they stand.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      // The text ends right after a backslash.
      if (at_ >= text_.size()) return std::nullopt;
      const char e = text_[at_++];
      switch (e) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u':
          if (!unicodeEscape(out)) return std::nullopt;
          break;
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

 private:
  std::optional<unsigned> hex4() {
    // Checked once for all four digits, so the loop can index without looking again.
    if (at_ + 4 > text_.size()) return std::nullopt;
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      // Each digit pushes the earlier ones up by four bits: "00e9" goes 0, 0, 0xe, 0xe9.
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    return value;
  }

  // \uXXXX, a surrogate pair joined, written as UTF-8; a lone surrogate is malformed.
  bool unicodeEscape(std::string& out) {
    std::optional<unsigned> code = hex4();
    if (!code) return false;
    // A low surrogate may only come second, after a high one.
    if (*code >= 0xdc00 && *code <= 0xdfff) return false;
    if (*code >= 0xd800 && *code <= 0xdbff) {
      if (!word("\\u")) return false;
      const std::optional<unsigned> low = hex4();
      if (!low || *low < 0xdc00 || *low > 0xdfff) return false;
      code = 0x10000 + ((*code - 0xd800) << 10) + (*low - 0xdc00);
    }
    const unsigned c = *code;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // The first byte marks the length and takes the top bits, and each later byte takes six
      // more: 0xe9 becomes 0xc3 0xa9.
      out.push_back(static_cast<char>(0xc0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xe0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else {
      out.push_back(static_cast<char>(0xf0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
    return true;
  }

  // A view only: the text must outlive the Reader.
  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

std::optional<RequestBody> RequestBody::parse(std::string_view text) {
  Reader reader(text);
  RequestBody body;
  if (!reader.take('{')) return std::nullopt;
  // An empty object skips the loop. Otherwise each comma must be followed by another name, which
  // is why a trailing comma is refused.
  if (!reader.take('}')) {
    do {
      std::optional<std::string> name = reader.string();
      if (!name || !reader.take(':')) return std::nullopt;
      BodyValue value;
      // Looks without consuming, since string() wants the opening quote itself.
      if (reader.peek('"')) {
        std::optional<std::string> text = reader.string();
        if (!text) return std::nullopt;
        value = std::move(*text);
      } else if (reader.word("true")) {
        value = true;
      } else if (reader.word("false")) {
        value = false;
      } else {
        return std::nullopt;
      }
      if (!body.members_.emplace(std::move(*name), std::move(value)).second) return std::nullopt;
    } while (reader.take(','));
    if (!reader.take('}')) return std::nullopt;
  }
  if (!reader.atEnd()) return std::nullopt;
  // Moved into the optional: the map's nodes change hands and no string is copied.
  return body;
}

// The members may be passwords: wiped as the body goes.
RequestBody::~RequestBody() {
  for (auto& [name, value] : members_) {
    // Booleans give a null pointer here and are passed over.
    if (auto* text = std::get_if<std::string>(&value); text && !text->empty()) {
      sodium_memzero(text->data(), text->size());
    }
  }
}

std::optional<std::string> RequestBody::text(const std::string& name) const {
  const auto found = members_.find(name);
  if (found == members_.end()) return std::nullopt;
  const auto* value = std::get_if<std::string>(&found->second);
  if (!value) return std::nullopt;
  // The caller gets a copy of its own, which the destructor here does not reach.
  return *value;
}

// Nullopt means missing or not a boolean, so testing the result alone asks whether the flag was
// given, not whether it is true.
std::optional<bool> RequestBody::flag(const std::string& name) const {
  const auto found = members_.find(name);
  if (found == members_.end()) return std::nullopt;
  const auto* value = std::get_if<bool>(&found->second);
  if (!value) return std::nullopt;
  return *value;
}

// Known names that are missing do not matter, and an empty object has no others. Names must match
// whole and in case.
bool RequestBody::hasOthersThan(std::initializer_list<std::string_view> known) const {
  return std::any_of(members_.begin(), members_.end(), [&](const auto& member) {
    return std::find(known.begin(), known.end(), member.first) == known.end();
  });
}

}  // namespace server::accounts
