// Whether a chronicle may be imported into an account: only one the game itself could have
// written and can show (at most nine records of fifteen items, three quoted texts and twelve
// whole numbers within what a game reaches, CR LF after each, ^Z at the end; or an empty file,
// a new disk's). The page refuses the same files with the same words.
#pragma once

#include <string>
#include <string_view>

namespace server::hall {

// The most bytes such a chronicle has: nine records at their longest and the ^Z.
constexpr size_t kMaxChronicleBytes = 865;

// Why `bytes` is no such chronicle, or "" when it is one.
std::string chronicleFault(std::string_view bytes);

}  // namespace server::hall
