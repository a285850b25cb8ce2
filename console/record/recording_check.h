// A recording looked over whole before it is resumed: every whole line must be one the recording
// backend writes (the header, comments such as the chronicle's copy before the first program's
// mark, "{program NAME}{clock T}", "{at S}KEY" with moments that never go back within a program,
// "{break S}"), so that a damaged recording is refused before any of it is played. A crash may
// cut the last line short; that line, and a break pressed after the last whole key, are no part
// of what is kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace console {

struct RecordingCheck {
  std::string damage;      // empty for a sound recording; else where and how it is damaged
  size_t kept = 0;         // the bytes up to the end of the last whole key's or mark's line
  size_t firstMark = 0;    // where the first program's mark begins (kept when there is none)
  long firstMarkLine = 0;  // its line, counted from 1; 0 when there is none
};

// `bytes` is the whole file, which begins with a recording's header line.
RecordingCheck checkRecording(std::string_view bytes);

}  // namespace console
