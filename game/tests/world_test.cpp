/*
 * Checks how the game's regions are built on the text screen and how the player passes between
 * them, by reading back the screen and the Game fields. Each test opens a ScriptedConsole, makes a
 * character, sets region, level and layout fields by hand, and then calls the building or
 * region-changing function. Rows and columns count from 1, while positions held in Game are
 * offsets with two steps per column, the character first and its colour after it. Where a range or
 * a share is claimed, the test loops over many seeds.
 */
#include "game/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/tests/game_fixture.h"
#include "game/turn.h"

namespace game {
namespace {

using testing::attrAt;
using testing::cells;
using testing::charAt;
using testing::newCharacter;

// The floor's interior, columns 28-46 of rows 3-16: # a full block, ^ an upper half block.
std::vector<std::string> interior() {
  // Index 0 of the result is row 3 and character 0 is column 28, so a wall in column 36 is
  // character 8. Any other glyph becomes '?', which makes a comparison with an expected picture
  // fail instead of passing unnoticed.
  std::vector<std::string> rows;
  for (int row = 3; row <= 16; ++row) {
    std::string line;
    for (int col = 28; col <= 46; ++col) {
      const int c = charAt(row, col);
      line += c == glyph::kFullBlock ? '#' : c == glyph::kUpperHalf ? '^' : c == 32 ? '.' : '?';
    }
    rows.push_back(line);
  }
  return rows;
}

// Prepares a castle floor without building it, so a test can still change fields before it calls
// buildFloor. The level is also the index into bandHeight and floorDataStart, and dataStart says
// where in the shared run of maze numbers the floor begins to read.
Game castleFloor(int level, int bandHeight, int dataStart) {
  Game g = newCharacter(4);
  g.region = 4;
  g.level = static_cast<int16_t>(level);
  g.bandHeight[level] = static_cast<int16_t>(bandHeight);
  g.floorDataStart[level] = static_cast<int16_t>(dataStart);
  if (level == 2) g.floorDataStart[2] = static_cast<int16_t>(dataStart);
  return g;
}

// A band height of 4 puts the first cross wall on row 3 + 4 + 1 = 8 and the next one five rows on,
// at 13. A band's three numbers are distances added up from column 29: 7, 3, 6 gives 36, 39 and
// 45, and the second band's 4, 4, 6 gives 33, 37 and 43.
TEST(CastleFloor, FirstFloorFromTheSecondMazeNumberWithBandsOfFive) {
  console::testing::ScriptedConsole console("");
  Game g = castleFloor(2, 4, 1);
  buildFloor(g);
  // Bands from 7,3,6 / 4,4,6 / 5,3,6: the first band's walls stand at columns 36, 39 and 45.
  const std::vector<std::string> expected = {
      "........#..#.....#.",  // row 3
      "...........#.....#.",  //
      "........#..#.....#.",  //
      "........#........#.",  //
      "........#..#.......",  //
      "..^.^^^^^#^^^.^#^.^",  // row 8: cross wall, open at 31, 41, 45
      ".........#.....#...",  //
      ".....#...#.....#...",  //
      ".....#.........#...",  //
      ".....#...#.........",  //
      "..^.^^^^^#^^^.^#^.^",  // row 13
      ".........#.....#...",  //
      "......#..#.....#...",  //
      "...................",  // row 16 never has walls
  };
  EXPECT_EQ(interior(), expected);
  // Three bands of three numbers move the start from 1 to 10. The result is stored under the next
  // level, so the floor above goes on reading where this one stopped.
  EXPECT_EQ(g.floorDataStart[3], 10);  // nine numbers consumed
  EXPECT_EQ(g.monsterKinds, "CAGE");
  EXPECT_EQ(g.nextPos, cellOffset(3, 28));  // just inside the door
  EXPECT_EQ(charAt(3, 27), glyph::kDoor);
  EXPECT_EQ(attrAt(3, 27), 12);
  EXPECT_EQ(charAt(3, 47), glyph::kStairs);  // even level: stairs top right
  EXPECT_EQ(attrAt(3, 47), 11);
  EXPECT_EQ(charAt(16, 27), glyph::kFullBlock);
  // Twenty-three cells from column 26 reach column 48, one column beyond the side walls at 27 and
  // 47.
  EXPECT_EQ(cells(2, 26, 23), std::string(23, static_cast<char>(glyph::kLowerHalf)));
  EXPECT_EQ(cells(17, 26, 23), std::string(23, static_cast<char>(glyph::kUpperHalf)));
  EXPECT_EQ(attrAt(2, 26), 2);  // the frame is printed in green
  EXPECT_EQ(attrAt(3, 36), 7);  // the walls take the cleared window's colour
  EXPECT_EQ(attrAt(1, 1), 7);
  EXPECT_EQ(cells(18, 18, 41), "   The CASTLE of SCYLFDUN ... floor:  1  ");
  EXPECT_EQ(attrAt(18, 18), 0x70);
  EXPECT_EQ(attrAt(18, 58), 0x70);
}

// The stored start is not reduced after a wrap: 33 + 9 = 42. In the second case two bands need six
// numbers and the end mark counts once more, so 30 + 7 = 37. Its walls stand at 29 + 4 = 33, 33 +
// 3 = 36 and 36 + 4 = 40.
TEST(CastleFloor, EndMarksWrapToTheStartAndCount) {
  struct Case {
    int level, bandHeight, dataStart;
    int firstBandRow;
    std::string firstBand;  // the band's first row, columns 28-46
    int consumed;
  };
  const Case cases[] = {
      // Skipping 33 passes the end mark: the band reads 7, 3, 6 as after skipping 1.
      {2, 4, 33, 3, "........#..#.....#.", 9},
      // 30 skipped: the band reads 4, the end mark (taken as 3, counted twice), then 4.
      {3, 6, 30, 3, ".....#..#...#......", 7},
  };
  for (const Case& c : cases) {
    console::testing::ScriptedConsole console("");
    Game g = castleFloor(c.level, c.bandHeight, c.dataStart);
    // Entry 3 is the result checked in the level 2 case, so it is cleared there. In the level 3
    // case it is the input and must keep dataStart.
    g.floorDataStart[3] = c.level == 3 ? static_cast<int16_t>(c.dataStart) : 0;
    buildFloor(g);
    EXPECT_EQ(interior()[c.firstBandRow - 3], c.firstBand) << c.dataStart;
    EXPECT_EQ(g.floorDataStart[c.level + 1], c.dataStart + c.consumed) << c.dataStart;
  }
}

// A height h puts the cross wall on row h + 4, so 6, 7 and 8 give rows 10, 11 and 12. A second one
// would come h + 1 rows later, at 17 or beyond, outside the interior that ends at row 16. That
// leaves two bands and six numbers, which moves the start from 5 to 11.
TEST(CastleFloor, BandHeightsAndStairs) {
  struct Case {
    int level, h;
    std::vector<int> crossRows;
    int stairsRow, stairsCol, besideCol;
  };
  const Case cases[] = {
      {3, 6, {10}, 16, 27, 28},
      {4, 7, {11}, 3, 47, 46},
      {7, 8, {12}, 16, 27, 28},
  };
  for (const Case& c : cases) {
    console::testing::ScriptedConsole console("");
    Game g = castleFloor(c.level, c.h, 5);
    if (c.level != 3) g.floorDataStart[3] = 1;  // not the first floor of the visit
    // A marker value: it survives only if buildFloor leaves nextPos alone, unlike on the floor
    // with the door, where nextPos becomes the cell at row 3, column 28.
    g.nextPos = 1234;
    buildFloor(g);
    for (int row = 3; row <= 16; ++row) {
      // Column 30 is the first closed column of a cross wall, as 28 and 29 stay open. A band wall
      // would show a full block here, not an upper half, so this glyph tells the cross rows apart.
      const bool cross = charAt(row, 30) == glyph::kUpperHalf;
      const bool expected =
          std::find(c.crossRows.begin(), c.crossRows.end(), row) != c.crossRows.end();
      EXPECT_EQ(cross, expected) << "level " << c.level << " row " << row;
    }
    // Openings only at columns 31 and 45 when h is above 4.
    const int crossRow = c.crossRows[0];
    EXPECT_EQ(charAt(crossRow, 31), 32);
    EXPECT_EQ(charAt(crossRow, 45), 32);
    EXPECT_NE(charAt(crossRow, 41), 32);
    EXPECT_EQ(charAt(c.stairsRow, c.stairsCol), glyph::kStairs) << c.level;
    EXPECT_EQ(charAt(c.stairsRow, c.besideCol), 32) << c.level;
    EXPECT_EQ(charAt(3, 27), glyph::kFullBlock) << "only floor 1 has the door";
    EXPECT_EQ(g.nextPos, 1234) << "after the stairs the player arrives where he left";
    EXPECT_EQ(g.floorDataStart[c.level + 1], 5 + 6);
  }
}

// The band height is set under the region's own level but the maze numbers under entry 2, so the
// top row must equal that of the castle's first floor started at 1. One level is even and the
// other odd, so solid wall is expected in both corners where a castle floor could have its stairs.
TEST(CastleFloor, TempleAndLairUseFloorOnesNumbersAndHaveADoorButNoStairs) {
  struct Case {
    int region, level;
    const char* title;
    int titleCol;
  };
  const Case cases[] = {{5, 6, " The TEMPLE of RHYANGIOTH ", 25}, {6, 7, " EOGHAN'S LAIR ", 30}};
  for (const Case& c : cases) {
    console::testing::ScriptedConsole console("");
    Game g = newCharacter(1);
    g.region = static_cast<int16_t>(c.region);
    g.level = static_cast<int16_t>(c.level);
    g.floorDataStart[2] = 1;
    g.bandHeight[c.level] = 4;
    buildFloor(g);
    EXPECT_EQ(interior()[0], "........#..#.....#.");
    EXPECT_EQ(g.monsterKinds, "CBE");
    EXPECT_EQ(charAt(3, 27), glyph::kDoor);
    EXPECT_EQ(charAt(3, 47), glyph::kFullBlock);
    EXPECT_EQ(charAt(16, 27), glyph::kFullBlock);
    EXPECT_EQ(g.nextPos, cellOffset(3, 28));
    EXPECT_EQ(cells(18, c.titleCol, static_cast<int>(std::string(c.title).size())), c.title);
  }
}

// A level is one above the floor number in the title, so floor 3 is level 4. From there on a floor
// has either no place of power or two to six of them.
TEST(CastleFloor, PlacesOfPowerOnlyFromFloorThree) {
  for (int level = 2; level <= 7; ++level) {
    int floorsWithFinds = 0;
    for (int seed = 1; seed <= 60; ++seed) {
      console::testing::ScriptedConsole console("");
      console::seedRandom(seed);
      Game g = castleFloor(level, 6, 3);
      buildFloor(g);
      int finds = 0;
      // The whole screen is scanned, not just the interior, so a glyph drawn in the wrong place
      // fails the bounds below instead of being missed.
      for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
          if (charAt(row, col) != glyph::kPlaceOfPower) continue;
          ++finds;
          EXPECT_GE(row, 3);
          EXPECT_LE(row, 14);
          EXPECT_GE(col, 29);
          EXPECT_LE(col, 46);
          EXPECT_EQ(attrAt(row, col), 14);
        }
      }
      if (level < 4) {
        EXPECT_EQ(finds, 0) << "level " << level;
      } else {
        EXPECT_TRUE(finds == 0 || (finds >= 2 && finds <= 6)) << finds;
      }
      if (finds > 0) ++floorsWithFinds;
    }
    // 70 % of the floors from level 4 have places of power.
    if (level >= 4) {
      // With 60 seeds, 70 % means 42 floors on average with a standard deviation of about 3.5. The
      // accepted 31 to 54 therefore leaves about three deviations on either side.
      EXPECT_GT(floorsWithFinds, 30) << level;
      EXPECT_LT(floorsWithFinds, 55) << level;
    }
  }
}

