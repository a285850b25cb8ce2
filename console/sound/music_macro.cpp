/*
 * Turns a macro string of notes, rests and settings into a list of tones, each with a frequency
 * and a duration. parseMacro copies the caller's settings into the result, and the parser's loop
 * then reads one command after another through a shared reader. A settings command changes that
 * copy, so it acts on the notes after it and goes back to the caller with the result. The first
 * faulty command ends the loop; the tones before it stay in the result beside the fault text.
 */
#include "console/sound/music_macro.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace console::sound {
namespace {

// Octave 6: A is 440 * 16 Hz, every note of the equal-tempered scale rounded to a whole Hz.
std::array<int, 12> octaveSixTable() {
  std::array<int, 12> table{};
  for (int semitone = 0; semitone < 12; ++semitone) {
    // Semitone 9 is A, where the exponent is 0 and the result 7040. C, semitone 0, is 7040 *
    // 2^(-9/12), rounded to 4186.
    table[semitone] = static_cast<int>(std::lround(7040.0 * std::pow(2.0, (semitone - 9) / 12.0)));
  }
  return table;
}

// The semitone of each note letter A-G within its octave.
constexpr std::array<int, 7> kLetterSemitone = {9, 11, 0, 2, 4, 5, 7};

// Numbers longer than this are out of every range; capping keeps the reading from overflowing.
constexpr int kNumberCap = 100000;

class MacroReader {
 public:
  explicit MacroReader(std::string_view text) : text_(text) {}

