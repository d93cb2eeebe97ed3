/*
 * Checks the table of bindings, the functions that read and change a mapping by a binding's id,
 * and the conversion between field texts and values. The table drives the first test: for each
 * binding one field is changed and all bindings are compared as text, so a binding that is added
 * is covered without new code. The later tests run lists of texts and values through the parsers
 * and formatters, with refusals as empty results.
 */
#include <gtest/gtest.h>

#include "kelvane/app/settings/controls_mapping/mapping_bindings.h"

namespace {

// The value of any binding as text, so that one loop can compare every field.
QString valueOf(const ControlsMapping& m, const MappingBinding& b) {
  // The lookups are dereferenced unchecked, so the binding must come from the table, whose ids all
  // have a field.
  const QString id = QString::fromLatin1(b.id);
  switch (b.kind) {
    case BindingKind::key: return *keyOf(m, id);
    case BindingKind::axis:
      // The inversion is part of the text, so pitch at its default reads 11i. Changing an axis
      // number and losing its inversion would therefore show as a difference.
      return QString::number(*axisOf(m, id)) + (*invertOf(m, QString::fromLatin1(b.invertId)) ? "i" : "");
    case BindingKind::button: return buttonBoxText(*buttonOf(m, id));
  }
  // Reached by no listed kind; it gives the function a result on the path after the switch.
  return {};
}

TEST(MappingBindings, EachIdChangesItsOwnFieldAndNoOther) {
  const ControlsMapping base = ControlsMapping::defaults();
  for (const MappingBinding& b : mappingBindings()) {
    const QString id = QString::fromLatin1(b.id);
    std::optional<ControlsMapping> changed;
    switch (b.kind) {
      // The new values have to differ from the defaults, or the check for a changed field would
      // fail: no default key is z and no default axis is 42.
      case BindingKind::key: changed = withKey(base, id, "z"); break;
      case BindingKind::axis: changed = withAxis(base, id, 42); break;
      case BindingKind::button: changed = withButton(base, id, ButtonBinding::key(77)); break;
    }
    // An empty result means that the id was not recognised. It is dereferenced below, so the test
    // must stop here.
    ASSERT_TRUE(changed) << b.id;
    for (const MappingBinding& other : mappingBindings()) {
      // Compares addresses, which relies on mappingBindings() giving the same table at each call.
      if (&other == &b) {
        EXPECT_NE(valueOf(*changed, other), valueOf(base, other)) << b.id;
      } else {
        EXPECT_EQ(valueOf(*changed, other), valueOf(base, other)) << b.id << " changed " << other.id;
      }
    }
    // The sensitivity has no entry in the table, so the loop above can't see it change.
    EXPECT_EQ(changed->cameraSensitivity, base.cameraSensitivity);
    if (b.kind == BindingKind::axis) {
      const QString invertId = QString::fromLatin1(b.invertId);
      const std::optional<ControlsMapping> flipped = withInvertToggled(base, invertId);
      ASSERT_TRUE(flipped);
      EXPECT_EQ(*invertOf(*flipped, invertId), !*invertOf(base, invertId)) << b.invertId;
      // Number and inversion belong to one row but are separate fields, so the flip must leave the
      // number alone.
      EXPECT_EQ(*axisOf(*flipped, id), *axisOf(base, id));
      EXPECT_EQ(*withInvertToggled(*flipped, invertId), base) << "two flips restore " << b.invertId;
    }
  }
}

TEST(MappingBindings, AnIdOfAnotherKindOrNoneChangesNothing) {
  const ControlsMapping m = ControlsMapping::defaults();
  EXPECT_FALSE(withKey(m, "axisYaw", "z"));
  // Matching is case-sensitive, so an id in lower case finds nothing.
  EXPECT_FALSE(withKey(m, "keythrustup", "z"));  // ids are exact
  EXPECT_FALSE(withAxis(m, "buttonZoomIn", 3));
  // The two ids of an axis row are not interchangeable: the invert id sets no number, and below
  // the axis id flips no inversion.
  EXPECT_FALSE(withAxis(m, "invertYaw", 3));
  EXPECT_FALSE(withButton(m, "keyYawLeft", ButtonBinding::gamepad(3)));
  EXPECT_FALSE(withButton(m, "", ButtonBinding::gamepad(3)));
  EXPECT_FALSE(withInvertToggled(m, "axisYaw"));
  EXPECT_FALSE(withInvertToggled(m, "invertZoom"));
  EXPECT_EQ(findBinding("nothing"), nullptr);
}

// Eight keys take indexes 0 to 7, six axes 8 to 13 and eight buttons 14 to 21. The page shows
// three rows more, because the two switches and the sensitivity are no bindings.
TEST(MappingBindings, TheTableNamesTwentyTwoRowsInPageOrder) {
  const auto& all = mappingBindings();
  ASSERT_EQ(all.size(), 22u);
  EXPECT_STREQ(all.front().id, "keyThrustUp");
  EXPECT_STREQ(all[8].id, "axisYaw");
  EXPECT_STREQ(all[13].invertId, "invertCameraTilt");
  // Index 11 is pitch, the last flight axis, so the flag is checked on both sides of the border.
  EXPECT_TRUE(all[12].cameraAxis && all[13].cameraAxis && !all[11].cameraAxis);
  EXPECT_STREQ(all[14].label, "Camera Mode (modifier)");
  EXPECT_STREQ(all.back().id, "buttonManualAttitude");
}

TEST(MappingFieldText, AxisTextsReadAsWholeNumbers) {
  // A camera axis takes a sign (a negative one: no axis of its own), a flight axis none;
  // a decimal mark or a letter is never dropped ("1,5" is no axis 15).
  const struct {
    const char* text;
    bool cameraAxis;
    // Empty means refused. The ends of int are covered: 2147483647 is read, while one more is
    // refused instead of wrapping. The lowest value is written as -2147483647 - 1 because
    // 2147483648 doesn't fit an int literal.
    std::optional<int> axis;
  } cases[] = {
      {"0", false, 0},          {"17", false, 17},       {"007", false, 7},         {" 4 ", false, 4},
      {"-1", true, -1},         {"-1", false, {}},       {"+3", true, {}},          {"", true, {}},
      {"-", true, {}},          {"1,5", false, {}},      {"1.5", true, {}},         {"1,5,0", false, {}},
      {"1a5", false, {}},       {"abc", true, {}},       {"1٫5", false, {}},   {"99999999999", true, {}},
      {"2147483647", false, 2147483647},                 {"2147483648", false, {}},
      {"-2147483648", true, -2147483647 - 1},            {"-2147483649", true, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parseAxisText(QString::fromUtf8(c.text), c.cameraAxis), c.axis) << c.text << " " << c.cameraAxis;
}

TEST(MappingFieldText, SensitivityReadsOnlyNumbersInItsRange) {
  const struct {
    const char* text;
    // Zero can mark a refusal because it lies outside the accepted range, so no valid case needs
    // it as its value.
    double value;  // 0: refused
  } cases[] = {
      {"0.5", 0.5}, {"2", 2}, {".5", 0.5}, {"5.", 5}, {"0", 0},   {"0.0", 0}, {".", 0},
      {"", 0},      {"-1", 0}, {"1e3", 0}, {"inf", 0}, {"nan", 0}, {"1.2.3", 0},
      // The pilot's own decimal mark; never a mark dropped; the range's ends.
      {"1,5", 1.5}, {"1\u066B5", 1.5}, {"1,5,0", 0}, {"2x", 0}, {"10", 10}, {"10,0001", 0}, {"50", 0},
      // As the toolkit's Arabic locale writes 1.5.
      {"\u0661\u066B\u0665", 1.5},
  };
  for (const auto& c : cases) {
    const std::optional<double> read = parseSensitivityText(c.text);
    if (c.value == 0) {
      EXPECT_FALSE(read) << c.text;
    } else {
      // A wrongly refused text gives -1, which no case expects, so it fails as a plain mismatch
      // without an empty optional being dereferenced.
      EXPECT_EQ(read.value_or(-1), c.value) << c.text;
    }
  }
  // Four hundred nines exceed the largest double, about 1.8e308.
  EXPECT_FALSE(parseSensitivityText(QString(400, QLatin1Char('9'))));  // not finite
}

TEST(MappingFieldText, SensitivityShownInShortestFormWithPointZero) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1.0"}, {0.5, "0.5"}, {0.1, "0.1"}, {9.25, "9.25"}, {1e-6, "0.000001"},
      {1e-7, "1e-7"}, {1e21, "1e+21"}, {100.0, "100.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatSensitivity(c.value), c.text) << c.text;
    // What is shown must be readable again, as far as the parser goes: it refuses exponents, and
    // 100.0 is above the maximum. Five of the eight values, from 1.0 to 0.000001, make the round
    // trip.
    if (!QString(c.text).contains('e') && c.value <= kMaxCameraSensitivity) {
      EXPECT_EQ(parseSensitivityText(formatSensitivity(c.value)), c.value);
    }
  }
}

// A gamepad's button by its number, a key as it shows (the same number apart), a letter
// and the gamepad's button of its number as both, none as a dash.
TEST(MappingFieldText, ButtonBoxShowsTheButtonTheKeyOrADash) {
  EXPECT_EQ(buttonBoxText(ButtonBinding::gamepad(0)), "btn 0");
  EXPECT_EQ(buttonBoxText(ButtonBinding::gamepad(102)), "btn 102");
  // The same number 102 is a button for the gamepad and the letter f for the keyboard, so the
  // binding has to keep its source.
  EXPECT_EQ(buttonBoxText(ButtonBinding::key(102)), "F");
  EXPECT_EQ(buttonBoxText(ButtonBinding::both(104)), "H / btn 104");
  EXPECT_EQ(buttonBoxText(ButtonBinding::key('5')), "5");
  // F5 has no character, so its code is Qt's key value raised by 2 to the power of 32. The 1 is
  // cast first because shifting an int that far is undefined.
  EXPECT_EQ(buttonBoxText(ButtonBinding::key((int64_t(1) << 32) + Qt::Key_F5)), "F5");
  EXPECT_EQ(buttonBoxText(ButtonBinding::none()), "—");
  // A negative button number shows as unbound.
  EXPECT_EQ(buttonBoxText(ButtonBinding::gamepad(-7)), "—");
}

}  // namespace
