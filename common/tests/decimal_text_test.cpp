// The station's rule for typed numbers and written numbers, as tables. The written side
// runs once more under a comma locale set in the process, where printf writes commas.
#include "common/text/decimal_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <optional>
#include <string>

namespace {

using decimal_text::ReadRules;

struct ReadCase {
  const char* typed;
  std::optional<double> value;  // none: not a number
  ReadRules rules = {};
};

class ReadDecimal : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadDecimal, ReadsTheMarkThePilotTypedAndNeverDropsOne) {
  const ReadCase& c = GetParam();
  const std::optional<double> read = decimal_text::readDecimal(c.typed, c.rules);
  ASSERT_EQ(read.has_value(), c.value.has_value()) << (read ? *read : 0.0);
  if (c.value) {
    EXPECT_EQ(*read, *c.value);
  }
}

constexpr ReadRules kSigned{.sign = true};
constexpr ReadRules kExponent{.exponent = true};

INSTANTIATE_TEST_SUITE_P(
    Table, ReadDecimal,
    ::testing::Values(
        // The table every number field is tried with.
        ReadCase{"1,5", 1.5}, ReadCase{"1.5", 1.5}, ReadCase{"1,5,0", std::nullopt}, ReadCase{"50", 50.0},
        ReadCase{"", std::nullopt}, ReadCase{"abc", std::nullopt},
        // The Arabic decimal separator, alone and beside Latin digits.
        ReadCase{"1\xD9\xAB" "5", 1.5}, ReadCase{"\xD9\xAB" "25", 0.25}, ReadCase{"1\xD9\xAB" "5,0", std::nullopt},
        // The Arabic-Indic digits and separators that the toolkit's Arabic locale writes
        // ("\u0662\u066B\u0665" is its 2.5): the digits read as theirs, the group
        // separator U+066C as no number, as any group of thousands.
        ReadCase{"\u0662\u066B\u0665", 2.5}, ReadCase{"\u0661\u0660", 10.0}, ReadCase{"\u0669,\u0660\u0665", 9.05},
        ReadCase{"\u0661\u066C\u0662\u0663\u0664", std::nullopt}, ReadCase{"-\u0663", -3.0, kSigned},
        ReadCase{"\u0661e\u0663", 1e3, kExponent},
        // Two marks of any kinds, a group of thousands: never a number.
        ReadCase{"1.5.0", std::nullopt}, ReadCase{"1.500,5", std::nullopt}, ReadCase{"1,500.5", std::nullopt},
        // A mark at either end, spaces around; a lone mark.
        ReadCase{",5", 0.5}, ReadCase{"5,", 5.0}, ReadCase{"  2,25 ", 2.25}, ReadCase{",", std::nullopt},
        ReadCase{"\xD9\xAB", std::nullopt}, ReadCase{"1 5", std::nullopt}, ReadCase{"1a5", std::nullopt},
        // A sign only where the field takes one, once.
        ReadCase{"-1,5", std::nullopt}, ReadCase{"-1,5", -1.5, kSigned}, ReadCase{"--1", std::nullopt, kSigned},
        ReadCase{"-", std::nullopt, kSigned}, ReadCase{"+1", std::nullopt, kSigned},
        // The exponent only where the field takes one; with a comma mantissa too.
        ReadCase{"1e-7", std::nullopt}, ReadCase{"1e-7", 1e-7, kExponent}, ReadCase{"1,5e+21", 1.5e21, kExponent},
        ReadCase{"1e", std::nullopt, kExponent}, ReadCase{"e5", std::nullopt, kExponent},
        ReadCase{"1e400", std::nullopt, kExponent}, ReadCase{"inf", std::nullopt, kExponent},
        ReadCase{"nan", std::nullopt, kExponent}));

struct WholeCase {
  const char* typed;
  std::optional<int64_t> value;
  bool sign = false;
};

class ReadWhole : public ::testing::TestWithParam<WholeCase> {};

TEST_P(ReadWhole, TakesDigitsOnlyAndNoDecimalMark) {
  const WholeCase& c = GetParam();
  EXPECT_EQ(decimal_text::readWhole(c.typed, c.sign), c.value) << c.typed;
}

