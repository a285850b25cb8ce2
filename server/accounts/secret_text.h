// A password held while its request waits for the database or the hasher: shared by the steps
// of the request, and wiped from memory when the last of them lets it go.
#pragma once

#include <sodium.h>

#include <memory>
#include <string>

namespace server::accounts {

class SecretText {
 public:
  explicit SecretText(std::string text) : text_(std::move(text)) {}
  ~SecretText() {
    if (!text_.empty()) sodium_memzero(text_.data(), text_.size());
  }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

inline std::shared_ptr<SecretText> secretOf(std::string text) {
  return std::make_shared<SecretText>(std::move(text));
}

}  // namespace server::accounts
