/*
 * Tests the service that loads fences near the aircraft, builds the rule set and hands it to the
 * active uploader, and that checks go-to targets against the loaded fences. Two fakes stand in for
 * storage and aircraft: they record what they receive and return the result a test has set. The
 * tests follow the order of the steps, since a failure at one step must keep the later ones from
 * running. The fixture can swap the active uploader at any point, even in the middle of a load.
 */
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvane/geofence/tests/fence_test_support.h"
#include "kelvane/geofence/geo_fence_ruleset_builder.h"
#include "kelvane/geofence/geo_fence_sync_service.h"
#include "testkit/src/run_task.h"

namespace {

using namespace fencetest;

// Returns the whole list whatever the position, so the choice of fences in these tests is the
// builder's alone. A set error takes the place of the list.
class FakeRadiusSource : public GeoFenceRadiusSource {
 public:
  Task<Result<std::vector<GeoFence>>> loadWithinRadius(LatLng position) override {
    positions.push_back(position);
    // Runs after the call is recorded and before the result is returned, which lets a test change
    // the surroundings while the service is still waiting for its load.
    if (onLoad) onLoad();
    if (error) co_return ErrorPtr(error);
    co_return std::vector<GeoFence>(fences);
  }
  std::vector<GeoFence> fences;
  ErrorPtr error;
  std::vector<LatLng> positions;
  std::function<void()> onLoad;
};

// Records the bytes before giving its result, so a refused upload still counts as an attempt.
class FakeUploader : public GeoFenceRulesetUploader {
 public:
  Task<Status> loadGeoFenceRuleset(Bytes ruleset) override {
    uploads.push_back(std::move(ruleset));
    co_return Status(result);
  }
  std::vector<Bytes> uploads;
  Status result;
};

class GeoFenceSyncServiceTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeRadiusSource> source = std::make_shared<FakeRadiusSource>();
  std::shared_ptr<FakeUploader> uploader = std::make_shared<FakeUploader>();
  std::shared_ptr<GeoFenceRulesetUploader> active = uploader;
  // The service asks for the uploader through this function, so assigning to active takes effect
  // without building a new service. Members are initialised in declaration order, so source must
  // stay above service.
  GeoFenceSyncService service{source, [this] { return active; }};

  // Allowed A (2) and B (5) contain the origin; R2 (3) overlaps both, R1 (1) only B,
  // R3 (4) neither; an unsaved allowed fence (id 0) also contains the origin.
  void useOverlappingFences() {
    source->fences = {box(1, ZoneType::restricted, -0.1, 1.4, 0.1, 1.6), box(2, ZoneType::allowed, -1, -2, 1, 1),
                      box(3, ZoneType::restricted, 0.4, -0.1, 0.6, 0.1), box(4, ZoneType::restricted, 4.9, 4.9, 5.1, 5.1),
                      box(5, ZoneType::allowed, -1, -1, 1, 2), box(0, ZoneType::allowed, -3, -3, 3, 3)};
  }
};

TEST_F(GeoFenceSyncServiceTest, UploadsTheRuleSetAndReturnsTheSentIds) {
  useOverlappingFences();
  auto r = runTask(service.loadSavedFencesToDroneWithLoadedIds({0, 0}, 30));
  ASSERT_TRUE(r.ok()) << r.error()->format();
  // R3 (4) meets none of the allowed fences around the origin, so it is neither sent nor returned.
  EXPECT_EQ(*r, (std::set<int64_t>{1, 2, 3, 5}));
  ASSERT_EQ(uploader->uploads.size(), 1u);
  auto expected = kGeoFenceRulesetBuilder.buildForCurrentPosition({0, 0}, source->fences, 30);
  ASSERT_TRUE(expected.ok());
  EXPECT_EQ(uploader->uploads[0], expected->bytes);
  EXPECT_EQ(expected->fences.size(), 5u);  // the unsaved fence is sent, its id 0 is not returned
  ASSERT_EQ(source->positions.size(), 1u);
  EXPECT_EQ(source->positions[0], (LatLng{0, 0}));
}

