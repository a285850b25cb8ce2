// The names of accounts: the rules of the game's name field (1 to 14 characters, the double
// quote refused, since the chronicle quotes names), printable ASCII alone, and the folded key
// under which a name is unique (letters folded to upper case, as the field types them).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace server::accounts {

inline constexpr size_t kAccountNameLength = 14;

// Why `name` cannot be an account's name (a sentence for the player), or nullopt when it can.
std::optional<std::string> accountNameProblem(std::string_view name);

// The key that makes names unique: "Brand", "BRAND" and "brand" are one account. Only for names
// that accountNameProblem accepts.
std::string accountNameKey(std::string_view name);

}  // namespace server::accounts
