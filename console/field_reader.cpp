/*
 * Splits the text of a data file into string and number fields, one per call, moving a single
 * position forward through the data. Commas and carriage returns end a field, and running out of
 * data gives an empty optional, which differs from an empty field. Both kinds of read can be
 * mixed, since they share the position and the line count. A number is checked for its form before
 * it is converted.
 */
#include "console/field_reader.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "console/number_text.h"

namespace console {
namespace {

constexpr size_t kMaxStringField = 255;

// Accepts an optional sign, digits with at most one point, and an optional exponent. At least one
// digit is needed, before or after the point: ".5" and "5." pass, "." fails.
bool validNumber(const std::string& text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponentDigits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i, ++exponentDigits;
    }
    if (exponentDigits == 0) return false;
  }
  // Leftover characters make the text invalid, so "12x" is refused rather than read as 12.
  return i == text.size();
}

}  // namespace

FieldReader::FieldReader(std::string data) : data_(std::move(data)) {
  // Data ends at the first code 1A hex, the end-of-file mark of old text files; the mark and what
  // follows are cut off.
  const size_t end = data_.find('\x1a');
  if (end != std::string::npos) data_.resize(end);
}

// Moves go through here so that the line count keeps up with the position. Must not be called at
// the end of the data.
void FieldReader::step() {
  if (data_[pos_] == '\n') ++line_;
  ++pos_;
}

void FieldReader::skipBlanks() {
  while (!atEnd() && data_[pos_] == ' ') step();
}

// Takes at most one separator. Another character stays in place and begins the next field.
void FieldReader::consumeFieldEnd() {
  if (atEnd()) return;
  if (data_[pos_] == ',') {
    step();
  } else if (data_[pos_] == '\r') {
    // A carriage return ends the field, with the line feed after it; a lone one as well, so
    // that a reader never stands still on it.
    step();
    if (!atEnd() && data_[pos_] == '\n') step();
  }
}

std::optional<std::string> FieldReader::readString() {
  skipBlanks();
  if (atEnd()) return std::nullopt;
  std::string field;
  if (data_[pos_] == '"') {
    step();
    // Inside quotes commas and line ends are plain data; the closing quote, the length limit or
    // the end of data stops the field.
    while (!atEnd() && data_[pos_] != '"' && field.size() < kMaxStringField) {
      field += data_[pos_];
      step();
    }
    if (!atEnd() && data_[pos_] == '"') step();
    skipBlanks();
    consumeFieldEnd();
    return field;
  }
  // A field that reaches 255 characters stops there, and what follows is left for the next read.
  while (!atEnd() && field.size() < kMaxStringField) {
    const char c = data_[pos_];
    if (c == ',') {
      step();
      return field;
    }
    if (c == '\r') {
      step();
      if (!atEnd() && data_[pos_] == '\n') step();
      return field;
    }
    step();
    if (c == '\0') continue;
    if (c == '\n') {
      // A line feed without a carriage return is dropped, and so is a carriage return right
      // after it: neither ends the field.
      if (!atEnd() && data_[pos_] == '\r') step();
      continue;
    }
    field += c;
  }
  return field;
}

std::optional<float> FieldReader::readNumber(bool& invalid) {
  invalid = false;
  skipBlanks();
  if (atEnd()) return std::nullopt;
  std::string text;
  while (!atEnd() && data_[pos_] != ' ' && data_[pos_] != ',' && data_[pos_] != '\r') {
    text += data_[pos_];
    step();
  }
  skipBlanks();
  consumeFieldEnd();
  // An empty field is a valid zero: "1,,2" reads as 1, 0, 2.
  if (text.empty()) return 0.0f;
  if (!validNumber(text)) {
    invalid = true;
    return 0.0f;
  }
  // strtod knows no D exponent, so "1D3" becomes "1E3", which is 1000.
  for (char& c : text) {
    if (c == 'D' || c == 'd') c = 'E';
  }
  const double value = std::strtod(text.c_str(), nullptr);
  // The limit is the largest float; a greater double could not be converted below.
  if (!std::isfinite(value) || std::fabs(value) > 3.4028234663852886e38) {
    invalid = true;
    return 0.0f;
  }
  return static_cast<float>(value);
}

std::string recordNumberText(float value) {
  std::string text = numberText(value);
  // Drops the blank that stands for a plus sign: " 42" becomes "42", while "-7" stays as it is.
  if (text[0] == ' ') text.erase(0, 1);
  return text;
}

}  // namespace console
