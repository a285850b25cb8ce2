#include "game/state.h"

#include <string_view>

#include "console/console.h"

namespace game {

namespace {

// Keys 1-5 select these; index 0 is the PEASANT every other key gives.
constexpr CharacterType kTypes[] = {
    {"PEASANT", 1.0f, 1.0f, 20, 20},  {"WIZARD", 2.0f, 0.5f, 22, 28},
    {"THINKER", 1.5f, 0.75f, 24, 26}, {"BARBARIAN", 0.5f, 2.0f, 28, 22},
    {"WARRIOR", 1.0f, 1.25f, 26, 24}, {"DRUID", 1.25f, 1.0f, 25, 25},
};

// The maze numbers (100 is the end mark), then per monster its kind letter and name as one
// text, its base strength and its base PSY.
constexpr std::string_view kDataList[] = {
    "4",  "7",   "3",
    "6",  "4",   "4",
    "6",  "5",   "3",
    "6",  "0",   "3",
    "8",  "4",   "3",
    "5",  "5",   "3",
    "8",  "3",   "4",
    "5",  "0",   "6",
    "3",  "6",   "4",
    "6",  "4",   "7",
    "4",  "100", "AWOLFEN",
    "9",  "0",   "AHOB-GOBLIN",
    "9",  "0",   "AORC",
    "9",  "0",   "EFIRE-IMP",
    "7",  "3",   "GROCK-TROLL",
    "19", "0",   "EHARPY",
    "10", "12",  "AOGRE",
    "23", "0",   "BBARROW-WIGHT",
    "0",  "25",  "HCENTAUR",
    "18", "14",  "EFIRE-GIANT",
    "26", "20",  "VTHUNDER-LIZARD",
    "50", "0",   "CMINOTAUR",
    "35", "25",  "CWRAITH",
    "0",  "30",  "FWYVERN",
    "36", "12",  "BDRAGON",
    "50", "20",  "CRING-WRAITH",
    "0",  "45",  "ABALROG",
    "50", "50",  "LWATER-IMP",
    "15", "15",  "LKRAKEN",
    "50", "0",
};

}  // namespace

const CharacterType& characterType(int charType) {
  return (charType >= 1 && charType <= 5) ? kTypes[charType] : kTypes[0];
}

int dataListSize() { return static_cast<int>(std::size(kDataList)); }

std::string readData(Game& g) {
  if (g.dataPos < 0 || g.dataPos >= dataListSize()) console::fatalError("Out of DATA", "READ");
  return std::string(kDataList[g.dataPos++]);
}

void restoreData(Game& g) { g.dataPos = 0; }

}  // namespace game