// The land's path, drawn for many seeds.
TEST(Land, PathRunsFromColumnSixteenToSixtyFiveAndLooksContinuous) {
  for (int seed = 1; seed <= 40; ++seed) {
    console::testing::ScriptedConsole console("");
    console::seedRandom(seed);
    Game g = newCharacter(4);
    g.region = 1;
    drawRegion(g);
    EXPECT_EQ(g.region, 1);
    EXPECT_EQ(g.level, 1);
    EXPECT_EQ(g.monsterKinds, "VAEGH");
    EXPECT_EQ(g.pathCells[1], glyph::kUpperHalf);
    EXPECT_EQ(g.pathCells[99], glyph::kUpperHalf);
    EXPECT_EQ(g.nextPos, g.pathCells[0]);
    EXPECT_EQ(g.landReturnPos, g.pathCells[0]);
    // pathCells holds 50 pairs, the position at 2k and the glyph at 2k + 1. The first and last
    // pairs carry the castles' half blocks, so the rule for path glyphs covers only k from 1 to
    // 48.
    for (int k = 0; k < 50; ++k) {
      const int pos = g.pathCells[2 * k];
      EXPECT_EQ(offsetCol(pos), 16 + k) << seed;
      EXPECT_GE(offsetRow(pos), 3) << seed;
      EXPECT_LE(offsetRow(pos), 16) << seed;
      if (k >= 1 && k <= 48) {
        const int ch = g.pathCells[2 * k + 1];
        EXPECT_TRUE(ch == glyph::kPathDown || ch == glyph::kPathUp);
        const int prevRow = offsetRow(g.pathCells[2 * k - 2]);
        const int prevCh = g.pathCells[2 * k - 1];
        // The glyph tells how the row changed from the cell before. From row 8 a second down goes
        // to 9, an up right after it stays on 9, and the next up goes to 8. At k = 1 the cell
        // before is the castle, so the step is taken although the glyphs differ.
        int step = ch == glyph::kPathDown ? 1 : -1;
        if (k >= 2 && ch != prevCh) step = 0;  // a turn stays on the row
        EXPECT_EQ(offsetRow(pos), prevRow + step) << "seed " << seed << " cell " << k;
      }
    }
    // Entrances inside the frame, with their glyphs; two may fall on each other, and then the
    // one written later shows.
    const int glyphs[] = {glyph::kForestEntrance, glyph::kForestEntrance, glyph::kSwampEntrance,
                          glyph::kSwampEntrance, glyph::kCastleEntrance};
    // Filled in the order of j, so a later entrance replaces an earlier one at the same position.
    // The first four are two columns wide, as pos + 2 is the next column, and the castle is one.
    // With 64 as the last column allowed, the second half still ends by column 65.
    std::map<int, int> shown;
    for (int j = 0; j < 5; ++j) {
      const int pos = g.sitePos[j];
      EXPECT_GE(offsetRow(pos), 3);
      EXPECT_LE(offsetRow(pos), 16);
      EXPECT_GE(offsetCol(pos), 17);
      EXPECT_LE(offsetCol(pos), 64);
      shown[pos] = glyphs[j];
      if (j < 4) shown[pos + 2] = glyphs[j];
    }
    for (const auto& [pos, code] : shown) EXPECT_EQ(console::readCell(pos), code) << seed;
    // The offset after a character holds its colour. The castle is the last of the five written,
    // so no other entrance can cover it.
    EXPECT_EQ(console::readCell(g.sitePos[4] + 1), 12);
  }
}

