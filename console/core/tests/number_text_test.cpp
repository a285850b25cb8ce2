/*
 * Compares the text forms of numbers with tables of expected strings, one for free-form numbers
 * and one for fixed-width fields. Each table is walked by a single loop that prints the failing
 * input, so a new case needs only a new row.
 */
#include "console/core/number_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace console {
namespace {

struct NumberCase {
  float value;
  const char* text;
};

TEST(NumberText, FixedPointAndExponentForms) {
  // The cases sit on both sides of the switch to exponent form: 9999999 has seven digits and stays
  // plain, 1e7 needs eight; 1e-7 fits in seven decimals, 1.2e-7 does not.
  const NumberCase cases[] = {
      {0.0f, " 0"},
      {42.0f, " 42"},
      {-7.0f, "-7"},
      {150.0f, " 150"},
      {2.5f, " 2.5"},
      {0.5f, " .5"},
      {-0.25f, "-.25"},
      {0.1f, " .1"},
      {1000000.0f, " 1000000"},
      {1e-7f, " .0000001"},
      {1e7f, " 1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {1.2e-7f, " 1.2E-07"},
      {1e-8f, " 1E-08"},
      {-32768.0f, "-32768"},
      {9999999.0f, " 9999999"},
      {99999.99609375f, " 100000"},  // rounding carries into a new digit
      {1.0f / 3.0f, " .3333333"},
      {2.0f / 3.0f, " .6666667"},
      {12345665.0f, " 1.234567E+07"},  // an exact half rounds away from zero
      {-12345665.0f, "-1.234567E+07"},
      {3.4e38f, " 3.4E+38"},
  };
  for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.value;
}

struct FieldCase {
  int width;
  float value;
  const char* text;
};

TEST(FormattedText, RoundsAlignsAndOverflows) {
  // Rounding comes before the width check: 99.5 becomes 100, too long for two places, so a percent
  // sign leads. -0.4 rounds to zero and loses its minus.
  const FieldCase cases[] = {
      {3, 5.0f, "  5"},
      {3, -5.0f, " -5"},
      {3, 0.0f, "  0"},
      {3, 0.4f, "  0"},
      {3, 2.5f, "  3"},
      {3, -2.5f, " -3"},
      {6, 0.0f, "     0"},
      {2, 99.5f, "%100"},
      {2, 123.0f, "%123"},
      {3, -123.0f, "%-123"},
      {2, 123456.0f, "%123456"},
      {2, 1234567.0f, "% 1E+06"},
      {6, 1000000.0f, "%1000000"},
      {2, -0.4f, " 0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formattedText(c.width, c.value), c.text) << c.width << " " << c.value;
  }
}

}  // namespace
}  // namespace console
