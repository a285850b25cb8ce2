// Any bytes as a text file, read as the first byte's bits say (string or number fields): the
// reader always ends at the data's end and never reads outside it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/files/field_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t pattern = data[0];
  console::FieldReader reader(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  for (int i = 0; !reader.atEnd(); ++i) {
    bool invalid = false;
    const bool number = (pattern >> (i % 8)) & 1;
    if (number ? !reader.readNumber(invalid) : !reader.readString()) break;
  }
  return 0;
}