  // The next character that is not a blank or ";", upper-cased, without taking it.
  std::optional<char> peek() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == ';')) ++pos_;
    if (pos_ >= text_.size()) return std::nullopt;
    const char c = text_[pos_];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  char take() {
    // Needs a character to be left: an empty result of peek() is not tested here, so callers peek
    // first.
    const char c = *peek();
    ++pos_;
    return c;
  }
  bool takeIf(char wanted) {
    if (peek() != wanted) return false;
    ++pos_;
    return true;
  }
  std::optional<int> number() {
    const std::optional<char> first = peek();
    if (!first || *first < '0' || *first > '9') return std::nullopt;
    int value = 0;
    // peek() has moved to the first digit; from here a blank ends the number, so "1 2" reads as 1.
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = std::min(kNumberCap, value * 10 + (text_[pos_] - '0'));
      ++pos_;
    }
    return value;
  }
  int dots() {
    int count = 0;
    while (takeIf('.')) ++count;
    return count;
  }
  size_t position() const { return pos_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

bool inRange(const std::optional<int>& value, int low, int high) {
  return value && *value >= low && *value <= high;
}

class MacroParser {
 public:
  MacroParser(std::string_view text, const MusicSettings& settings) : text_(text), reader_(text) {
    result_.settings = settings;
  }

  MacroResult run() {
    while (const std::optional<char> c = reader_.peek()) {
      const size_t start = reader_.position();
      reader_.take();
      if (!command(*c)) {
        // What was read of the faulty command, and the character after it when that is the fault.
        const size_t shown = std::max<size_t>(reader_.position() - start, 2);
        // T999 is read whole and shown whole; in MX only the M was taken, so the minimum of 2 adds
        // the X. The position counts from 1.
        result_.fault = "at \"" + std::string(text_.substr(start, shown)) + "\", character " +
                        std::to_string(start + 1);
        break;
      }
    }
    return std::move(result_);
  }

 private:
  MusicSettings& settings() { return result_.settings; }

  bool command(char c) {
    switch (c) {
      case 'M':
        return modeCommand();
      case 'T':
        return setting(settings().tempo, 32, 255);
      case 'L':
        return setting(settings().length, 1, 64);
      case 'O':
        return setting(settings().octave, 0, 6);
      case 'P':
        return rest();
      default:
        if (c >= 'A' && c <= 'G') return note(c);
        return false;
    }
  }

  bool modeCommand() {
    const std::optional<char> c = reader_.peek();
    if (!c) return false;
    switch (*c) {
      case 'B':
        settings().mode = SoundMode::background;
        break;
      case 'F':
        settings().mode = SoundMode::foreground;
        break;
      case 'L':
        settings().articulation = Articulation::legato;
        break;
      case 'N':
        settings().articulation = Articulation::normal;
        break;
      case 'S':
        settings().articulation = Articulation::staccato;
        break;
      default:
        return false;
    }
    reader_.take();
    return true;
  }

  bool setting(int& target, int low, int high) {
    const std::optional<int> value = reader_.number();
    if (!inRange(value, low, high)) return false;
    // Written only after the check, so a fault leaves the former value in place.
    target = *value;
    return true;
  }

  bool rest() {
    const std::optional<int> length = reader_.number();
    if (!inRange(length, 0, 64)) return false;
    const int dots = reader_.dots();
    // P0 adds nothing and must not reach noteUnits, which would divide by zero. Its dots are
    // already read, or run() would take them for a faulty command.
    if (*length == 0) return true;
    add({0, noteUnits(settings().tempo, *length, dots)});
    return true;
  }

  bool note(char letter) {
    int semitone = kLetterSemitone[letter - 'A'];
    if (reader_.takeIf('#') || reader_.takeIf('+')) {
      // Refusing a sharp B here and a flat C below also keeps the semitone within 0 to 11, the
      // indexes of the octave table.
      if (letter == 'B' || letter == 'E') return false;
      ++semitone;
    } else if (reader_.takeIf('-')) {
      if (letter == 'C' || letter == 'F') return false;
      --semitone;
    }
    int length = settings().length;
    // A bare letter takes the length from the settings, while a number out of range, as in C0, is
    // a fault.
    if (const std::optional<char> c = reader_.peek(); c && *c >= '0' && *c <= '9') {
      const std::optional<int> value = reader_.number();
      if (!inRange(value, 1, 64)) return false;
      length = *value;
    }
    const int units = noteUnits(settings().tempo, length, reader_.dots());
    const int frequency = noteFrequency(settings().octave, semitone);
    // At tempo 120 a note of length 4 has 139776 / 480 = 291 units: normal gives 254 of tone and
    // 36 of silence, staccato 218 and 72. Each part rounds down, so a unit can be lost.
    switch (settings().articulation) {
      case Articulation::legato:
        add({frequency, units});
        break;
      case Articulation::normal:
        add({frequency, std::max(1, units * 7 / 8)});
        if (units / 8 > 0) add({0, units / 8});
        break;
      case Articulation::staccato:
        add({frequency, std::max(1, units * 3 / 4)});
        if (units / 4 > 0) add({0, units / 4});
        break;
    }
    return true;
  }

  // An entry keeps the mode in force when it was added: in "MB C MF D" C is background and D
  // foreground.
  void add(ToneEntry tone) { result_.entries.push_back({tone, settings().mode}); }

  std::string_view text_;
  MacroReader reader_;
  MacroResult result_;
};

}  // namespace

int noteFrequency(int octave, int semitone) {
  static const std::array<int, 12> kOctaveSix = octaveSixTable();
  // Each octave down halves the frequency. Octave 2 divides by 16: A gives (14080 + 16) / 32 =
  // 440, and C, 261.6, becomes 262. An octave above 6 would make the shift count negative.
  const int divisor = 1 << (6 - octave);
  return (2 * kOctaveSix[semitone] + divisor) / (2 * divisor);  // nearest, a half rounding up
}

int noteUnits(int tempo, int length, int dots) {
  // Neither tempo nor length may be 0. Each dot then multiplies the whole by 3/2, rounding down:
  // 291, 436, 654.
  int64_t units = 139776 / (tempo * length);
  // The longest an entry can last; more dots than that would add nothing a queue could play.
  for (int i = 0; i < dots && units < kLongestEntryUnits; ++i) units = units * 3 / 2;
  // The last dot can pass the limit, so the result is capped once more.
  return static_cast<int>(std::min<int64_t>(units, kLongestEntryUnits));
}

MacroResult parseMacro(std::string_view macro, const MusicSettings& settings) {
  return MacroParser(macro, settings).run();
}

}  // namespace console::sound
