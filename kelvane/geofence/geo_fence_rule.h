#pragma once
// The aircraft's geo-fence rule (item id 1 of the geo-fence id space) and its encoder:
//   rule_type u8, area_type u8, base_point_lat f64, base_point_lon f64,
//   base_point_alt_el f32, safety_margin f32, area_data bytes (u32 length + data),
// little-endian, 30 bytes plus the area data.
// Kept local until the generated catalogue type is wired in; the bytes are the same.

#include <cstdint>

#include "bytes/shared_bytes.h"
#include "errors/result.h"

enum class GeoFenceRuleType : uint8_t { allow_in = 0, prohibit_in = 1 };
enum class GeoFenceAreaType : uint8_t { polygon = 0, circle = 1 };

struct GeoFenceRule {
  static constexpr uint8_t kItemId = 1;

  GeoFenceRuleType ruleType = GeoFenceRuleType::allow_in;
  GeoFenceAreaType areaType = GeoFenceAreaType::circle;
  double basePointLat = 0;
  double basePointLon = 0;
  double basePointAltEl = 0;  // sent as f32
  double safetyMargin = 0;    // sent as f32
  Bytes areaData;

  size_t serializedSize() const { return 30 + areaData.size(); }
  // The rule's own bytes (without the item record header).
  Result<Bytes> serialize() const;
};