TEST(Land, DrawnAgainLooksTheSameAndANewGameKeepsTheEntrances) {
  console::testing::ScriptedConsole console("");
  console::seedRandom(1);
  Game g = newCharacter(4);
  g.region = 1;
  drawRegion(g);
  std::vector<std::string> first;
  for (int row = 1; row <= 18; ++row) first.push_back(console::testing::rowText(row));
  EXPECT_EQ(cells(18, 30, 20), "The Land of OSBEORHT");
  EXPECT_EQ(attrAt(18, 30), 0x70);
  EXPECT_EQ(attrAt(18, 29), 2);
  // Fifty-eight columns from 12 reach 69: four of wall, the path's 50 columns from 16 to 65, and
  // four of wall again. Columns 11 and 70 lie just outside and must be blank.
  EXPECT_EQ(cells(1, 12, 58), std::string(58, static_cast<char>(glyph::kFullBlock)));
  EXPECT_EQ(cells(9, 12, 4), std::string(4, static_cast<char>(glyph::kFullBlock)));
  EXPECT_EQ(cells(9, 66, 4), std::string(4, static_cast<char>(glyph::kFullBlock)));
  EXPECT_EQ(charAt(9, 11), 32);
  EXPECT_EQ(charAt(9, 70), 32);

  // With pathCells[0] still set, the stored path and entrances are used again, so each row must
  // match the text saved above although the random numbers have moved on.
  g.region = 1;
  drawRegion(g);
  for (int row = 1; row <= 18; ++row) EXPECT_EQ(console::testing::rowText(row), first[row - 1]);

  const auto sites = g.sitePos;
  g.pathCells[0] = 0;  // a new game makes a new path
  drawRegion(g);
  EXPECT_EQ(g.sitePos, sites);
  EXPECT_EQ(console::readCell(sites[4]), glyph::kCastleEntrance);
}