INSTANTIATE_TEST_SUITE_P(Table, ReadWhole,
                         ::testing::Values(WholeCase{"1,5", std::nullopt}, WholeCase{"1.5", std::nullopt},
                                           WholeCase{"1,5,0", std::nullopt}, WholeCase{"50", 50},
                                           WholeCase{"", std::nullopt}, WholeCase{"abc", std::nullopt},
                                           WholeCase{"1.0", std::nullopt}, WholeCase{" 14550 ", 14550},
                                           WholeCase{"-3", std::nullopt}, WholeCase{"-3", -3, true},
                                           WholeCase{"-", std::nullopt, true},
                                           WholeCase{"9223372036854775807", INT64_MAX},
                                           WholeCase{"9223372036854775808", std::nullopt},
                                           WholeCase{"\u0661\u0664\u0665\u0665\u0660", 14550},
                                           WholeCase{"-\u0667", -7, true},
                                           WholeCase{"\u0661\u066B\u0665", std::nullopt}));

// A comma before exactly three digits, then the end or no digit: where the comma groups
// thousands such a text is no number a field reads.
TEST(GroupsThousands, IsACommaBeforeExactlyThreeDigits) {
  const std::pair<const char*, bool> cases[] = {
      {"1,000", true},     {"-2,500", true},   {"1,000.5", true},  {"1,000,000", true}, {" 12,345 ", true},
      {",500", true},      {"1,\u0660\u0660\u0660", true},  // Arabic-Indic digits
      {"1,5", false},      {"1,50", false},    {"1,0000", false},  {"1.000", false},    {"1\u066B000", false},
      {"1000", false},     {"", false},        {"1,", false},      {"1,00a", false},
  };
  for (const auto& [text, groups] : cases) EXPECT_EQ(decimal_text::groupsThousands(text), groups) << text;
}

TEST(InStationForm, KeepsTheCommaWhereItMayGroupThousands) {
  using decimal_text::Comma;
  EXPECT_EQ(decimal_text::inStationForm("1,000", Comma::groupsThousands), "1,000");
  EXPECT_EQ(decimal_text::inStationForm("1,5\xD9\xAB" "\u0662", Comma::groupsThousands), "1,5.2");
  EXPECT_EQ(decimal_text::inStationForm("1,000", Comma::decimalMark), "1.000");
}

TEST(InStationForm, WritesEachOfThePilotsMarksAsAPointEachDigitLatinAndKeepsTheRest) {
  EXPECT_EQ(decimal_text::inStationForm("1,5"), "1.5");
  EXPECT_EQ(decimal_text::inStationForm("-1\xD9\xAB" "5,0x"), "-1.5.0x");
  EXPECT_EQ(decimal_text::inStationForm(""), "");
  EXPECT_EQ(decimal_text::inStationForm("\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669"), "0123456789");
  EXPECT_EQ(decimal_text::inStationForm("\u0661\u066C\u0662\u066B\u0665 \u06F5"), "1\u066C2.5 \u06F5");
}

struct FixedCase {
  double value;
  int decimals;
  const char* written;
};

class Fixed : public ::testing::TestWithParam<FixedCase> {
 protected:
  void check() {
    const FixedCase& c = GetParam();
    EXPECT_EQ(decimal_text::fixed(c.value, c.decimals), c.written);
  }
};

TEST_P(Fixed, WritesAPointAndTheDecimalsAsked) { check(); }

// The toolkit sets the C library's locale from LANG at start; a comma locale there must
// change nothing. The locale is generated by scripts/install-deps.sh.
TEST_P(Fixed, WritesTheSameUnderACommaLocale) {
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "the locale de_DE.UTF-8 is not generated here";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5");  // what the C library writes under it
  check();
  std::setlocale(LC_NUMERIC, before.c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, Fixed,
                         ::testing::Values(FixedCase{32.84375, 1, "32.8"}, FixedCase{2.04, 2, "2.04"},
                                           FixedCase{0.0, 2, "0.00"}, FixedCase{-1.25, 1, "-1.2"},
                                           FixedCase{1e21, 0, "1000000000000000000000"},
                                           FixedCase{0.5, 0, "0"}, FixedCase{1.5, 0, "2"},
                                           FixedCase{0.1, 20, "0.10000000000000000555"},
                                           FixedCase{NAN, 1, "NaN"}, FixedCase{-INFINITY, 1, "-Infinity"}));

}  // namespace
