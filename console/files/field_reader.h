// Reading the fields of a sequential text file: quoted and bare strings and numbers, records that
// continue over line ends. Pure: works on the bytes of the file up to its end byte 26.
#pragma once

#include <optional>
#include <string>

namespace console {

class FieldReader {
 public:
  explicit FieldReader(std::string data);  // the whole file; cut at the first byte 26
  bool atEnd() const { return pos_ >= data_.size(); }
  // Both return nullopt when no data is left for the field ("Input past end").
  std::optional<std::string> readString();
  // A field whose text is not a number gives `invalid` = true and the value 0.
  std::optional<float> readNumber(bool& invalid);
  int line() const { return line_; }  // 1-based line of the read position

 private:
  void skipBlanks();
  void consumeFieldEnd();  // a comma, or a CR with the LF after it
  void step();             // one byte forward, counting lines
  std::string data_;
  size_t pos_ = 0;
  int line_ = 1;
};

// The number syntax of a field: an optional sign, digits with an optional fraction, an optional
// exponent (E or D). False for any other text and for a value beyond single precision.
bool parseNumberText(const std::string& text, float& value);

// The text of a number item of a record: numberText without its leading blank.
std::string recordNumberText(float value);

}  // namespace console