// The lake relative to its corner: w water, b green blank, r light red blank, I the island.
TEST(Wilds, ForestAndSwampWithTheirCoverAndLake) {
  struct Case {
    int region;
    const char* kinds;
    int cover, coverAttr;
    const char* title;
  };
  const Case cases[] = {
      {3, "FAEHL", glyph::kTree, 2, "The Great Forest of OSBEORHT"},
      {2, "AFL", glyph::kSwampCover, 14, "The Great Swamp of OSBEORHT"},
  };
  const char* lake[] = {
      "..www.......", ".wwwww......", "wwwbbwww....", "wwwIrwwwww..",
      ".wwwwwbwwww.", "...wwwbbbww.", ".....wbbwwww", "........www.",
  };
  for (const Case& c : cases) {
    console::testing::ScriptedConsole console("");
    console::seedRandom(3);
    Game g = newCharacter(4);
    // The land is not drawn in this test, so its first path cell is set by hand. The wilds are
    // entered in that row, which makes (9, 16) the expected arrival.
    g.pathCells[0] = static_cast<int16_t>(cellOffset(9, 16));
    g.region = static_cast<int16_t>(c.region);
    g.lakeRow = 6;
    g.lakeCol = 30;
    // An entrance glyph here means arriving from the land, so nextPos comes from pathCells[0]. A
    // door would mean coming out of a building on the island and would give islandReturnPos
    // instead.
    g.destChar = glyph::kForestEntrance;
    drawRegion(g);
    EXPECT_EQ(g.monsterKinds, c.kinds);
    EXPECT_EQ(cells(18, 26, static_cast<int>(std::string(c.title).size())), c.title);
    // With the lake's corner at (6, 30) the island falls on row 6 + 3 = 9 and column 30 + 3 = 33.
    // Dots in the picture are not checked, since scattered cover may or may not stand there.
    for (int dr = 0; dr < 8; ++dr) {
      for (int dc = 0; dc < 12; ++dc) {
        const int row = 6 + dr, col = 30 + dc;
        switch (lake[dr][dc]) {
          case 'w':
            EXPECT_EQ(charAt(row, col), glyph::kWater) << row << "," << col;
            EXPECT_EQ(attrAt(row, col), 112);
            break;
          case 'b':
          case 'r':
            EXPECT_EQ(charAt(row, col), 32) << row << "," << col;
            EXPECT_EQ(attrAt(row, col), lake[dr][dc] == 'b' ? 2 : 12);
            break;
          case 'I':
            EXPECT_EQ(charAt(row, col), glyph::kIsland);
            EXPECT_EQ(attrAt(row, col), 12);
            break;
          default:
            break;
        }
      }
    }
    int cover = 0;
    for (int row = 3; row <= 16; ++row) {
      // The scan begins at column 16 although cover is allowed only from 17, so that cover in the
      // entry column fails the check.
      for (int col = 16; col <= 65; ++col) {
        if (charAt(row, col) != c.cover) continue;
        ++cover;
        EXPECT_EQ(attrAt(row, col), c.coverAttr);
        EXPECT_GE(col, 17);
      }
    }
    EXPECT_LE(cover, 120);
    EXPECT_GE(cover, 100);  // the lake and the entry cells cover only a few
    EXPECT_EQ(charAt(9, 16), 32);
    EXPECT_EQ(charAt(9, 17), 32);
    EXPECT_EQ(g.nextPos, cellOffset(9, 16));
  }
}

