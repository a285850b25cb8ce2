// The bodies of the account requests: one flat JSON object whose members are strings or
// booleans, read strictly (full string escapes, since passwords may hold any character; no
// member twice; nothing after the object). Anything else is malformed.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace server::accounts {

using BodyValue = std::variant<std::string, bool>;

class RequestBody {
 public:
  // Nullopt when `text` is not such an object.
  static std::optional<RequestBody> parse(std::string_view text);
  RequestBody() = default;
  RequestBody(RequestBody&&) = default;
  RequestBody& operator=(RequestBody&&) = default;
  ~RequestBody();

  // The string member `name`, nullopt when it is missing or not a string.
  std::optional<std::string> text(const std::string& name) const;
  std::optional<bool> flag(const std::string& name) const;
  // Whether the object has members other than `known`.
  bool hasOthersThan(std::initializer_list<std::string_view> known) const;

 private:
  std::map<std::string, BodyValue> members_;
};

}  // namespace server::accounts
