/*
 * These tests pin how chronicle text becomes records, how it is split into lines and joined back,
 * and which imported files are refused and with what wording. The parser and the line splitter are
 * lenient: they take bare texts, blanks before items and a file without its end byte. The fault
 * check is strict and answers with a sentence that names the first thing wrong. Several cases show
 * the two disagreeing about the same bytes on purpose.
 */
#include "server/hall/chronicle_records.h"

#include <gtest/gtest.h>

#include "server/hall/chronicle_check.h"

namespace server::hall {
namespace {

// A living character: the cause is a single blank, and combat strength (item 7) and stamina (item
// 13) are above zero.
constexpr char kBrand[] = R"("BRAND","WARRIOR",0,120,350,25,31,24,0,0,0," ",113,4,1)";
// A dead one, with a cause named and strength and stamina 0. Its treasure is in exponent form,
// which the parser reads as 12000000 but the fault check refuses.
constexpr char kDrowned[] =
    R"("MERLYN","WIZARD",12,3071,1.2E+07,4410,0,7,1,3,1,"DROWNING",0,1,4711)";

TEST(ChronicleRecords, ReadsTheFifteenItemsOfALivingAndADeadCharacter) {
  const std::vector<ChronicleRecord> records =
      parseChronicle(std::string(kBrand) + "\r\n" + kDrowned + "\r\n\x1a");
  // An assertion that stops the test, since the lines below index both records.
  ASSERT_EQ(records.size(), 2u);
  const ChronicleRecord& brand = records[0];
  EXPECT_EQ(brand.line, kBrand);
  EXPECT_EQ(brand.name, "BRAND");
  EXPECT_EQ(brand.characterType, "WARRIOR");
  EXPECT_EQ(brand.rating, 0);
  EXPECT_EQ(brand.turns, 120);
  EXPECT_EQ(brand.treasure, 350);
  EXPECT_EQ(brand.experience, 25);
  EXPECT_EQ(brand.combatStrength, 31);
  EXPECT_EQ(brand.cause, " ");
  EXPECT_EQ(brand.stamina, 113);
  EXPECT_EQ(brand.typeKey, 4);
  EXPECT_EQ(brand.seed, 1);
  EXPECT_TRUE(brand.alive());

  const ChronicleRecord& merlyn = records[1];
  EXPECT_EQ(merlyn.rating, 12);
  EXPECT_EQ(merlyn.treasure, 1.2e7);
  EXPECT_TRUE(merlyn.hasIskarn);
  EXPECT_EQ(merlyn.stones, 3);
  EXPECT_TRUE(merlyn.hasHelm);
  EXPECT_EQ(merlyn.cause, "DROWNING");
  EXPECT_FALSE(merlyn.alive());
}

TEST(ChronicleRecords, TheGamesItemSyntaxAndLinesThatAreNoRecord) {
  // A comma inside quotes is part of the text; bare texts and blanks before items are read too.
  const auto comma = parseRecord(R"("A,B","PEASANT", 1,2,3,5,0,7,0,0,0,"WRAITH",0,0,9)");
  ASSERT_TRUE(comma);
  EXPECT_EQ(comma->name, "A,B");
  EXPECT_EQ(comma->cause, "WRAITH");
  const auto bare = parseRecord("X,DRUID,1,2,3,5,9,7,0,0,0, ,100,5,9");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->characterType, "DRUID");

  // Four items, a word where a number belongs, and sixteen items: each makes the whole line no
  // record rather than a partly filled one.
  EXPECT_FALSE(parseRecord(R"("BRAND","WARRIOR",0,120)"));  // cut short
  EXPECT_FALSE(parseRecord(R"("BRAND","WARRIOR",zero,120,350,25,31,24,0,0,0," ",113,4,1)"));
  EXPECT_FALSE(parseRecord(std::string(kBrand) + ",7"));  // a 16th item
  EXPECT_TRUE(parseChronicle("").empty());
}

TEST(ChronicleRecords, LinesUpToTheEndByteAndBackToBytes) {
  // The literal is split because "\x1ac" would be read as one longer hex escape. The line after
  // the end byte must not appear.
  EXPECT_EQ(chronicleLines("a\r\nb\r\n\x1a"
                           "c\r\n"),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(chronicleLines("a\r\nb"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(chronicleLines("\x1a").empty());
  EXPECT_EQ(chronicleBytes({"a", "b"}), "a\r\nb\r\n\x1a");
  // No records give no bytes at all, not a lone end byte, which the fault check below refuses.
  EXPECT_EQ(chronicleBytes({}), "");
}

TEST(ChronicleCheck, TakesWhatTheGameWritesAndNamesTheFaultOfAnythingElse) {
  const std::string brand = std::string(kBrand) + "\r\n";
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += brand;
  // Ten of these 56-byte lines and the end byte make 561 bytes, under the 865 allowed, so the
  // count is what is refused and not the length.
  std::string ten = nine + brand;
  const std::string seedless = R"("BRAND","WARRIOR",0,120,350,25,31,24,0,0,0," ",113,4,6000)";
  // Key 4 belongs to WARRIOR, so each item is fine alone and only the pair is wrong.
  const std::string mistyped = R"("BRAND","WIZARD",0,120,350,25,31,24,0,0,0," ",113,4,1)";
  const struct {
    std::string bytes;
    std::string fault;
  } cases[] = {
      {"", ""},
      {brand + "\x1a", ""},
      {nine + "\x1a", ""},
      {ten + "\x1a", "it holds 10 records, and a chronicle at most 9"},
      {std::string(866, 'x'), "it is 866 bytes, and a chronicle of nine records is at most 865"},
      {brand, "it was cut short (a chronicle ends with ^Z after its last record)"},
      {brand + kBrand + "\x1a", "its last record was cut short before its line's end"},
      {"\x1a", "it holds no record (an empty chronicle is an empty file)"},
      {std::string(kDrowned) + "\r\n\x1a",
       "the treasure of record 1 is \"1.2E+07\", not a whole number from 0 to 9999999"},
      {brand + seedless + "\r\n\x1a",
       "the seed of record 2 is \"6000\", not a whole number from 0 to 5959"},
      {mistyped + "\r\n\x1a",
       "the character type of record 1, WIZARD, is not the one its key 4 names"},
      {"\"BRAND\",\"WARRIOR\",0\r\n\x1a",
       "record 1 is not a record of fifteen items as the game writes them"},
      {R"("","WARRIOR",0,120,350,25,31,24,0,0,0," ",113,4,1)"
       "\r\n\x1a",
       "the name of record 1 has 0 characters, not 1 to 14"},
      {R"("BRAND","WARRIOR",0,120,350,25,31,24,0,0,0,"",113,4,1)"
       "\r\n\x1a",
       "the cause of death of record 1 is not 1 to 14 characters that show"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chronicleFault(c.bytes), c.fault) << c.bytes;
  }
}

}  // namespace
}  // namespace server::hall
