#include "console/terminal/terminal_keys.h"

#include <array>
#include <utility>

#include "console/core/cp437.h"
#include "console/core/key_queue.h"
#include "console/keys/scan_codes.h"

namespace console {
namespace {

constexpr int kEsc = 27;

std::string charKey(int code) { return std::string(1, static_cast<char>(code)); }

std::string scanKey(int scan) { return scan == 0 ? std::string() : extendedKey(scan); }

std::string functionKey(int n) {
  if (n >= 1 && n <= 10) return extendedKey(scan::kF1 + n - 1);
  if (n == 11 || n == 12) return extendedKey(scan::kF11 + n - 11);
  return "";
}

int firstParameter(const std::string& params) {
  int value = 0;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > 1000) break;
  }
  return value;
}

// Final bytes shared by CSI and SS3 sequences: the cursor keys, Home, End and F1-F4.
std::string cursorFinal(char final) {
  switch (final) {
    case 'A':
    case 'a':  // rxvt sends shifted and control arrows in lower case
      return extendedKey(scan::kUp);
    case 'B':
    case 'b':
      return extendedKey(scan::kDown);
    case 'C':
    case 'c':
      return extendedKey(scan::kRight);
    case 'D':
    case 'd':
      return extendedKey(scan::kLeft);
    case 'H':
      return extendedKey(scan::kHome);
    case 'F':
      return extendedKey(scan::kEnd);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return functionKey(final - 'P' + 1);
    default:
      return "";
  }
}

// The key text of a curses key code, or empty for a code that stands for no key of the game's
// keyboard (keypad 5, unknown codes).
std::string keyOfCursesCode(int code) {
  using namespace curses_key;
  if (code > kF0 && code <= kF0 + 12) return functionKey(code - kF0);
  if (code >= kKeypadDigit0 && code <= kKeypadDigit0 + 9) {
    return scanKey(scan::kKeypadDigit[code - kKeypadDigit0]);
  }
  switch (code) {
    case kUp:
      return extendedKey(scan::kUp);
    case kDown:
      return extendedKey(scan::kDown);
    case kLeft:
    case kSleft:
      return extendedKey(scan::kLeft);
    case kRight:
    case kSright:
      return extendedKey(scan::kRight);
    case kHome:
    case kShome:
    case kFind:
    case kA1:
      return extendedKey(scan::kHome);
    case kEnd:
    case kSend:
    case kSelect:
    case kC1:
      return extendedKey(scan::kEnd);
    case kPpage:
    case kSprevious:
    case kA3:
      return extendedKey(scan::kPgUp);
    case kNpage:
    case kSnext:
    case kC3:
      return extendedKey(scan::kPgDn);
    case kIc:
    case kSic:
      return extendedKey(scan::kIns);
    case kDc:
    case kSdc:
    case kKeypadPoint:
      return extendedKey(scan::kDel);
    case kEnter:
    case kKeypadEnter:
      return charKey(13);
    case kBackspace:
      return charKey(8);
    case kBtab:
      return extendedKey(scan::kBackTab);
    default:  // keypad 5 (kB2), resize, mouse and codes of keys the game's keyboard lacks
      return "";
  }
}

// The code page 437 key a character beyond ASCII stands for, or 0 when it has no glyph there.
int cp437KeyOf(char32_t codePoint) {
  if (codePoint == 0xA0) return 255;  // the no-break space; the table shows 255 as a plain blank
  for (int code = 128; code < 255; ++code) {
    if (kCp437[code] == codePoint) return code;
  }
  return 0;
}

}  // namespace

void TerminalKeyDecoder::feed(int code) {
  switch (state_) {
    case State::ground:
      feedGround(code);
      return;
    case State::escape:
      state_ = State::ground;
      if (code == '[') {
        state_ = State::csi;
        params_.clear();
      } else if (code == 'O') {
        state_ = State::ss3;
        params_.clear();
      } else if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z')) {
        // Terminals send Alt with a letter as ESC and the letter.
        emit(extendedKey(scan::kAltLetter[(code | 0x20) - 'a']));
      } else {
        emit(charKey(kEsc));
        feedGround(code);
      }
      return;
    case State::csi:
      if (code >= 0x20 && code <= 0x3F) {
        if (params_.size() < 16) params_ += static_cast<char>(code);
      } else if (code >= 0x40 && code <= 0x7E) {
        state_ = State::ground;
        finishCsi(static_cast<char>(code));
      } else {
        state_ = State::ground;  // a broken sequence: drop it, keep what follows
        feedGround(code);
      }
      return;
    case State::ss3:
      if ((code >= '0' && code <= '9') || code == ';') {
        if (params_.size() < 16) params_ += static_cast<char>(code);
      } else if (code >= 0x40 && code <= 0x7E) {
        state_ = State::ground;
        finishSs3(static_cast<char>(code));
      } else {
        state_ = State::ground;
        feedGround(code);
      }
      return;
    case State::linuxFunction:
      state_ = State::ground;
      if (code >= 'A' && code <= 'E') {
        emit(functionKey(code - 'A' + 1));
      } else {
        feedGround(code);
      }
      return;
    case State::utf8:
      if (code >= 0x80 && code <= 0xBF) {
        codePoint_ = (codePoint_ << 6) | static_cast<char32_t>(code & 0x3F);
        if (--continuationLeft_ == 0) {
          state_ = State::ground;
          if (const int key = cp437KeyOf(codePoint_)) emit(charKey(key));
        }
      } else {
        state_ = State::ground;  // a broken character is ignored
        feedGround(code);
      }
      return;
  }
}

