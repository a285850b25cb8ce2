// Encounter draws per second: the monster draw of every region in turn, in and out of water,
// a million draws a round (the bar: a round in under a second). Prints the median of five rounds.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "console/console.h"
#include "game/encounter.h"
#include "game/fight.h"
#include "game/state.h"

namespace {

struct Region {
  const char* kinds;
  int16_t level;
  bool inWater;
};

constexpr std::array<Region, 8> kRegions{{
    {"VAEGH", 1, false},
    {"AFL", 2, false},
    {"FAEHL", 3, false},
    {"CAGE", 2, false},
    {"CAGE", 6, false},
    {"CBE", 7, false},
    {"AFL", 2, true},
    {"FAEHL", 3, true},
}};

}  // namespace

int main() {
  game::Game g;
  game::restoreData(g);
  for (int k = 0; k < 32; ++k) game::readData(g);  // the maze numbers precede the table
  game::loadMonsterTable(g);
  console::seedRandom(1);

  constexpr int kDraws = 1000000;
  std::array<double, 5> seconds{};
  long checksum = 0;
  for (double& s : seconds) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kDraws; ++k) {
      const Region& region = kRegions[k % kRegions.size()];
      g.monsterKinds = region.kinds;
      g.level = region.level;
      checksum += game::drawMonster(g, region.inWater);
    }
    s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::sort(seconds.begin(), seconds.end());
  const double median = seconds[2];
  std::printf("encounter draws per second (median of 5 rounds of %d): %.0f\n", kDraws,
              kDraws / median);
  std::printf("a million draws take %.3f s, %s the bar of 1 s (checksum %ld)\n", median,
              median < 1.0 ? "under" : "OVER", checksum);
  return 0;
}