TEST_F(GeoFenceSyncServiceTest, FailuresComeBackWithNoIdsAndNothingUploaded) {
  active = nullptr;
  auto noDrone = runTask(service.loadSavedFencesToDroneWithLoadedIds({0, 0}, 30));
  ASSERT_FALSE(noDrone.ok());
  EXPECT_EQ(message(noDrone.error()), "No active drone manager");
  // A missing aircraft is found before storage is asked, so no load is recorded.
  EXPECT_TRUE(source->positions.empty());

  active = uploader;
  auto noFences = runTask(service.loadSavedFencesToDroneWithLoadedIds({0, 0}, 30));
  ASSERT_FALSE(noFences.ok());
  EXPECT_EQ(message(noFences.error()), "flight outside the allowed area is not possible");

  source->error = makeInternalError("disk on fire");
  auto dbError = runTask(service.loadSavedFencesToDroneWithLoadedIds({0, 0}, 30));
  ASSERT_FALSE(dbError.ok());
  // Compares the error object itself and not only its text, so wrapping it in a new error would
  // fail here.
  EXPECT_EQ(dbError.error(), source->error);  // passed on unchanged
  EXPECT_TRUE(uploader->uploads.empty());
}

TEST_F(GeoFenceSyncServiceTest, UploadErrorIsPassedOn) {
  useOverlappingFences();
  uploader->result = makeUserError("Timeout", makeTimeoutError("no ack"));
  auto r = runTask(service.loadSavedFencesToDroneWithLoadedIds({0, 0}, 30));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), uploader->result.error());
  // One recorded upload shows that a failed one is not repeated.
  EXPECT_EQ(uploader->uploads.size(), 1u);
}

TEST_F(GeoFenceSyncServiceTest, AircraftReplacedDuringTheLoadGetsNothing) {
  useOverlappingFences();
  auto other = std::make_shared<FakeUploader>();
  // The service must compare the uploader after the load with the one it started with. A mere null
  // check would pass here and send the rules to the newcomer.
  source->onLoad = [this, other] { active = other; };
  auto r = runTask(service.loadSavedFencesToDroneWithLoadedIds({0, 0}, 30));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(message(r.error()), "No active drone manager");
  EXPECT_TRUE(uploader->uploads.empty());
  EXPECT_TRUE(other->uploads.empty());
}

struct SyncGotoCase {
  const char* name;
  std::optional<std::set<int64_t>> loadedIds;
  LatLng target;
  const char* error;  // empty: allowed
};
class GeoFenceSyncGoto : public GeoFenceSyncServiceTest, public ::testing::WithParamInterface<SyncGotoCase> {};
// No id set means all fences are used, while an empty set means nothing was loaded and refuses
// every target. With ids {2, 5}, R2 is ignored and {0.5, 0} is allowed. With {2}, the target {0,
// 1.5} is refused because A ends at longitude 1, although B and the unsaved fence both hold it.
TEST_P(GeoFenceSyncGoto, Validates) {
  useOverlappingFences();
  Status s = runTask(service.validateTargetForGoto({0, 0}, GetParam().loadedIds, GetParam().target));
  expectDecision(s, GetParam().error);
}
INSTANTIATE_TEST_SUITE_P(
    Table, GeoFenceSyncGoto,
    ::testing::Values(
        SyncGotoCase{"no_flight_uses_all", std::nullopt, {0.5, 0}, "GoTo target is inside restricted geofence"},
        SyncGotoCase{"no_flight_allowed_target", std::nullopt, {-0.5, 0.5}, ""},
        SyncGotoCase{"armed_without_fences", std::set<int64_t>{}, {-0.5, 0.5}, "No loaded geofence rules found for GoTo validation"},
        SyncGotoCase{"loaded_ids_gone", std::set<int64_t>{42}, {-0.5, 0.5}, "No loaded geofence rules found for GoTo validation"},
        SyncGotoCase{"restricted_not_loaded", std::set<int64_t>{2, 5}, {0.5, 0}, ""},
        SyncGotoCase{"outside_loaded_allowed", std::set<int64_t>{2}, {0, 1.5}, "GoTo target is outside allowed geofence"},
        SyncGotoCase{"only_restricted_loaded", std::set<int64_t>{3}, {-0.5, 0.5}, "GoTo is outside the loaded allowed geofence"}),
    [](const auto& info) { return std::string(info.param.name); });

// The storage error must come back as it is, not as one of the go-to refusals, which would read as
// a decision about the target.
TEST_F(GeoFenceSyncServiceTest, GotoPassesTheStorageErrorOn) {
  source->error = makeInternalError("locked");
  Status s = runTask(service.validateTargetForGoto({0, 0}, std::nullopt, {0, 0}));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), source->error);
}

}  // namespace