void TerminalKeyDecoder::feedGround(int code) {
  if (code >= curses_key::kMin) {
    emit(keyOfCursesCode(code));
    return;
  }
  if (code < 0 || code > 0xFF) return;
  if (code == kEsc) {
    state_ = State::escape;
  } else if (code == 127) {
    emit(charKey(8));  // the Backspace key of most terminals
  } else if (code == 0) {
    // Ctrl+Space has no key text of its own here.
  } else if (code < 0x80) {
    emit(charKey(code));  // Ctrl+letter 1-26, Enter 13, Tab 9, printable characters
  } else if (!utf8Input_) {
    if (const int key = cp437KeyOf(static_cast<char32_t>(code))) emit(charKey(key));
  } else if (code >= 0xC2 && code <= 0xDF) {
    state_ = State::utf8;
    codePoint_ = static_cast<char32_t>(code & 0x1F);
    continuationLeft_ = 1;
  } else if (code >= 0xE0 && code <= 0xEF) {
    state_ = State::utf8;
    codePoint_ = static_cast<char32_t>(code & 0x0F);
    continuationLeft_ = 2;
  } else if (code >= 0xF0 && code <= 0xF4) {
    state_ = State::utf8;
    codePoint_ = static_cast<char32_t>(code & 0x07);
    continuationLeft_ = 3;
  }
  // Stray continuation bytes and bytes that start no UTF-8 character are ignored.
}

void TerminalKeyDecoder::finishCsi(char final) {
  if (final == '[' && params_.empty()) {
    state_ = State::linuxFunction;  // the Linux console's F1-F5: ESC [ [ A ... ESC [ [ E
    return;
  }
  if (final == 'Z') {
    emit(extendedKey(scan::kBackTab));
    return;
  }
  if (final != '~') {
    emit(cursorFinal(final));
    return;
  }
  // vt220 style: ESC [ n ~ (with an optional ";modifier" that does not change the key)
  static constexpr std::array<std::pair<int, int>, 8> kEditing = {{{1, scan::kHome},
                                                                   {2, scan::kIns},
                                                                   {3, scan::kDel},
                                                                   {4, scan::kEnd},
                                                                   {5, scan::kPgUp},
                                                                   {6, scan::kPgDn},
                                                                   {7, scan::kHome},
                                                                   {8, scan::kEnd}}};
  const int n = firstParameter(params_);
  for (const auto& [number, scan] : kEditing) {
    if (n == number) {
      emit(extendedKey(scan));
      return;
    }
  }
  static constexpr std::array<std::pair<int, int>, 12> kFunction = {{{11, 1},
                                                                     {12, 2},
                                                                     {13, 3},
                                                                     {14, 4},
                                                                     {15, 5},
                                                                     {17, 6},
                                                                     {18, 7},
                                                                     {19, 8},
                                                                     {20, 9},
                                                                     {21, 10},
                                                                     {23, 11},
                                                                     {24, 12}}};
  for (const auto& [number, f] : kFunction) {
    if (n == number) {
      emit(functionKey(f));
      return;
    }
  }
}

void TerminalKeyDecoder::finishSs3(char final) {
  if (final >= 'p' && final <= 'y') {
    emit(scanKey(scan::kKeypadDigit[final - 'p']));
    return;
  }
  switch (final) {
    case 'M':
      emit(charKey(13));  // keypad Enter
      return;
    case 'n':
      emit(extendedKey(scan::kDel));  // keypad point
      return;
    case 'j':
      emit(charKey('*'));
      return;
    case 'k':
    case 'l':  // the comma key of a VT keypad stands where the PC keypad has its plus
      emit(charKey('+'));
      return;
    case 'm':
      emit(charKey('-'));
      return;
    case 'o':
      emit(charKey('/'));
      return;
    case 'X':
      emit(charKey('='));
      return;
    default:
      emit(cursorFinal(final));
      return;
  }
}

void TerminalKeyDecoder::endOfInput() {
  if (state_ == State::escape) emit(charKey(kEsc));
  state_ = State::ground;
}

std::vector<std::string> TerminalKeyDecoder::takeKeys() {
  std::vector<std::string> keys;
  keys.swap(keys_);
  return keys;
}

void TerminalKeyDecoder::clear() {
  keys_.clear();
  state_ = State::ground;
}

}  // namespace console
