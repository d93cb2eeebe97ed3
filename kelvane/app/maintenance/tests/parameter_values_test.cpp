/*
 * Checks the plain functions behind the parameter editor, with no page, aircraft or clock.
 * Together they cover a value's round trip: a number is formatted for display, the edited text is
 * checked at every change, parsed on commit, encoded to bytes and decoded again. Several tests tie
 * two of these steps together, because a text the editor shows must also be one that commit
 * accepts. The rest covers which parameters are listed and in what order, which errors count as
 * time-outs, and the padding under the list.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>

#include "kelvane/app/maintenance/parameter_values.h"

namespace {

// Builds a parameter straight from numbers, without going through bytes. The argument order
// differs from the struct's: the space comes before the values here, so that the type can be left
// out for int32.
Parameter param(std::string name, ParameterSpace space, ParameterNumber value, ParameterNumber def,
                ParameterValueType type = ParameterValueType::int32) {
  return Parameter{std::move(name), value, def, type, space};
}

// visibleParameterIndices returns positions in the given vector, not copies. Turning them into
// names in the same order checks the filter and the sorting at once.
std::vector<std::string> namesOf(const std::vector<Parameter>& params, const std::vector<size_t>& indices) {
  std::vector<std::string> out;
  for (size_t i : indices) out.push_back(params[i].name);
  return out;
}

}  // namespace

// ---- value texts -----------------------------------------------------------------------

struct FormatCase {
  // Holds an int64_t or a double; the type beside it decides how many digits are written.
  ParameterNumber value;
  ParameterValueType type;
  const char* text;
};

class FormatParamTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatParamTest, WritesTheValueByItsType) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(formatParam(c.value, c.type).toStdString(), c.text);
}

constexpr auto kInt = ParameterValueType::int32;
constexpr auto kF32 = ParameterValueType::float32;
constexpr auto kF64 = ParameterValueType::float64;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A float32 gets about six significant digits and at most five decimals, with closing zeros
// removed: -123.456789 reads -123.457 and 0.000004 reads 0. Whole numbers longer than six digits
// stay complete, as 1234567 does. A float64 gets up to eight decimals and keeps at least one, so 3
// reads 3.0 and 1e-9 reads 0.0. A value that rounds to zero loses its minus sign in both.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatParamTest,
    ::testing::Values(
        FormatCase{int64_t(0), kInt, "0"}, FormatCase{int64_t(-5), kInt, "-5"},
        FormatCase{int64_t(2147483647), kInt, "2147483647"}, FormatCase{int64_t(-2147483648LL), kInt, "-2147483648"},
        // float32 values arrive widened from single precision.
        FormatCase{double(0.5f), kF32, "0.5"}, FormatCase{double(3.14159265f), kF32, "3.14159"},
        FormatCase{double(-123.456789f), kF32, "-123.457"}, FormatCase{double(250.0f), kF32, "250"},
        FormatCase{double(123456.7f), kF32, "123457"}, FormatCase{double(0.000004f), kF32, "0"},
        FormatCase{double(-0.000004f), kF32, "0"}, FormatCase{-0.0, kF32, "0"},
        FormatCase{double(9.9999996f), kF32, "10"}, FormatCase{double(1234567.0f), kF32, "1234567"},
        FormatCase{double(-98765432.0f), kF32, "-98765432"},
        // An exact binary tie rounds away from zero.
        FormatCase{0.015625, kF32, "0.01563"}, FormatCase{-0.015625, kF32, "-0.01563"},
        FormatCase{kNaN, kF32, "NaN"}, FormatCase{-kInf, kF32, "-Infinity"},
        FormatCase{3.0, kF64, "3.0"}, FormatCase{20.0, kF64, "20.0"}, FormatCase{0.123456789, kF64, "0.12345679"},
        FormatCase{-2.5, kF64, "-2.5"}, FormatCase{0.1 + 0.2, kF64, "0.3"}, FormatCase{1e-9, kF64, "0.0"},
        FormatCase{-1e-9, kF64, "0.0"}, FormatCase{123456789012.0, kF64, "123456789012.0"},
        FormatCase{0.000000005, kF64, "0.00000001"}, FormatCase{kInf, kF64, "Infinity"}));

struct TrimCase {
  const char* in;
  const char* out;
};
class TrimDecimalZerosTest : public ::testing::TestWithParam<TrimCase> {};
TEST_P(TrimDecimalZerosTest, RemovesZerosOnlyAfterAPoint) {
  EXPECT_EQ(trimDecimalZeros(GetParam().in).toStdString(), GetParam().out);
}
// "1000" and "10" have no point, so their zeros are part of the number and must stay. In "100.000"
// and "0.0" nothing is left after the point, so the point goes too.
INSTANTIATE_TEST_SUITE_P(Texts, TrimDecimalZerosTest,
                         ::testing::Values(TrimCase{"100.000", "100"}, TrimCase{"0.50000", "0.5"},
                                           TrimCase{"1000", "1000"}, TrimCase{"10", "10"}, TrimCase{"0.0", "0"},
                                           TrimCase{"-1.20", "-1.2"}));

TEST(IsModifiedTest, ComparesTheShownTextsNotTheNumbers) {
  // Differing in the seventh significant digit: both read 1.23457.
  EXPECT_FALSE(isModified(param("A", ParameterSpace::user, double(1.234567f), double(1.234568f), kF32)));
  // These differ in the sixth significant digit, which is still shown: 1.23456 against 1.23457.
  EXPECT_TRUE(isModified(param("A", ParameterSpace::user, double(1.23456f), double(1.23457f), kF32)));
  // A float64 shows eight decimals. A difference in the ninth is lost and both read 1.0; one in
  // the eighth, on the next line, is visible and counts.
  EXPECT_FALSE(isModified(param("A", ParameterSpace::user, 1.000000001, 1.0, kF64)));
  EXPECT_TRUE(isModified(param("A", ParameterSpace::user, 1.00000001, 1.0, kF64)));
  EXPECT_TRUE(isModified(param("A", ParameterSpace::user, int64_t(1), int64_t(2))));
  EXPECT_FALSE(isModified(param("A", ParameterSpace::user, int64_t(7), int64_t(7))));
}

// ---- the visible list ------------------------------------------------------------------

TEST(VisibleParametersTest, DeveloperModeShowsEverySpaceOtherwiseOnlyUser) {
  std::vector<Parameter> params{
      param("ADMIN_X", ParameterSpace::admin, int64_t(0), int64_t(0)),
      param("CAL_X", ParameterSpace::calib, int64_t(0), int64_t(0)),
      param("CFG_X", ParameterSpace::config, int64_t(0), int64_t(0)),
      param("USR_X", ParameterSpace::user, int64_t(0), int64_t(0)),
  };
  EXPECT_EQ(namesOf(params, visibleParameterIndices(params, "", false)), std::vector<std::string>{"USR_X"});
  EXPECT_EQ(namesOf(params, visibleParameterIndices(params, "", true)),
            (std::vector<std::string>{"ADMIN_X", "CAL_X", "CFG_X", "USR_X"}));
}

// Each rule is set against the next. z_cfg_mod comes before y_admin because it is modified,
// although admin sorts ahead of config; y_admin comes before Z_user by its space, although its
// name is later. Z_user precedes a_user because Z is code 90 and a is 97.
TEST(VisibleParametersTest, OrdersModifiedThenSpaceThenNameByCodeUnits) {
  std::vector<Parameter> params{
      param("b_user", ParameterSpace::user, int64_t(0), int64_t(0)),
      param("a_user", ParameterSpace::user, int64_t(0), int64_t(0)),
      param("Z_user", ParameterSpace::user, int64_t(0), int64_t(0)),  // upper case before lower case
      param("z_cfg_mod", ParameterSpace::config, int64_t(1), int64_t(0)),
      param("a_user_mod", ParameterSpace::user, int64_t(1), int64_t(0)),
      param("y_admin", ParameterSpace::admin, int64_t(0), int64_t(0)),
  };
  EXPECT_EQ(namesOf(params, visibleParameterIndices(params, "", true)),
            (std::vector<std::string>{"z_cfg_mod", "a_user_mod", "y_admin", "Z_user", "a_user", "b_user"}));
}

// The names are in the order the list must show them, so each query checks the sorting as well.
struct SearchCase {
  const char* query;
  std::vector<std::string> names;
};
class SearchTest : public ::testing::TestWithParam<SearchCase> {};
TEST_P(SearchTest, MatchesAnywhereIgnoringCase) {
  std::vector<Parameter> params{
      param("MC_RATE_P", ParameterSpace::user, int64_t(0), int64_t(0)),
      param("rate_limit", ParameterSpace::user, int64_t(0), int64_t(0)),
      param("BAT_CAP", ParameterSpace::user, int64_t(0), int64_t(0)),
      param("ADMIN_RATE", ParameterSpace::admin, int64_t(0), int64_t(0)),  // hidden without developer mode
  };
  // ADMIN_RATE contains "rate" too, but the space filter still applies during a search, so it is
  // missing from the result.
  EXPECT_EQ(namesOf(params, visibleParameterIndices(params, GetParam().query, false)), GetParam().names);
}
// An empty query matches everything. In "_p" the underscore counts as an ordinary character: only
// MC_RATE_P has a P right after one.
INSTANTIATE_TEST_SUITE_P(Queries, SearchTest,
                         ::testing::Values(SearchCase{"", {"BAT_CAP", "MC_RATE_P", "rate_limit"}},
                                           SearchCase{"RaTe", {"MC_RATE_P", "rate_limit"}},
                                           SearchCase{"_p", {"MC_RATE_P"}}, SearchCase{"nothing", {}}));

// ---- typing into the editor ---------------------------------------------------------

struct LiveCase {
  // Text and cursor go in, and the text, cursor and error expected back follow. The expected text
  // equals the typed one in every case: the check reports, it does not correct.
  ParameterValueType type;
  const char* typed;
  int cursor;
  const char* text;
  int resultCursor;
  const char* error;
};
class LiveCheckTest : public ::testing::TestWithParam<LiveCase> {};
TEST_P(LiveCheckTest, IncompleteSilentUnreadableFlaggedOthersAsTyped) {
  const LiveCase& c = GetParam();
  EditorText e = liveCheck(c.typed, c.cursor, c.type);
  EXPECT_EQ(e.text.toStdString(), c.text);
  EXPECT_EQ(e.cursor, c.resultCursor);
  EXPECT_EQ(e.errorText.toStdString(), c.error);
}
// A beginning that may still become a number stays silent, and the type decides what that is: "."
// may start a float but not an int32. Leading and closing zeros are left as typed, so "007" and
// "1.50" do not change under the pilot's cursor. 99999999999 is made of digits only, but no int32
// can hold it, so it is flagged while typing.
INSTANTIATE_TEST_SUITE_P(
    Texts, LiveCheckTest,
    ::testing::Values(LiveCase{kInt, "", 0, "", 0, ""}, LiveCase{kInt, "-", 1, "-", 1, ""},
                      LiveCase{kInt, "007", 3, "007", 3, ""}, LiveCase{kInt, "-0", 2, "-0", 2, ""},
                      LiveCase{kInt, "12", 1, "12", 1, ""}, LiveCase{kInt, "1.5", 3, "1.5", 3, "Invalid number"},
                      LiveCase{kInt, ".", 1, ".", 1, "Invalid number"},
                      LiveCase{kInt, "99999999999", 11, "99999999999", 11, "Invalid number"},
                      LiveCase{kF32, "12.", 3, "12.", 3, ""}, LiveCase{kF32, "-3.", 3, "-3.", 3, ""},
                      LiveCase{kF32, ".", 1, ".", 1, ""}, LiveCase{kF32, "-.", 2, "-.", 2, ""},
                      LiveCase{kF32, "0005", 4, "0005", 4, ""}, LiveCase{kF32, "1.50", 4, "1.50", 4, ""},
                      LiveCase{kF32, ".5", 2, ".5", 2, ""}, LiveCase{kF32, "5", 1, "5", 1, ""},
                      LiveCase{kF32, "1..2", 4, "1..2", 4, "Invalid number"},
                      LiveCase{kF32, "1-2", 3, "1-2", 3, "Invalid number"},
                      LiveCase{kF64, "1", 1, "1", 1, ""}, LiveCase{kF64, "1.0", 3, "1.0", 3, ""},
                      LiveCase{kF64, "0.123456789", 11, "0.123456789", 11, ""},
                      LiveCase{kF64, "0.1234567", 2, "0.1234567", 2, ""}, LiveCase{kF64, "-", 1, "-", 1, ""}));

// A letter is kept and flagged, never dropped (a dropped letter would join the digits
// around it: "1a5" read as 15); a pasted text's blanks at its ends are dropped.
TEST(EditorChangeTest, KeepsForeignCharactersFlaggedAndTheCursorOnTheSameCharacter) {
  for (ParameterValueType type : {kInt, kF32, kF64}) {
    // The cursor at 2 stands between the a and the 5, and stays there because no character was
    // removed.
    EditorText e = editorTextAfterChange("1a5", 2, type);
    EXPECT_EQ(e.text, "1a5");
    EXPECT_EQ(e.cursor, 2);
    EXPECT_EQ(e.errorText, "Invalid number");
    // The flag is not only shown: commit yields no number either, so a text with a foreign
    // character cannot be saved under any type.
    EXPECT_EQ(parseCommitText(e.text, type).value, std::nullopt);
    // A blank between digits is kept and flagged like a letter; only blanks at the ends are
    // dropped.
    e = editorTextAfterChange("1 5", 2, type);
    EXPECT_EQ(e.text, "1 5");
    EXPECT_EQ(e.errorText, "Invalid number");
  }
  // Dropping the leading blank moves the cursor from 4 to 3, which is still just behind the 5. The
  // comma becomes a point in place and shifts nothing.
  EditorText e = editorTextAfterChange(" 3,5 ", 4, kF64);  // a pasted text with blanks and a comma
  EXPECT_EQ(e.text, "3.5");
  EXPECT_EQ(e.cursor, 3);
  EXPECT_EQ(e.errorText, "");
}

// The pilot's own decimal mark is the point the station writes, never dropped, and the
// pilot's own digits its Latin digits; a second mark makes the text no number.
TEST(EditorChangeTest, ThePilotsDecimalMarkIsAPointAndASecondOneIsRefused) {
  // Every mark is turned into a point, the second one as well, so "1,5,0" becomes "1.5.0" and is
  // then refused as a number instead of being read as 1.5 or 150.
  const struct {
    ParameterValueType type;
    const char* typed;
    const char* text;
    const char* error;
  } cases[] = {
      {kF32, "1,5", "1.5", ""},  {kF32, "1\u066B5", "1.5", ""}, {kF32, "1,5,0", "1.5.0", "Invalid number"},
      {kF64, "-0,25", "-0.25", ""}, {kInt, "1,5", "1.5", "Invalid number"},
      // As the toolkit's Arabic locale writes 2.5 and 12: Arabic-Indic digits.
      {kF32, "\u0662\u066B\u0665", "2.5", ""}, {kInt, "\u0661\u0662", "12", ""},
  };
  for (const auto& c : cases) {
    // The cursor counts QString units, not bytes: the Arabic 2.5 is three characters but six bytes
    // in UTF-8, so its size has to be taken after the conversion.
    const QString typed = QString::fromUtf8(c.typed);
    const EditorText e = editorTextAfterChange(typed, int(typed.size()), c.type);
    EXPECT_EQ(e.text.toStdString(), c.text) << c.typed;
    EXPECT_EQ(e.errorText.toStdString(), c.error) << c.typed;
  }
  // Once the marks are points, commit refuses the same texts with the message for their type.
  EXPECT_EQ(parseCommitText("1.5.0", kF64).errorText.toStdString(), "Must be a decimal number");
  EXPECT_EQ(parseCommitText("1.5", kInt).errorText.toStdString(), "Must be a whole number");
}

// The toolkit sets the C library's locale from LANG at start: under a comma locale the
// values are still written with the station's point (printf would write a comma, which
// the exact expansion's reading does not expect). The locale is generated by
// scripts/install-deps.sh.
TEST(FormatParamUnderACommaLocale, WritesTheSameTexts) {
  // Copied into a string because the next setlocale call may overwrite the text the pointer leads
  // to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // A null result means that the locale was not changed, so leaving the test here needs no
  // restoring.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "the locale de_DE.UTF-8 is not generated here";
  EXPECT_EQ(formatParam(ParameterNumber(1.5), kF64), "1.5");
  EXPECT_EQ(formatParam(ParameterNumber(double(3.14159274f)), kF32), "3.14159");
  EXPECT_EQ(formatParam(ParameterNumber(123456.7), kF32), "123457");
  EXPECT_EQ(formatParam(ParameterNumber(0.1), kF64), "0.1");
  // The locale belongs to the whole process, and later tests would otherwise run under the comma.
  // The checks above are EXPECT, not ASSERT, so a failing one still gets here.
  std::setlocale(LC_ALL, before.c_str());
}

// A float32 keeps every digit typed: one that single precision holds as written (its
// nearest float is the number, or that float's shortest text reads as it) passes; one it
// cannot is kept with the error naming the nearest float, and refused on commit.
TEST(EditorChangeTest, Float32KeepsEveryDigitAndNamesTheNearestWhenItCannotHoldTheText) {
  const std::string tooMany = "Too many digits to store exactly; nearest: ";
  // 16777217 is 2^24 + 1: from there on single precision steps by 2, so the nearest float is
  // 16777216, a different number. 0.1 has no exact float either, but its nearest float's shortest
  // text is "0.1" again, so it passes. 0.30000001 fails because its nearest float reads as 0.3.
  const struct {
    const char* typed;
    const char* error;  // "" none; else the nearest float's text after tooMany
    // The typed number as a double, not rounded to single; empty where commit refuses the text.
    std::optional<double> committed;
  } cases[] = {
      {"1234567", "", 1234567.0},
      {"0.0000001", "", 0.0000001},
      {"16777216", "", 16777216.0},
      {"0.1", "", 0.1},
      {"-123.456", "", -123.456},
      {"16777217", "16777216", {}},
      {"3.14159265", "3.1415927", {}},
      {"0.30000001", "0.3", {}},
      {"1.00000001", "1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const EditorText e = editorTextAfterChange(c.typed, int(std::strlen(c.typed)), kF32);
    // Even a text that is refused stays as typed, so the pilot can shorten it instead of finding
    // digits changed.
    EXPECT_EQ(e.text.toStdString(), c.typed);
    EXPECT_EQ(e.errorText.toStdString(), *c.error ? tooMany + c.error : "");
    const ParsedNumber p = parseCommitText(c.typed, kF32);
    EXPECT_EQ(p.value, c.committed ? std::optional<ParameterNumber>(*c.committed) : std::nullopt);
    EXPECT_EQ(p.errorText.toStdString(), *c.error ? tooMany + c.error : "");
    // float64 holds every one of them.
    EXPECT_EQ(editorTextAfterChange(c.typed, 0, kF64).errorText, "");
  }
  // Beyond single precision's range: the nearest is its largest number.
  EXPECT_EQ(parseCommitText("400000000000000000000000000000000000000", kF32).errorText.toStdString(),
            tooMany + "340282346638528859811704183484516925440");
}

// Every float32 text the editor shows reads back as a number single precision holds, so
// that a value saved as shown, or shortened with Backspace, is never refused.
TEST(EditorChangeTest, EveryFloat32TextShownIsHeldAsWritten) {
  // Values with more digits than are shown, ones too small to show, and both ends of the float
  // range. 1e-10 and the smallest denormal read as "0", which must still be accepted.
  for (float f : {12345678.0f, 3.14159274f, -123.456789f, 1e-10f, 1e20f, 16777216.0f, 0.1f, 123456.5f,
                  std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min()}) {
    const QString shown = formatParam(ParameterNumber(double(f)), kF32);
    SCOPED_TRACE(shown.toStdString());
    EXPECT_EQ(editorTextAfterChange(shown, int(shown.size()), kF32).errorText, "");
    EXPECT_TRUE(parseCommitText(shown, kF32).value.has_value());
    // Takes one character off the end, as Backspace does. An empty rest or a lone minus is passed
    // over, as neither holds a digit.
    const QString shorter = shown.left(shown.size() - 1);
    if (!shorter.isEmpty() && shorter != "-") {
      EXPECT_EQ(editorTextAfterChange(shorter, int(shorter.size()), kF32).text, shorter);
    }
  }
}

// Where the station's language groups thousands with a comma (English), a float text with
// a comma before exactly three digits is refused, kept as typed, and the comma is not
// made a point while typed (the digits after it decide); a comma before any other count
// of digits reads as the mark. Where the comma is the decimal mark, "1,000" is 1.0.
TEST(EditorChangeTest, ACommaBeforeThreeDigitsIsRefusedWhereItGroupsThousands) {
  using decimal_text::Comma;
  // The comma's meaning is handed in here, so the test does not depend on the language it runs
  // under. Only U+066B turns into a point in either setting, because it has no second meaning as a
  // group mark.
  const struct {
    ParameterValueType type;
    const char* typed;
    Comma comma;
    // With a grouping comma, the text keeps its comma even where it will be read as the decimal
    // mark: "1,00" stays as typed and still commits as 1.0.
    const char* text;
    const char* error;
    std::optional<ParameterNumber> committed;
    // Separate from the live error because an int32 gets two different messages: "Invalid number"
    // while typing and the expected form on commit.
    const char* commitError;
  } cases[] = {
      {kF32, "1,000", Comma::groupsThousands, "1,000", "Write 1000 or 1.5", {}, "Write 1000 or 1.5"},
      {kF64, "-2,500.5", Comma::groupsThousands, "-2,500.5", "Write 1000 or 1.5", {}, "Write 1000 or 1.5"},
      {kF64, "1,00", Comma::groupsThousands, "1,00", "", ParameterNumber(1.0), ""},
      {kF64, "1,0000", Comma::groupsThousands, "1,0000", "", ParameterNumber(1.0), ""},
      {kF32, "1,5", Comma::groupsThousands, "1,5", "", ParameterNumber(1.5), ""},
      {kInt, "1,000", Comma::groupsThousands, "1,000", "Invalid number", {}, "Must be a whole number"},
      {kF32, "1,000", Comma::decimalMark, "1.000", "", ParameterNumber(1.0), ""},
      {kF64, "1\u066B000", Comma::groupsThousands, "1.000", "", ParameterNumber(1.0), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const QString typed = QString::fromUtf8(c.typed);
    const EditorText e = editorTextAfterChange(typed, int(typed.size()), c.type, c.comma);
    EXPECT_EQ(e.text.toStdString(), c.text);
    EXPECT_EQ(e.errorText.toStdString(), c.error);
    // Commit gets the text that the change left behind, not the typed one, as that is what stands
    // in the editor when the pilot saves. Both calls need the same comma setting, or they could
    // read the same text differently.
    const ParsedNumber p = parseCommitText(e.text, c.type, c.comma);
    EXPECT_EQ(p.value, c.committed);
    EXPECT_EQ(p.errorText.toStdString(), c.commitError);
  }
}

// ---- saving ----------------------------------------------------------------------------

struct ParseCase {
  // Value and error exclude each other: a text that is read has an empty error, a refused one has
  // no value.
  ParameterValueType type;
  const char* text;
  std::optional<ParameterNumber> value;
  const char* error;
};
class ParseCommitTest : public ::testing::TestWithParam<ParseCase> {};
TEST_P(ParseCommitTest, ReadsByTypeOrNamesTheExpectedForm) {
  const ParseCase& c = GetParam();
  ParsedNumber p = parseCommitText(c.text, c.type);
  EXPECT_EQ(p.value, c.value);
  EXPECT_EQ(p.errorText.toStdString(), c.error);
}
// Commit is stricter than typing: "-" is silent in the editor but refused here. A point needs
// digits on one side only, so "12." is 12 and "-.25" is -0.25. For an int32, a whole number
// outside the range gets a message with the limits, while "1.5" is told to be whole; -2147483648
// is still inside.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseCommitTest,
    ::testing::Values(ParseCase{kInt, "12", ParameterNumber(int64_t(12)), ""},
                      ParseCase{kInt, "-2147483648", ParameterNumber(int64_t(-2147483648LL)), ""},
                      ParseCase{kInt, "1.5", std::nullopt, "Must be a whole number"},
                      ParseCase{kInt, "-", std::nullopt, "Must be a whole number"},
                      ParseCase{kInt, "3000000000", std::nullopt,
                                "Must be a whole number from -2147483648 to 2147483647"},
                      ParseCase{kF32, "12.", ParameterNumber(12.0), ""},
                      ParseCase{kF32, "-.25", ParameterNumber(-0.25), ""},
                      ParseCase{kF32, "1.2.3", std::nullopt, "Must be a decimal number"},
                      ParseCase{kF64, "-", std::nullopt, "Must be a decimal number"},
                      ParseCase{kF64, "0.1", ParameterNumber(0.1), ""}));

TEST(EncodeTest, LittleEndianByType) {
  EXPECT_EQ(encodeParameterNumber(int64_t(-2), kInt), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(encodeParameterNumber(int64_t(0x01020304), kInt), (Bytes{0x04, 0x03, 0x02, 0x01}));
  EXPECT_EQ(encodeParameterNumber(1.5, kF32), (Bytes{0x00, 0x00, 0xC0, 0x3F}));
  EXPECT_EQ(encodeParameterNumber(0.1, kF32), (Bytes{0xCD, 0xCC, 0xCC, 0x3D}));  // rounded to single
  EXPECT_EQ(encodeParameterNumber(1.0, kF64), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
}

TEST(EncodeTest, ReadsBackThroughTheRecordDecoder) {
  // 0.25 is exact in single precision, so it comes back equal after being narrowed and widened. A
  // value such as 0.1 would not pass this comparison as a float32.
  for (auto [value, type] : {std::pair{ParameterNumber(int64_t(-7)), kInt}, std::pair{ParameterNumber(0.25), kF32},
                             std::pair{ParameterNumber(0.123456789012), kF64}}) {
    Bytes b = encodeParameterNumber(value, type);
    auto p = fromParameterValue(ParameterValue("X", type, b, b, ParameterSpace::user));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->value, value);
  }
}

// The kind of the error decides, not its wording: a user error titled "Timeout" does not count
// when its cause is an internal error, and does when its cause is a time-out.
TEST(TimeoutTest, ATimeoutOrAUserErrorCausedByOne) {
  EXPECT_TRUE(isRequestTimeout(makeTimeoutError("Request timeout")));
  EXPECT_TRUE(isRequestTimeout(makeUserError("Timeout", makeTimeoutError("Request timeout"))));
  EXPECT_FALSE(isRequestTimeout(makeUserError("Timeout", makeInternalError("x"))));
  EXPECT_FALSE(isRequestTimeout(makeInternalError("Unknown response for parameter request command, 46")));
}

// The larger of two amounts is used. For 700 by 300 the width gives 224 and the height 236; at
// width 1400 the first becomes 424 and takes over. With either flag off, the padding is 0 whatever
// the size.
TEST(BottomPaddingTest, OnlyWhileEditingWithTheOnscreenKeyboard) {
  EXPECT_DOUBLE_EQ(editingBottomPadding(true, true, 700, 300), 236);  // list height - 64
  EXPECT_DOUBLE_EQ(editingBottomPadding(true, true, 1400, 300), 424);  // width / 3.5 + 24
  EXPECT_DOUBLE_EQ(editingBottomPadding(false, true, 1400, 300), 0);
  EXPECT_DOUBLE_EQ(editingBottomPadding(true, false, 1400, 300), 0);
}
