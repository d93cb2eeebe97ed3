// Go-to mission bytes, path sampling and the upload hash, as tables of known vectors.
#include "kelvane/goto_service/goto_mission.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kelvane/drone_controller/drone_controller.h"
#include "common/errors/error_types.h"

namespace {

// Turns spaced hexadecimal text into bytes, so that the vectors below can be grouped by field.
// Spaces are removed before pairing: "01 1b" becomes 011b and then the two bytes 0x01 and 0x1b.
Bytes hex(std::string text) {
  std::erase(text, ' ');
  Bytes out;
  // Reads two digits per byte; the bound i + 1 < size drops a single digit left at the end, so a
  // mistyped vector comes out short instead of reading past the text.
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
  return out;
}

// The hover at 47.3977419, 8.5455938, 500 m, waiting 300 s.
const char* const kHoverExample =
    "01 1b 00 00 00 4b 52 40 1c 42 f4 17 05 20 a1 07 00 8d 20 00 00 00 00 00 00 00 a3 e1 11 00 ff 7f";
// The climb at 47.397, 8.545 to 500 m.
const char* const kPassExample = "02 16 00 00 00 50 35 40 1c 10 dd 17 05 20 a1 07 00 8d 20 00 00 00 00 00 00 ff 7f";

// These coordinates are the ones in the two vectors above: degrees times 10^7 as little-endian
// 32-bit integers. Latitude 47.3977419 is 473977419, or 0x1c40524b, sent as 4b 52 40 1c. Changing
// a coordinate means changing the vectors too.
const GotoLatLng kTarget{47.3977419, 8.5455938};
const GotoLatLng kAircraft{47.397, 8.545};

// The defaults are the 500 m and 300 s of the example vectors, so a case names just the value it
// varies.
GotoMissionInput input(bool onGround, double altitude = 500, double wait = 300) {
  return GotoMissionInput{onGround, wait, kAircraft, altitude, kTarget};
}

struct BytesCase {
  const char* name;
  GotoMissionInput in;
  std::string expected;  // hexadecimal
};

class GotoMissionBytes : public ::testing::TestWithParam<BytesCase> {};

// Compares hexadecimal text instead of byte vectors, so a failure prints both missions readably.
// The expected text goes through hex() and back to lose its spaces.
TEST_P(GotoMissionBytes, EncodesExactly) {
  const BytesCase& c = GetParam();
  Result<Bytes> built = buildGotoMission(c.in);
  ASSERT_TRUE(built.ok()) << built.error()->format();
  EXPECT_EQ(toHex(*built), toHex(hex(c.expected)));
}

// Only the named fields differ from the examples.
std::string hoverWith(const std::string& alt, const std::string& wait) {
  // Both arguments are four little-endian bytes. The altitude counts millimetres (500 m is 500000,
  // 20 a1 07 00) and the wait counts microseconds (300 s is 300000000, 00 a3 e1 11).
  return "01 1b 00 00 00 4b 52 40 1c 42 f4 17 05 " + alt + " 8d 20 00 00 00 00 00 00 " + wait + " 00 ff 7f";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GotoMissionBytes,
    ::testing::Values(
        BytesCase{"in_the_air_the_hover_alone", input(false), kHoverExample},
        BytesCase{"on_the_ground_the_climb_then_the_hover", input(true),
                  std::string(kPassExample) + " " + kHoverExample},
        // Halves go away from zero (62.5 mm is 63, not the even 62).
        BytesCase{"half_millimetre_rounds_up", input(false, 0.0625), hoverWith("3f 00 00 00", "00 a3 e1 11")},
        BytesCase{"negative_half_millimetre_rounds_down", input(false, -0.0625), hoverWith("c1 ff ff ff", "00 a3 e1 11")},
        BytesCase{"half_microsecond_rounds_up", input(false, 500, 1.5e-6), hoverWith("20 a1 07 00", "02 00 00 00")},
        BytesCase{"largest_wait", input(false, 500, kMaxGotoWaitSec), hoverWith("20 a1 07 00", "ff ff ff ff")},
        BytesCase{"zero_wait", input(false, 500, 0), hoverWith("20 a1 07 00", "00 00 00 00")},
        BytesCase{"highest_altitude", input(false, 2147483.647), hoverWith("ff ff ff 7f", "00 a3 e1 11")}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame is one id byte, a little-endian 32-bit payload size and the payload. The climb takes 5 +
// 22 = 27 bytes and the hover 5 + 27 = 32, which makes 59 on the ground, with the second header
// starting at byte 27.
TEST(GotoMission, FrameSizesAndOffsets) {
  Result<Bytes> ground = buildGotoMission(input(true));
  Result<Bytes> air = buildGotoMission(input(false));
  ASSERT_TRUE(ground.ok() && air.ok());
  EXPECT_EQ(ground->size(), 59u);
  EXPECT_EQ(air->size(), 32u);
  EXPECT_EQ(toHex(Bytes(ground->begin(), ground->begin() + 5)), "0216000000");
  EXPECT_EQ(toHex(Bytes(ground->begin() + 27, ground->begin() + 32)), "011b000000");
  // The frames read back as envelopes placed back to back.
  auto frames = MessageInfoParser::parseAll(SharedBytes(*ground));
  ASSERT_EQ(frames.size(), 2u);
  // The climb comes first. The parsed size counts the payload without the five header bytes, hence
  // 22 and not 27.
  EXPECT_EQ(frames[0].id, 2);
  EXPECT_EQ(frames[0].size, 22u);
  EXPECT_EQ(frames[1].id, 1);
  EXPECT_EQ(frames[1].size, 27u);
}

struct RefusalCase {
  const char* name;
  GotoMissionInput in;
  const char* userMessage;
};

class GotoMissionRefusals : public ::testing::TestWithParam<RefusalCase> {};

// The operator's text is in the outer UserError and the technical reason in its InternalError
// cause. The type is asserted before the static_cast, which would be undefined on another error
// type.
TEST_P(GotoMissionRefusals, RefusesInsteadOfWrapping) {
  const RefusalCase& c = GetParam();
  Result<Bytes> built = buildGotoMission(c.in);
  ASSERT_FALSE(built.ok());
  ASSERT_TRUE(isUserError(built.error()));
  const auto& user = static_cast<const UserError&>(*built.error());
  EXPECT_EQ(user.message(), c.userMessage);
  EXPECT_TRUE(isInternalError(user.cause()));
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Altitude and wait keep their valid defaults, so a refusal can come from the positions alone.
GotoMissionInput withTarget(GotoLatLng target, bool onGround = false, GotoLatLng current = kAircraft) {
  GotoMissionInput in = input(onGround);
  in.target = target;
  in.current = current;
  return in;
}

// The limits apply after rounding. 2147483.6475 m is 2147483647.5 mm and rounds to 2147483648, one
// above the signed maximum; -2147483.6485 m rounds to one below the minimum. A wait of
// 4294.9672956 s rounds to 4294967296 microseconds, which is 2^32 and would wrap to a wait of
// zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, GotoMissionRefusals,
    ::testing::Values(
        RefusalCase{"nan_altitude", input(false, kNaN), "GoTo altitude is not valid"},
        RefusalCase{"infinite_altitude", input(true, kInf), "GoTo altitude is not valid"},
        RefusalCase{"altitude_beyond_int32_millimetres", input(false, 2147483.6475), "GoTo altitude is not valid"},
        RefusalCase{"altitude_below_int32_millimetres", input(false, -2147483.6485), "GoTo altitude is not valid"},
        RefusalCase{"wait_one_microsecond_too_long", input(false, 500, 4294.9672956), "GoTo wait time is out of range"},
        RefusalCase{"wait_of_a_day", input(false, 500, 86400), "GoTo wait time is out of range"},
        RefusalCase{"negative_wait", input(false, 500, -1), "GoTo wait time is out of range"},
        RefusalCase{"nan_wait", input(false, 500, kNaN), "GoTo wait time is out of range"},
        RefusalCase{"nan_target", withTarget({kNaN, 8.5}), "GoTo position is not valid"},
        RefusalCase{"target_beyond_the_pole", withTarget({90.5, 8.5}), "GoTo position is not valid"},
        RefusalCase{"current_position_nan_on_the_ground", withTarget(kTarget, true, {47.4, kNaN}),
                    "GoTo position is not valid"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GotoMission, CurrentPositionIsNotSentInTheAir) {
  // In the air only the hover is sent, so the current position does not have to be one.
  Result<Bytes> built = buildGotoMission(withTarget(kTarget, false, {kNaN, kNaN}));
  ASSERT_TRUE(built.ok());
  EXPECT_EQ(toHex(*built), toHex(hex(kHoverExample)));
}

// ---- the terrain path ---------------------------------------------------------------

struct PathCase {
  const char* name;
  double metresNorth;  // target placed this far north of the start
  // Counts both ends, so it is one more than the number of intervals.
  size_t samples;
};

class GotoPathSamples : public ::testing::TestWithParam<PathCase> {};

// Degrees of latitude per metre on the 6378137 m sphere.
constexpr double kDegPerMetre = 180.0 / (M_PI * 6378137.0);

TEST_P(GotoPathSamples, CountAndSpacing) {
  const PathCase& c = GetParam();
  const GotoLatLng start{47.0, 8.0};
  const GotoLatLng end{47.0 + c.metresNorth * kDegPerMetre, 8.0};
  // The distance comes back in whole metres, and the number of intervals is taken from that
  // rounded value.
  EXPECT_EQ(gotoPathDistanceMeters(start, end), std::round(c.metresNorth));
  auto samples = gotoPathSamples(start, end);
  ASSERT_EQ(samples.size(), c.samples);
  EXPECT_EQ(samples.front().lat, start.lat);
  EXPECT_EQ(samples.back().lat, end.lat);
  EXPECT_EQ(samples.back().lon, end.lon);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = double(i) / double(samples.size() - 1);
    EXPECT_NEAR(samples[i].lat, start.lat + (end.lat - start.lat) * t, 1e-12) << i;
  }
}

// The count is the rounded distance divided by 30, rounded up, plus one: 100 m gives 4 intervals
// and 5 samples, 31 m gives 2 and 3. A distance of zero still gets one interval, so start and end
// are both sampled.
INSTANTIATE_TEST_SUITE_P(Cases, GotoPathSamples,
                         ::testing::Values(PathCase{"hundred_metres", 100, 5}, PathCase{"ten_metres", 10, 2},
                                           PathCase{"own_position", 0, 2}, PathCase{"exactly_thirty", 30, 2},
                                           PathCase{"just_over_thirty", 31, 3},
                                           // 30.4 m rounds to 30 m before dividing.
                                           PathCase{"rounded_before_dividing", 30.4, 2},
                                           PathCase{"three_kilometres", 3000, 101}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GotoPath, AcrossTheLineSamplesTheShortWayRound) {
  struct Case {
    GotoLatLng start, end;
  };
  const Case cases[] = {
      {{-16.8, 179.999}, {-16.8, -179.999}},   // eastward across the line
      {{-16.8, -179.999}, {-16.8, 179.999}},   // westward
      {{-16.8, 179.9995}, {-16.801, 180.0}},   // to the line itself
      {{65.0, -179.99}, {65.001, 179.995}},
  };
  for (const Case& c : cases) {
    const double d = gotoPathDistanceMeters(c.start, c.end);
    // Going the long way round would give thousands of kilometres, because the raw longitudes lie
    // almost 360 degrees apart.
    ASSERT_LT(d, 1000) << c.start.lon;
    auto samples = gotoPathSamples(c.start, c.end);
    ASSERT_EQ(samples.size(), size_t(std::ceil(d / 30)) + 1) << c.start.lon;
    EXPECT_EQ(samples.front().lon, c.start.lon);
    EXPECT_EQ(samples.back().lon, c.end.lon);
    // The ends are left out because they are returned exactly as given: the third case ends at
    // 180.0, which the upper bound below would reject.
    for (size_t i = 1; i + 1 < samples.size(); ++i) {
      // Every sample lies on the short path between the ends, and is a valid longitude.
      EXPECT_GE(samples[i].lon, -180.0) << i;
      EXPECT_LT(samples[i].lon, 180.0) << i;
      const double fromStart = gotoPathDistanceMeters(c.start, samples[i]);
      const double toEnd = gotoPathDistanceMeters(samples[i], c.end);
      // A sample on the path splits it into two parts that add up to its length. Three distances
      // rounded to whole metres can be off by 1.5 m together, hence the allowance of 2.
      EXPECT_LE(fromStart + toEnd, d + 2) << i << ": " << samples[i].lon;
    }
  }
}

// A NaN distance has no usable interval count, and converting it to an integer is undefined, so
// the path falls back to its two ends. The service then finds no terrain at the NaN end.
TEST(GotoPath, NotANumberStillGivesTheTwoEnds) {
  auto samples = gotoPathSamples({kNaN, 8}, {47, 8});
  EXPECT_EQ(samples.size(), 2u);
}

// ---- the upload hash ----------------------------------------------------------------

// 64-bit FNV-1a written out from its definition, independent of the controller's.
uint64_t referenceFnv1a64(const Bytes& bytes) {
  // This start value is also the hash of empty input, the first vector below. The XOR comes before
  // the multiplication, which is what separates FNV-1a from FNV-1, and the unsigned product wraps
  // modulo 2^64 as the definition requires.
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

struct HashCase {
  const char* name;
  Bytes bytes;
  uint64_t hash;
};

// Each vector is checked against the reference first, so a wrong constant in the table is told
// apart from a fault in the controller's hash.
TEST(GotoMissionHash, KnownVectors) {
  const HashCase cases[] = {
      {"empty", {}, 0xcbf29ce484222325ull},
      {"a", {'a'}, 0xaf63dc4c8601ec8cull},
      {"foobar", {'f', 'o', 'o', 'b', 'a', 'r'}, 0x85944171f73967e8ull},
      {"hover example", hex(kHoverExample), 0x55efcb7754152f30ull},
      {"on-ground example", hex(std::string(kPassExample) + kHoverExample), 0xee4c7180ec52f4a5ull},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(referenceFnv1a64(c.bytes), c.hash) << c.name;
    // The wire carries the same 64 bits as a signed value.
    EXPECT_EQ(DroneController::fnv1a64(c.bytes), static_cast<int64_t>(c.hash)) << c.name;
  }
  EXPECT_LT(DroneController::fnv1a64(hex(std::string(kPassExample) + kHoverExample)), 0) << "top bit set: negative";
}

}  // namespace
