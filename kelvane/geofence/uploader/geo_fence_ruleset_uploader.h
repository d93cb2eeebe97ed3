#pragma once
// The active aircraft's side of the rule-set upload: the drone controller sends the blob
// as a BinaryData transfer of type geo_fence and yields the error or none.

#include "common/async/completer.h"
#include "common/bytes/shared_bytes.h"
#include "common/errors/result.h"

class GeoFenceRulesetUploader {
 public:
  virtual ~GeoFenceRulesetUploader() = default;
  virtual Task<Status> loadGeoFenceRuleset(Bytes ruleset) = 0;
};
