// What a terminal sends (bytes, escape sequences, curses key codes) in runs split at any point,
// with time gaps between them: every key text is one character or NUL and a scan code, no run of
// input gives more keys than it has codes, and only a gap longer than the Esc delay or a flush
// changes what the same input decodes to.
//
// The input is read with FuzzedDataProvider: the terminal's bytes from its front, and from its
// back the decoder's mode and, for each run, its length, the gap after it and what the caller does
// then. fuzz/make_corpus.py writes seeds in this shape.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/terminal/terminal_keys.h"

namespace {

using console::TerminalKeyDecoder;
namespace curses_key = console::curses_key;

// curses holds a lone Esc this long (the terminal backend's set_escdelay) before it hands it
// over; a longer gap ends the burst, and the backend then tells the decoder that input ran out.
constexpr int kEscDelayMs = 25;
constexpr int kLongestGapMs = 2 * kEscDelayMs;
constexpr int kCodeRunLimit = 16;

constexpr int kEsc = 27;

using Keys = std::vector<std::string>;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "terminal key decoder: %s\n", what);
  std::abort();
}

void append(Keys& to, Keys keys) {
  for (std::string& key : keys) to.push_back(std::move(key));
}

// The keys a fresh decoder gives for one segment of input fed at once; a segment ends either
// when input runs out (a long gap) or when the program flushes the keys it has not read.
Keys decodeAtOnce(bool utf8, const std::vector<int>& codes, bool endsByRunningOut) {
  TerminalKeyDecoder decoder(utf8);
  for (int code : codes) decoder.feed(code);
  if (endsByRunningOut) decoder.endOfInput();
  return decoder.takeKeys();
}

// Plain ASCII without Esc: every byte is its own key, NUL gives none and DEL is Backspace.
bool plainAscii(const std::vector<int>& codes) {
  for (int code : codes) {
    if (code >= 0x80 || code == kEsc) return false;
  }
  return true;
}

Keys plainAsciiKeys(const std::vector<int>& codes) {
  Keys keys;
  for (int code : codes) {
    if (code == 0) continue;
    keys.emplace_back(1, static_cast<char>(code == 127 ? 8 : code));
  }
  return keys;
}

void checkKeyText(const std::string& key) {
  if (key.size() == 1 && key[0] != '\0') return;
  if (key.size() == 2 && key[0] == '\0' && key[1] != '\0') return;
  fail("a key text that is neither one character nor NUL and a scan code");
}

struct Segment {
  std::vector<int> codes;
  bool endsByRunningOut = false;
};

void checkSegment(bool utf8, const Segment& segment, const Keys& split) {
  for (const std::string& key : split) checkKeyText(key);
  if (split.size() > segment.codes.size()) fail("more keys than codes fed");
  if (split != decodeAtOnce(utf8, segment.codes, segment.endsByRunningOut)) {
    fail("the keys depend on where the input was split");
  }
  if (plainAscii(segment.codes) && split != plainAsciiKeys(segment.codes)) {
    fail("plain ASCII decoded to other keys");
  }
}

int cursesCode(uint16_t value) {
  // The keypad codes the backend binds itself, or any code curses may return (up to KEY_MAX).
  if (value & 1) return curses_key::kKeypadDigit0 + (value >> 1) % 12;
  return curses_key::kMin + (value >> 1) % (0777 - curses_key::kMin + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool utf8 = input.ConsumeBool();
  TerminalKeyDecoder decoder(utf8);
  Segment segment;
  Keys taken;  // what the decoder gave in the current segment, taken at whatever points
  auto endSegment = [&](bool runningOut) {
    segment.endsByRunningOut = runningOut;
    if (runningOut) decoder.endOfInput();
    append(taken, decoder.takeKeys());
    checkSegment(utf8, segment, taken);
    if (!runningOut) decoder.clear();
    segment = Segment{};
    taken.clear();
  };

  while (input.remaining_bytes() > 0) {
    // Low four bits: the run's length; bit 4: take the keys after it; bit 5: the program flushes
    // its keys after it; bit 6: the run is one curses key code instead of bytes.
    const uint8_t control = input.ConsumeIntegral<uint8_t>();
    const int gapMs = input.ConsumeIntegralInRange<int>(0, kLongestGapMs);
    if (control & 0x40) {
      segment.codes.push_back(cursesCode(input.ConsumeIntegral<uint16_t>()));
      decoder.feed(segment.codes.back());
    } else {
      const size_t length = (control & 0x0F) % kCodeRunLimit;
      for (uint8_t byte : input.ConsumeBytes<uint8_t>(length)) {
        segment.codes.push_back(byte);
        decoder.feed(byte);
      }
    }
    if (control & 0x10) append(taken, decoder.takeKeys());
    if (gapMs > kEscDelayMs) {
      endSegment(true);
    } else if (control & 0x20) {
      endSegment(false);
    }
  }
  endSegment(true);
  return 0;
}
