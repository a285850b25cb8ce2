/*
 * Reads string and number fields in sequence from data held in memory, and turns number text into
 * floats and back. The field readers share one position, which moves only forward, so the order of
 * calls decides which field each one gets. Number fields are first cut out as text and then handed
 * to parseNumberText, which can also be used without a reader.
 */
#include "console/files/field_reader.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "console/core/number_text.h"

namespace console {
namespace {

constexpr size_t kMaxStringField = 255;

}  // namespace

FieldReader::FieldReader(std::string data) : data_(std::move(data)) {
  // Only the part before the first code 1A hex is kept, so the other methods need no test for that
  // mark.
  const size_t end = data_.find('\x1a');
  if (end != std::string::npos) data_.resize(end);
}

// Counts a line when it passes a line feed, quoted ones included. Callers check for the end of
// data first.
void FieldReader::step() {
  if (data_[pos_] == '\n') ++line_;
  ++pos_;
}

void FieldReader::skipBlanks() {
  while (!atEnd() && data_[pos_] == ' ') step();
}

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
  // Nothing left is reported apart from an empty field, which returns an empty string.
  if (atEnd()) return std::nullopt;
  std::string field;
  if (data_[pos_] == '"') {
    step();
    while (!atEnd() && data_[pos_] != '"' && field.size() < kMaxStringField) {
      field += data_[pos_];
      step();
    }
    if (!atEnd() && data_[pos_] == '"') step();
    // Blanks between the closing quote and the separator are skipped, so that the separator is
    // taken with this field and does not show up as an empty one.
    skipBlanks();
    consumeFieldEnd();
    return field;
  }
  while (!atEnd() && field.size() < kMaxStringField) {
    const char c = data_[pos_];
    if (c == ',' || c == '\r') {
      // The separator is still unread here, so the shared rule for commas and line ends applies.
      consumeFieldEnd();
      return field;
    }
    step();
    // Zero bytes are left out and do not count towards the length.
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
  // A blank ends a number too: "1 2" is two fields, though a comma after the blanks still belongs
  // to the first.
  while (!atEnd() && data_[pos_] != ' ' && data_[pos_] != ',' && data_[pos_] != '\r') {
    text += data_[pos_];
    step();
  }
  skipBlanks();
  consumeFieldEnd();
  if (text.empty()) return 0.0f;
  float value = 0;
  // value is left at 0 when parsing fails, so an invalid field returns 0 with the flag set.
  invalid = !parseNumberText(text, value);
  return value;
}

// Sets value only on success; on a false return the caller's value is unchanged.
bool parseNumberText(const std::string& text, float& value) {
  size_t i = 0;
  // Moves the shared index over a run of digits and returns its length, which may be zero.
  auto digitsFrom = [&] {
    size_t count = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++count;
    return count;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = digitsFrom();
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits += digitsFrom();
  }
  if (digits == 0) return false;
  // Sign, digits and point are copied as they are; an exponent is added with the letter E
  // whichever letter was used. "1.5d-3" becomes "1.5E-3", which is 0.0015.
  std::string number = text.substr(0, i);
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    const size_t exponentStart = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // An exponent letter needs digits after it, so "1E" and "1E+" fail.
    if (digitsFrom() == 0) return false;
    number += 'E' + text.substr(exponentStart, i - exponentStart);
  }
  if (i != text.size()) return false;
  const double result = std::strtod(number.c_str(), nullptr);
  // Refuses magnitudes above the largest float, which the cast below could not hold.
  if (!std::isfinite(result) || std::fabs(result) > 3.4028234663852886e38) return false;
  value = static_cast<float>(result);
  return true;
}

std::string recordNumberText(float value) {
  std::string text = numberText(value);
  // A non-negative number loses its leading blank, so 2.5 gives "2.5" and -0.25 gives "-.25".
  if (text[0] == ' ') text.erase(0, 1);
  return text;
}

}  // namespace console
