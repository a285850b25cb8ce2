// The game program's whole state under the names its rules use: the character, the position and
// the world, the settings of the running game, the parameter slots of the shared routines, the
// monster table, the fight values and the chronicle table. Integers are signed 16-bit values
// (assigned from reals through console::toWhole), reals are single precision.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace game {

// Map characters (code page 437) the game draws and tests.
namespace glyph {
inline constexpr int kBlank = 32;
inline constexpr int kSwampCover = 34;  // "
inline constexpr int kTree = 24;        // up arrow
inline constexpr int kPathDown = 92;    // backslash
inline constexpr int kPathUp = 47;      // slash
inline constexpr int kUpperHalf = 223;  // castle of the land; bottom frame and cross walls
inline constexpr int kLowerHalf = 220;  // top frame row of castle, temple, lair
inline constexpr int kFullBlock = 219;  // frames and maze walls
inline constexpr int kForestEntrance = 6;
inline constexpr int kSwampEntrance = 178;
inline constexpr int kCastleEntrance = 206;
inline constexpr int kIsland = 234;
inline constexpr int kDoor = 239;
inline constexpr int kStairs = 240;
inline constexpr int kWater = 247;
inline constexpr int kPlaceOfPower = 15;
inline constexpr int kPlayer = 232;
}  // namespace glyph

// Colour attributes (background * 16 + foreground).
namespace attr {
inline constexpr int kGreen = 2;
inline constexpr int kGrey = 7;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kYellow = 14;
inline constexpr int kBlackOnGrey = 112;
}  // namespace attr

// Offsets of the cell store: (row - 1) * 160 + (column - 1) * 2.
constexpr int cellOffset(int row, int col) { return (row - 1) * 160 + (col - 1) * 2; }
constexpr int offsetRow(int offset) { return offset / 160 + 1; }
constexpr int offsetCol(int offset) { return (offset % 160) / 2 + 1; }

struct CharacterType {
  const char* className;
  float psyAptitude;
  float combatAptitude;
  int16_t combatStr;
  int16_t psyPower;
};
// Type keys 1-5; any other key is the PEASANT.
const CharacterType& characterType(int charType);

inline constexpr int kMonsterCount = 19;
inline constexpr int kLogRows = 11;  // at most 10 read from the file, one appended

// One row of the chronicle table: fields 1, 2 and 12 text, the others single-precision reals.
struct LogRecord {
  std::string name;      // 1
  std::string typeName;  // 2
  float rating = 0;      // 3
  float turns = 0;       // 4
  float treasure = 0;    // 5
  float experience = 0;  // 6
  float combatStr = 0;   // 7
  float psyPower = 0;    // 8
  float hasIskarn = 0;   // 9
  float stones = 0;      // 10
  float hasHelm = 0;     // 11
  std::string cause;     // 12
  float stamina = 0;     // 13
  float charType = 0;    // 14
  float randomSeed = 0;  // 15
};

struct Game {
  // The character.
  std::string charName;
  std::string className;
  int16_t charType = 0;
  float psyAptitude = 0;
  float combatAptitude = 0;
  int16_t combatStr = 0;
  int16_t psyPower = 0;
  int16_t stamina = 0;
  float experience = 0;
  float treasure = 0;
  int16_t turns = 0;
  int16_t hasIskarn = 0;
  int16_t stones = 0;
  int16_t hasHelm = 0;
  int16_t rating = 0;
  std::string foeName;
  int16_t inCombat = 0;

  // Position and world.
  int16_t region = 0;
  int16_t level = 0;
  std::string monsterKinds;
  int16_t playerPos = 0;
  int16_t nextPos = 0;
  int16_t underChar = 0;
  int16_t destChar = 0;
  int16_t playerGlyph = glyph::kPlayer;
  std::array<int16_t, 100> pathCells{};
  std::array<int16_t, 5> sitePos{};
  std::array<int16_t, 9> floorDataStart{};
  std::array<int16_t, 8> bandHeight{};
  int16_t landReturnPos = 0;
  int16_t islandReturnPos = 0;
  int16_t entryTurn = 0;
  int16_t lakeRow = 0;
  int16_t lakeCol = 0;

  // Settings and control.
  float screenSegment = 0;
  std::string inKey;
  int16_t soundOn = 0;
  int16_t continueGame = 0;
  int16_t randomSeed = 0;
  int16_t pauseSecs = 0;
  std::string pauseMode;
  int16_t timedOut = 0;
  float roll = 0;
  std::string promptText;
  int16_t promptRow = 0, promptCol = 0, fieldRow = 0, fieldCol = 0, fieldLen = 0;

  // Key constants.
  std::string keyEsc, keyEnter, keyBackspace, keyTab, keyDelCode, enterGlyph;

  // The monster table: kind letter and name as one text, base strength, base PSY.
  std::array<std::string, kMonsterCount> monsterName{};
  std::array<int16_t, kMonsterCount> monsterStrength{};
  std::array<int16_t, kMonsterCount> monsterPsy{};

  // Fight values (never saved).
  int16_t foeCombatStr = 0;
  int16_t foePsyPower = 0;
  int16_t foeXp = 0;
  int16_t foeStaggering = 0;
  float fightSkill = 0;
  float hitFactor = 0;
  int16_t damageDealt = 0;
  int16_t damageTaken = 0;
  int16_t spellOutcome = 0;
  float findRoll = 0;

  // The chronicle table and the game menu's choice; rows 1..kLogRows (row 0 unused).
  std::array<LogRecord, kLogRows + 1> logTable{};
  int16_t logCount = 0;
  int16_t chosenGame = 0;

  // The built-in data list's read position.
  int dataPos = 0;
};

// The built-in data list: the 32 maze numbers (the last, 100, the end mark), then the 19 monster
// entries of three items each.
int dataListSize();
// The next item as text; reading past the last item is a programming error.
std::string readData(Game& g);
void restoreData(Game& g);  // back to the first item

// What the turn loop and its handlers continue with. Handlers never call an entry point: they
// return the next step and one loop dispatches (game/main.cpp), so the stack never grows.
enum class Next {
  GameMenu,        // program start: run the game menu
  GameStart,       // game start (new or continued character)
  PlacePlayer,     // show the player at nextPos, then NextTurn
  NextTurn,        // +10 stamina, the regular prompt, read a key
  ReadDirection,   // read a key without the regular prompt
  CharacterDeath,  // death with the cause in foeName
  AfterGame,       // a game has ended: the game menu again
};

}  // namespace game
