#pragma once
// What the geo-fence tests share: fences made in one line, the rule set's little-endian
// fields read back, error texts, and the check of a decision that is either allowed or
// refused with a given text.
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/bytes/shared_bytes.h"
#include "kelvane/geofence/geo_fence.h"
#include "kelvane/geofence/geo_fence_ruleset_builder.h"

namespace fencetest {

inline const GeoFenceRulesetBuilder& builder = kGeoFenceRulesetBuilder;

inline std::string message(const ErrorPtr& e) {
  const auto* internal = dynamic_cast<const InternalError*>(e.get());
  return internal ? internal->message() : "<not an InternalError>";
}

// An empty error text means the decision allows.
inline void expectDecision(const Status& s, const std::string& error) {
  if (error.empty()) {
    EXPECT_TRUE(s.ok()) << s.error()->format();
  } else {
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(message(s.error()), error);
  }
}

inline GeoFence circle(int64_t id, ZoneType type, LatLng center, double radius) {
  return GeoFence(id, id, "c", type, GeoFenceCircle(center, radius), 0.4);
}
inline GeoFence polygon(int64_t id, ZoneType type, std::vector<LatLng> points) {
  return GeoFence(id, id, "p", type, GeoFencePolygon(std::move(points)), 0.4);
}
// Axis-aligned box, counter-clockwise in (lon, lat); west > east crosses the ±180° line.
inline GeoFence box(int64_t id, ZoneType type, double south, double west, double north, double east) {
  return polygon(id, type, {{south, west}, {south, east}, {north, east}, {north, west}});
}

inline std::vector<int64_t> ids(const std::vector<GeoFence>& fences) {
  std::vector<int64_t> out;
  for (const auto& f : fences) out.push_back(f.id());
  return out;
}

inline uint32_t u32At(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline float f32At(const Bytes& b, size_t at) { return std::bit_cast<float>(u32At(b, at)); }
inline double f64At(const Bytes& b, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | b[at + size_t(i)];
  return std::bit_cast<double>(v);
}

}  // namespace fencetest