// destChar still holds the door he went through, which selects islandReturnPos over the entry from
// the land. With the lake's corner at (6, 30), row 8, column 33 is the blank cell directly above
// the island.
TEST(Wilds, ComingOutOfTheTempleReturnsBesideTheIsland) {
  console::testing::ScriptedConsole console("");
  Game g = newCharacter(4);
  g.pathCells[0] = static_cast<int16_t>(cellOffset(9, 16));
  g.region = 2;
  g.lakeRow = 6;
  g.lakeCol = 30;
  g.destChar = glyph::kDoor;
  g.islandReturnPos = static_cast<int16_t>(cellOffset(8, 33));
  drawRegion(g);
  EXPECT_EQ(g.nextPos, cellOffset(8, 33));
  EXPECT_EQ(g.playerPos, cellOffset(8, 33));
}

}  // namespace
}  // namespace game

namespace game {
namespace {

using testing::cells;
using testing::charAt;
using testing::newCharacter;

// A character on the land's west castle of a drawn land.
Game onTheLand() {
  Game g = newCharacter(4);
  g.region = 1;
  drawRegion(g);
  // placePlayer takes the nextPos that drawRegion left and saves the character found there, so the
  // drawing has to come first.
  placePlayer(g);
  return g;
}

TEST(RegionChange, EveryWayInAndOut) {
  struct Case {
    int fromRegion, fromLevel, dest;
    int region, level;
    const char* kinds;
  };
  const Case cases[] = {
      {1, 1, glyph::kForestEntrance, 3, 3, "FAEHL"}, {1, 1, glyph::kSwampEntrance, 2, 2, "AFL"},
      {1, 1, glyph::kCastleEntrance, 4, 2, "CAGE"},  {3, 3, glyph::kIsland, 6, 7, "CBE"},
      {2, 2, glyph::kIsland, 5, 6, "CBE"},
  };
  for (const Case& c : cases) {
    console::testing::ScriptedConsole console("");
    Game g = onTheLand();
    g.region = static_cast<int16_t>(c.fromRegion);
    g.level = static_cast<int16_t>(c.fromLevel);
    g.lakeRow = 5;
    g.lakeCol = 20;
    g.turns = 40;
    g.stamina = 100;
    const int from = g.playerPos;
    // The entrance is one column right of the player, so the checks below can tell that the cell
    // he stood on is kept for the return, not the one he stepped to.
    g.nextPos = static_cast<int16_t>(from + 2);
    g.destChar = static_cast<int16_t>(c.dest);
    EXPECT_EQ(enterRegion(g), Next::PlacePlayer);
    EXPECT_EQ(g.region, c.region) << c.dest;
    EXPECT_EQ(g.level, c.level) << c.dest;
    EXPECT_EQ(g.monsterKinds, c.kinds) << c.dest;
    EXPECT_EQ(g.stamina, 90) << c.dest;  // nextTurn gives the 10 back
    EXPECT_EQ(g.entryTurn, 40);
    EXPECT_GE(g.floorDataStart[2], 1);
    EXPECT_LE(g.floorDataStart[2], 30);
    for (int level = 1; level <= 7; ++level) {
      const int h = g.bandHeight[level];
      EXPECT_TRUE(h == 4 || h == 6 || h == 7 || h == 8) << h;
    }
    if (c.fromRegion == 1) {
      EXPECT_EQ(g.landReturnPos, from);
    }
    if (c.dest == glyph::kIsland) {
      EXPECT_EQ(g.islandReturnPos, from);
    }
    if (c.dest == glyph::kForestEntrance || c.dest == glyph::kSwampEntrance) {
      // The lake is 8 rows by 12 columns, so a corner no further than (9, 52) ends by row 16 and
      // column 63, within the interior.
      EXPECT_GE(g.lakeRow, 4);
      EXPECT_LE(g.lakeRow, 9);
      EXPECT_GE(g.lakeCol, 17);
      EXPECT_LE(g.lakeCol, 52);
      EXPECT_EQ(g.nextPos, g.pathCells[0]);  // in at the west castle's row, whichever entrance
    }
  }
}

// The variable after is the number of turns since entry. Between the two fixed ends, 1 and 7,
// either outcome is accepted, and the region found in g afterwards decides which set of checks
// applies.
TEST(RegionChange, LeavingIsBarredForOneToSixTurns) {
  struct Case {
    int region, level, dest;
    int toRegion, toLevel;
  };
  const Case cases[] = {
      {3, 3, glyph::kFullBlock, 1, 1}, {2, 2, glyph::kFullBlock, 1, 1}, {4, 2, glyph::kDoor, 1, 1},
      {5, 6, glyph::kDoor, 2, 2},      {6, 7, glyph::kDoor, 3, 3},
  };
  for (const Case& c : cases) {
    int barred = 0;
    for (int after = 1; after <= 7; ++after) {
      console::testing::ScriptedConsole console("");
      console::seedRandom(after);
      Game g = onTheLand();
      const int16_t landReturn = g.landReturnPos;
      g.region = static_cast<int16_t>(c.region);
      g.level = static_cast<int16_t>(c.level);
      g.lakeRow = 5;
      g.lakeCol = 20;
      g.islandReturnPos = static_cast<int16_t>(cellOffset(7, 23));
      g.entryTurn = 10;
      g.turns = static_cast<int16_t>(10 + after);
      g.stamina = 100;
      g.destChar = static_cast<int16_t>(c.dest);
      g.nextPos = static_cast<int16_t>(g.playerPos + 2);
      const Next next = tryLeave(g);
      // One turn after entering is always too soon, seven never are.
      if (after == 1) {
        EXPECT_EQ(g.region, c.region);
      }
      if (after == 7) {
        EXPECT_EQ(g.region, c.toRegion);
      }
      if (g.region == c.region) {
        ++barred;
        EXPECT_EQ(next, Next::NextTurn);
        // tryStep counts a turn before it calls tryLeave, so a refusal has to take it back: with
        // after = 3, turns goes from 13 to 12. The 10 stamina taken are given back by nextTurn.
        EXPECT_EQ(g.turns, 10 + after - 1);  // the step is not counted
        EXPECT_EQ(g.stamina, 90);
        EXPECT_EQ(cells(24, 1, 80), std::string(80, ' '));  // wiped after three seconds
        EXPECT_GE(console.elapsedSeconds(), 2);
      } else {
        EXPECT_EQ(next, Next::PlacePlayer);
        EXPECT_EQ(g.region, c.toRegion);
        EXPECT_EQ(g.level, c.toLevel);
        if (c.toRegion == 1) {
          EXPECT_EQ(g.nextPos, landReturn);
        }
        // Regions 5 and 6 are entered from an island, so he returns to the stored cell (7, 23),
        // just above the island at (8, 23) of a lake with its corner at (5, 20).
        if (c.region >= 5) {
          EXPECT_EQ(g.nextPos, cellOffset(7, 23));
        }
      }
    }
    EXPECT_GE(barred, 1);
    EXPECT_LE(barred, 6);
  }
}

// That he is in the water is known from underChar, the character his glyph covers. The refusal
// takes back the turn, 5 to 4, and the 10 stamina that nextTurn will add.
TEST(RegionChange, TheIslandCannotBeEnteredFromTheWater) {
  console::testing::ScriptedConsole console("{dump}");
  Game g = onTheLand();
  g.region = 3;
  g.level = 3;
  g.turns = 5;
  g.stamina = 100;
  g.underChar = glyph::kWater;
  g.destChar = glyph::kIsland;
  EXPECT_EQ(enterRegion(g), Next::NextTurn);
  EXPECT_EQ(g.region, 3);
  EXPECT_EQ(g.turns, 4);
  EXPECT_EQ(g.stamina, 90);
}

// Level 2 refuses the way down and level 7 the way up, so in the two blocked cases the first valid
// letter costs a pause of its own before a later one succeeds. Capital and small letters both
// work, and x, q, 8 and the Up key are passed over.
TEST(Stairs, UpAndDownAndBlocked) {
  struct Case {
    int level;
    const char* keys;
    int newLevel;
    bool blockedFirst;
  };
  const Case cases[] = {
      {2, "U", 3, false},         {3, "D", 2, false},   {2, "xDu", 3, true},
      {7, "{Up}U{F1}d", 6, true}, {5, "q8u", 6, false},
  };
  for (const Case& c : cases) {
    console::testing::ScriptedConsole console(c.keys);
    Game g = newCharacter(4);
    g.region = 4;
    g.level = static_cast<int16_t>(c.level);
    g.floorDataStart[2] = 1;
    for (int level = 1; level <= 7; ++level) g.bandHeight[level] = 6;
    // Two bands of three numbers move the start from 1 to 7, the value that building level 2 would
    // leave for level 3.
    g.floorDataStart[3] = 7;
    buildFloor(g);
    const bool even = c.level % 2 == 0;
    const int stairs = even ? cellOffset(3, 47) : cellOffset(16, 27);
    g.playerPos = static_cast<int16_t>(even ? cellOffset(4, 46) : cellOffset(15, 28));
    g.nextPos = static_cast<int16_t>(stairs);
    EXPECT_EQ(takeStairs(g), Next::PlacePlayer) << c.keys;
    EXPECT_EQ(g.level, c.newLevel) << c.keys;
    EXPECT_EQ(g.nextPos, stairs) << "he arrives where he took the stairs";
    // Neighbouring levels differ in parity, so the new floor's stairs stand in the corner opposite
    // to the one where he arrives.
    const bool newEven = c.newLevel % 2 == 0;
    EXPECT_EQ(charAt(newEven ? 3 : 16, newEven ? 47 : 27), glyph::kStairs) << c.keys;
    const std::string title =
        "   The CASTLE of SCYLFDUN ... floor:  " + std::to_string(c.newLevel - 1) + "  ";
    EXPECT_EQ(cells(18, 18, static_cast<int>(title.size())), title);
    // 3 s for each pause, between 2 and 3 s on the whole-second clock.
    EXPECT_GE(console.elapsedSeconds(), c.blockedFirst ? 4 : 2) << c.keys;
    EXPECT_LE(console.elapsedSeconds(), c.blockedFirst ? 6 : 3) << c.keys;
  }
}

}  // namespace
}  // namespace game
