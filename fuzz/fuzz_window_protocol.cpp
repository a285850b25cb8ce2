// Any bytes as what the window's host or a program receives, in pieces whose sizes the first byte
// sets: each reader yields whole messages or stops with a named error, never reads outside its
// bytes, and every message it yields encodes back to bytes that read as the same message. The
// presents a program would read are applied to a screen, and the changes between each screen and
// the next, as a program would send them, fit one message and rebuild the later screen. The screen
// feed a page reads a served game with, given the same pieces, ends on the same screen and cursor
// and fails where the reader fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "console/window/screen_feed.h"
#include "console/window/window_protocol.h"

namespace {

using namespace console::window;

void checkChanges(const Cells& before, const Cells& after, const Present& read) {
  const Present changes =
      changesBetween(before, after, read.cursorRow, read.cursorCol, read.cursorShown);
  if (encodedSize(changes) > kMaxMessageBytes) std::abort();
  if (encode(ProgramMessage(changes)).size() != encodedSize(changes)) std::abort();
  Cells rebuilt = before;
  apply(changes, rebuilt);
  if (rebuilt != after) std::abort();
}

template <typename Message, typename Reader>
void readPieces(const uint8_t* data, size_t size, size_t piece) {
  Reader reader;
  ScreenFeed feed;
  Cells cells{};
  Present last;
  for (size_t at = 0; at < size; at += piece) {
    reader.feed(data + at, std::min(piece, size - at));
    if constexpr (std::is_same_v<Message, ProgramMessage>) {
      feed.feed(data + at, std::min(piece, size - at));
    }
    while (std::optional<Message> message = reader.next()) {
      const std::vector<uint8_t> again = encode(*message);
      Reader check;
      check.feed(again.data(), again.size());
      if (check.next() != message) std::abort();
      if constexpr (std::is_same_v<Message, ProgramMessage>) {
        if (const auto* present = std::get_if<Present>(&*message)) {
          const Cells before = cells;
          apply(*present, cells);
          checkChanges(before, cells, *present);
          last = *present;
        }
      }
    }
    if (reader.failed() && reader.error().empty()) std::abort();
  }
  if constexpr (std::is_same_v<Message, ProgramMessage>) {
    if (feed.cells() != cells || feed.cursorRow() != last.cursorRow ||
        feed.cursorCol() != last.cursorCol || feed.cursorShown() != last.cursorShown ||
        feed.error() != reader.error()) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  readPieces<ProgramMessage, ProgramMessageReader>(data + 1, size - 1, piece);
  readPieces<HostMessage, HostMessageReader>(data + 1, size - 1, piece);
  return 0;
}
