// What the hall's answers are made of: a row of the hall as the page shows it, and the question
// of which rows (a character type, a player, a page of at most 100 rows).
#pragma once

#include <cstdint>
#include <string>

namespace server::hall {

struct HallRow {
  int64_t id = 0;
  std::string player;
  std::string name;
  std::string characterType;
  int64_t rating = 0;
  int64_t turns = 0;
  double treasure = 0;
  double experience = 0;
  bool alive = true;
  std::string cause;  // "" for the living
  int64_t ended = 0;  // epoch seconds
};

constexpr int64_t kHallPageDefault = 20;
constexpr int64_t kHallPageLargest = 100;

struct HallQuery {
  std::string characterType;  // "" for every type
  std::string player;         // "" for every player; else the key of an account's name
  int64_t limit = kHallPageDefault;
  int64_t offset = 0;
};

}  // namespace server::hall
