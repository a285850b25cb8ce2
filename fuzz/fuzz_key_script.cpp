// Any bytes as a key script: tokens or a named error, never a crash or a hang.
#include <cstddef>
#include <cstdint>

#include "console/script/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t pos = 0;
  console::KeyScriptReader reader([&]() -> int { return pos < size ? data[pos++] : -1; });
  try {
    while (reader.next().kind != console::ScriptToken::Kind::end) {
    }
  } catch (const console::KeyScriptError&) {
  }
  return 0;
}
