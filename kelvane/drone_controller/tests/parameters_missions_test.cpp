/*
 * Drives parameter reads and changes, uploads, mission start and the device description against a
 * scripted aircraft. A test first sets the harness's responder, then runs one controller call to
 * its end and compares the outcome, often together with the requests the harness recorded. Small
 * helpers build integer records and serve them in pages. Three of the parameterised suites share a
 * case type pairing one answer with the error it must lead to. Answers of a wrong type recur
 * throughout, because the calls differ in which ones they accept.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "testkit/drone/drone_link_harness.h"
#include "testkit/src/log_capture.h"
#include "zelkora/types/manet/ack_gen.h"
#include "zelkora/types/manet/binary_data_ack_gen.h"
#include "zelkora/types/manet/binary_data_gen.h"
#include "zelkora/types/manet/mission_start_ack_gen.h"
#include "zelkora/types/manet/mission_start_gen.h"
#include "zelkora/types/manet/parameter_ack_gen.h"
#include "zelkora/types/manet/parameter_request_gen.h"
#include "zelkora/types/manet/parameter_update_gen.h"
#include "zelkora/types/manet/vehicle_devices_description_request_gen.h"

using namespace drone_test;

namespace {

ParameterValue intRecord(std::string name, int32_t v) {
  Bytes bytes(4);
  std::memcpy(bytes.data(), &v, 4);
  return ParameterValue(std::move(name), ParameterValueType::int32, bytes, bytes, ParameterSpace::config);
}

// Records are laid end to end with no separator or count between them, so a reader has to find the
// end of each from the record itself. An empty list gives an empty page.
Bytes recordsBytes(const std::vector<ParameterValue>& records) {
  Bytes out;
  for (auto& r : records) {
    Bytes b = serializeToBytes(r);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// An aircraft holding `table`, answering pages of it (count records from offs).
DroneLinkHarness::Responder parameterTable(std::vector<ParameterValue> table) {
  // The table is captured by value: the responder is stored in the harness and runs after this
  // function's argument is gone.
  return [table](const MessageInfo& request) -> std::optional<Reply> {
    auto ask = decodeAs<ParameterRequest>(request);
    // Returning nothing leaves the request unanswered, which the controller sees as a timeout.
    if (!ask) return std::nullopt;
    std::vector<ParameterValue> page;
    // Bounded by the table as well as by the count: 25 records asked for 10 from offset 20 give
    // five, and an offset at or past the end gives none.
    for (size_t i = ask->offs; i < table.size() && i < size_t(ask->offs) + ask->count; ++i) page.push_back(table[i]);
    // The total describes the whole table and is narrowed to 16 bits, so a table of more than
    // 65535 records would report a wrapped count.
    return replyWith(ParameterUpdate(ask->offs, uint16_t(table.size()), recordsBytes(page)));
  };
}

std::vector<ParameterValue> numberedTable(int n) {
  std::vector<ParameterValue> t;
  for (int i = 0; i < n; ++i) t.push_back(intRecord("P" + std::to_string(i), i));
  return t;
}

}  // namespace

// ---- reading the parameter table -------------------------------------------------

struct TableCase {
  const char* name;
  std::vector<ParameterValue> table;
  std::vector<uint16_t> offsets;  // of the requests sent
  // Size of the resulting map, which is below the number of records when names are empty or
  // repeated.
  size_t entries;
};

class ParameterTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(ParameterTableTest, ReadsEveryPageUntilTheTotalCount) {
  const TableCase& c = GetParam();
  DroneLinkHarness h;
  h.respond = parameterTable(c.table);
  auto result = h.run(h.controller->getAllParameters());
  ASSERT_TRUE(result.ok()) << errorMessage(result.error());
  EXPECT_EQ(result->size(), c.entries);
  std::vector<uint16_t> offsets;
  for (auto& r : h.requestsOf<ParameterRequest>()) {
    offsets.push_back(r.offs);
    // The count stays 10 on the last page too: with 25 records the request at offset 20 still asks
    // for 10 and receives five.
    EXPECT_EQ(r.count, 10);
  }
  // Comparing the whole list also proves that reading stops in time. With 20 records the second
  // page reaches the total, so there must be no request at offset 20.
  EXPECT_EQ(offsets, c.offsets);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ParameterTableTest,
    ::testing::Values(TableCase{"threePages", numberedTable(25), {0, 10, 20}, 25},
                      TableCase{"exactPages", numberedTable(20), {0, 10}, 20},
                      TableCase{"emptyAndRepeatedNames",
                                [] {
                                  // Twelve records become ten entries, as the nameless one is
                                  // dropped and the twelfth merges into P0. Paging has to advance
                                  // by records received, not by entries stored: the first page
                                  // holds ten records but adds only nine entries, and the next
                                  // offset must still be 10.
                                  auto t = numberedTable(12);
                                  t[3].name = "";
                                  t[11].name = "P0";  // a later record of a name replaces the earlier
                                  return t;
                                }(),
                                {0, 10},
                                10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParameterTest, LaterRecordOfANameReplacesTheEarlier) {
  DroneLinkHarness h;
  auto table = numberedTable(12);
  // Index 11 lies on the second page and the original P0 on the first, so the replacement has to
  // work across pages.
  table[11] = intRecord("P0", 99);
  h.respond = parameterTable(table);
  auto result = h.run(h.controller->getAllParameters());
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->at("P0"), intRecord("P0", 99));
}

TEST(ParameterTest, TotalCountZeroEndsAfterOnePageWithItsRecords) {
  DroneLinkHarness h;
  // A total of zero is already reached after the first page, so no second request follows, yet the
  // two records that came with it are kept.
  h.respond = [](const MessageInfo&) {
    return replyWith(ParameterUpdate(0, 0, recordsBytes({intRecord("A", 1), intRecord("B", 2)})));
  };
  auto result = h.run(h.controller->getAllParameters());
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->size(), 2u);
  EXPECT_EQ(h.requests.size(), 1u);
}

struct BadPageCase {
  const char* name;
  Reply reply;
  std::string error;  // empty: any InternalError
};

class BadParameterPageTest : public ::testing::TestWithParam<BadPageCase> {};

TEST_P(BadParameterPageTest, EndsTheReadWithAnErrorAfterOneRequest) {
  const BadPageCase& c = GetParam();
  DroneLinkHarness h;
  // The same reply would be given to every request, so the single recorded request below shows
  // that the controller gave up at once instead of asking again.
  h.respond = [&](const MessageInfo&) { return c.reply; };
  auto result = h.run(h.controller->getAllParameters());
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(isInternalError(result.error()));
  if (!c.error.empty()) {
    EXPECT_EQ(errorMessage(result.error()), c.error);
  }
  EXPECT_EQ(h.requests.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, BadParameterPageTest,
    ::testing::Values(
        // Short of the total and no record in it: asking again would never end.
        BadPageCase{"emptyPageBeforeTotal", replyWith(ParameterUpdate(0, 5, {})),
                    "Parameter page without records at offset 0 of 5"},
        BadPageCase{"otherAnswer", replyWith(Ack(0, "")), "Unknown response for parameter request command, 46"},
        BadPageCase{"truncatedRecord",
                    [] {
                      Bytes params = serializeToBytes(intRecord("NAME", 1));
                      // The total still promises one record, but its last two bytes are missing.
                      // The read must fail rather than return a map without it.
                      params.resize(params.size() - 2);
                      return replyWith(ParameterUpdate(0, 1, params));
                    }(),
                    ""},
        BadPageCase{"truncatedPage", Reply{18, Bytes{0, 0, 1}}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParameterTest, FailedPageLosesTheWholeRead) {
  DroneLinkHarness h;
  auto table = parameterTable(numberedTable(25));
  h.respond = [&](const MessageInfo& r) -> std::optional<Reply> {
    auto ask = decodeAs<ParameterRequest>(r);
    // The first ten records have arrived by now. The caller still gets just the error, never a
    // partial map, and it is a UserError for the timeout, where the malformed pages above give an
    // InternalError.
    if (ask && ask->offs == 10) return std::nullopt;  // the second page never answers
    return table(r);
  };
  auto result = h.run(h.controller->getAllParameters());
  ASSERT_FALSE(result.ok());
  ASSERT_TRUE(isUserError(result.error()));
  EXPECT_EQ(errorMessage(result.error()), "Timeout");
}

// ---- changing a parameter -------------------------------------------------------

struct AckCase {
  const char* name;
  Reply reply;
  // Exact message expected, or nullopt when the call must succeed.
  std::optional<std::string> error;
};

class SetParameterTest : public ::testing::TestWithParam<AckCase> {};

TEST_P(SetParameterTest, SendsTheOneRecordAndReadsTheParameterAck) {
  const AckCase& c = GetParam();
  DroneLinkHarness h;
  h.respond = [&](const MessageInfo&) { return c.reply; };
  ParameterValue record = intRecord("MPC_XY_VEL", 12);
  Status status = h.run(h.controller->setParameter(record));
  auto sent = h.requestsOf<ParameterUpdate>();
  ASSERT_EQ(sent.size(), 1u);
  // A change is sent as a page of a table with one record: offset 0, total 1, and the bytes of
  // that record alone.
  EXPECT_EQ(sent[0].offs, 0);
  EXPECT_EQ(sent[0].total_count, 1);
  EXPECT_EQ(sent[0].params, serializeToBytes(record));
  if (!c.error) {
    EXPECT_TRUE(status.ok()) << errorMessage(status.error());
  } else {
    EXPECT_EQ(errorMessage(status.error()), *c.error);
  }
}

// A refusal puts the aircraft's code into the message. An Ack is turned down even with code 0,
// since only a ParameterAck confirms a change.
INSTANTIATE_TEST_SUITE_P(Acks, SetParameterTest,
                         ::testing::Values(AckCase{"accepted", replyWith(ParameterAck(0)), std::nullopt},
                                           AckCase{"refused", replyWith(ParameterAck(2)), "Parameter ack error - 2"},
                                           AckCase{"otherAnswer", replyWith(Ack(0, "")),
                                                   "Non ack response for sent command, 46"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- uploads --------------------------------------------------------------------

TEST(UploadTest, HashIsTheSixtyFourBitFnv1a) {
  struct Vector {
    std::string text;
    uint64_t hash;
  };
  for (auto& v : std::vector<Vector>{{"", 0xcbf29ce484222325ull},
                                     {"a", 0xaf63dc4c8601ec8cull},
                                     {"foobar", 0x85944171f73967e8ull}}) {
    Bytes bytes(v.text.begin(), v.text.end());
    // Cast to unsigned because all three constants have their top bit set and would be negative as
    // signed 64-bit numbers.
    EXPECT_EQ(uint64_t(DroneController::fnv1a64(bytes)), v.hash) << v.text;
  }
}

TEST(UploadTest, EmptyMissionIsSentWholeWithTheOffsetBasisAsHash) {
  DroneLinkHarness h;
  h.respond = [](const MessageInfo&) { return replyWith(BinaryDataAck(0)); };
  // With no bytes to mix in, the hash stays at its starting value, the offset basis. Nothing is
  // skipped for an empty mission: one message still goes out, and the caller gets that hash as for
  // any other upload.
  auto result = h.run(h.controller->loadMission({}));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(uint64_t(*result), DroneController::kFnv64OffsetBasis);
  auto sent = h.requestsOf<BinaryData>();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].binary_data_type, BinaryDataType::mission);
  EXPECT_EQ(uint64_t(sent[0].data_hash), DroneController::kFnv64OffsetBasis);
  EXPECT_EQ(sent[0].total_size, 0u);
  EXPECT_EQ(sent[0].offs, 0u);
}

TEST(UploadTest, RuleSetGoesAsOneGeoFenceTransferAlsoThroughTheUploader) {
  DroneLinkHarness h;
  h.respond = [](const MessageInfo&) { return replyWith(BinaryDataAck(0)); };
  Bytes blob(700, 0x5A);
  EXPECT_TRUE(h.run(h.controller->loadGeoFenceRuleset(blob)).ok());
  auto uploader = h.controller->geoFenceUploader();
  // The uploader must produce the same message as the direct call, which is why both are checked
  // in one loop below.
  EXPECT_TRUE(h.run(uploader->loadGeoFenceRuleset(blob)).ok());
  auto sent = h.requestsOf<BinaryData>();
  ASSERT_EQ(sent.size(), 2u);
  for (auto& s : sent) {
    EXPECT_EQ(s.binary_data_type, BinaryDataType::geo_fence);
    // The full 700 bytes are in each message, so a rule set is not split into parts.
    EXPECT_EQ(s.payload, blob);
    EXPECT_EQ(s.total_size, 700u);
    EXPECT_EQ(s.data_hash, DroneController::fnv1a64(blob));
  }
  // The test still holds the uploader when the controller is disposed. A late call through it has
  // to come back with an error instead of waiting for an aircraft.
  h.controller->dispose();
  Status late = h.run(uploader->loadGeoFenceRuleset(blob));
  EXPECT_EQ(errorMessage(late.error()), "Drone controller disposed");
}

// The geo-fence sync asks for the active aircraft's uploader before building a rule set
// and again before sending it, and sends only when both are the same object: a
// controller must hand out one uploader while it lives.
TEST(UploadTest, TheControllerHandsOutOneUploaderSoTheSyncKnowsItIsStillTheSameAircraft) {
  DroneLinkHarness h;
  // Holding the first pointer keeps that object alive, so a newly made uploader could not reuse
  // its address and pass for the same one.
  const std::shared_ptr<GeoFenceRulesetUploader> first = h.controller->geoFenceUploader();
  EXPECT_EQ(h.controller->geoFenceUploader(), first);
  DroneLinkHarness other;
  EXPECT_NE(other.controller->geoFenceUploader(), first);
}

class UploadAnswerTest : public ::testing::TestWithParam<AckCase> {};

TEST_P(UploadAnswerTest, AnswerDecidesTheOutcome) {
  const AckCase& c = GetParam();
  DroneLinkHarness h;
  h.respond = [&](const MessageInfo&) { return c.reply; };
  Bytes mission{1, 2, 3};
  auto result = h.run(h.controller->loadMission(mission));
  if (!c.error) {
    ASSERT_TRUE(result.ok());
    // The hash is that of the bytes handed in; the acknowledgement here is built from a code
    // alone. It is the value startMission takes to name the mission.
    EXPECT_EQ(*result, DroneController::fnv1a64(mission));
  } else {
    EXPECT_EQ(errorMessage(result.error()), *c.error);
  }
}

// Any code but the accepted 0 appears in the message, and an Ack is rejected by type although its
// code is 0.
INSTANTIATE_TEST_SUITE_P(Acks, UploadAnswerTest,
                         ::testing::Values(AckCase{"accepted", replyWith(BinaryDataAck(0)), std::nullopt},
                                           AckCase{"refused", replyWith(BinaryDataAck(3)),
                                                   "Binary data ack error - 3"},
                                           AckCase{"otherAnswer", replyWith(Ack(0, "")),
                                                   "Unexpected binary data response - 46"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- mission start ------------------------------------------------------------

class StartMissionTest : public ::testing::TestWithParam<AckCase> {};

TEST_P(StartMissionTest, OnlyAMissionStartAckStartsAndAnAckIsReadByTheAckRule) {
  const AckCase& c = GetParam();
  DroneLinkHarness h;
  h.respond = [&](const MessageInfo&) { return c.reply; };
  // Hashes are signed 64-bit values and may be negative, so -42 has to reach the aircraft
  // unchanged.
  Status status = h.run(h.controller->startMission(-42));
  auto sent = h.requestsOf<MissionStart>();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], MissionStart(-42, 0, 0, 0));
  if (!c.error) {
    EXPECT_TRUE(status.ok()) << errorMessage(status.error());
  } else {
    EXPECT_EQ(errorMessage(status.error()), *c.error);
  }
}

// A start acknowledgement refuses only through the counter 0xFFFF, so 0 is a valid start here. A
// plain Ack is judged by its code: 0 succeeds, and 1 fails with the aircraft's own text as the
// error. Any other type is an error even when it carries 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, StartMissionTest,
    ::testing::Values(AckCase{"started", replyWith(MissionStartAck(0)), std::nullopt},
                      AckCase{"refusedByCounter", replyWith(MissionStartAck(0xFFFF)), "Mission start ack error"},
                      // A refusing Ack also decodes as a start acknowledgement (with some
                      // counter below 0xFFFF): it must not be taken for a start.
                      AckCase{"refusingAck", replyWith(Ack(1, "Mission not loaded")), "Mission not loaded"},
                      AckCase{"acceptingAck", replyWith(Ack(0, "")), std::nullopt},
                      AckCase{"otherAnswer", replyWith(BinaryDataAck(0)), "Non ack response for sent command, 35"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- device description ---------------------------------------------------------

TEST(DeviceDescriptionTest, AnswerIsTheDescriptionAndAnyOtherIsAnError) {
  // Set up before the request is made, so that the line logged on sending it is captured.
  LogCapture log;
  DroneLinkHarness h;
  VehicleDevicesDescription description;
  VehicleSensorDescription sensor;
  sensor.name = "imu0";
  // One named sensor gives the comparison below something to lose if encoding or decoding dropped
  // a field.
  description.sensors.push_back(sensor);
  h.respond = [&](const MessageInfo&) { return replyWith(description); };
  auto result = h.run(h.controller->requestDevicesDescription());
  ASSERT_TRUE(result.ok()) << errorMessage(result.error());
  EXPECT_EQ(*result, description);
  EXPECT_EQ(h.requestsOf<VehicleDevicesDescriptionRequest>().size(), 1u);
  EXPECT_TRUE(log.contains("[INFO] [app] Requesting devices description"));

  // Replaces the responder on the same link, so the second request also runs after a successful
  // one. An Ack with code 0 is no success here, because it brings no description to return.
  h.respond = [](const MessageInfo&) { return replyWith(Ack(0, "")); };
  auto other = h.run(h.controller->requestDevicesDescription());
  EXPECT_EQ(errorMessage(other.error()), "Unknown response for device description request command, 46");
}
