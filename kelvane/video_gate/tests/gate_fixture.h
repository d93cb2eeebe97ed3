#pragma once
// The video gate on a fake socket and a fake clock, fed by the test peer's fragmenter.
// Shared by the gate's test files (one fixture type for the GateTest suite).

#include <gtest/gtest.h>

#include "testkit/src/fake_clock.h"
#include "testkit/transport/fake_datagram_socket.h"
#include "kelvane/video_gate/video_gate_service.h"
#include "testkit/video/video_sender.h"

namespace gate_testing {

inline constexpr uint32_t kNode = 0x0A0B0C0D;
inline const Bytes kKey(16, 0x42);

inline VideoData videoData(int64_t ts, bool key = false) {
  VideoData d;
  d.timestamp = ts;
  d.video_format = VideoFormat::h264;
  if (key) d.flags.set(VideoFlags::video_flags_keyframe);
  d.fov = 60;
  d.deg_per_pixel = 0.05;
  d.zoom = 2;
  d.payload = Bytes{0, 0, 0, 1, 0x65};
  return d;
}

class GateTest : public ::testing::Test {
 protected:
  GateTest() : gate(camera, clock), fragmenter(kNode, 0, *AesGcmCipher::fromKey(kKey), 1200) {
    EXPECT_TRUE(gate.addStream(NodeAddress(kNode), 0, kKey).ok());
    gate.attachSocket(&socket);
    sub = gate.getVideoStream(NodeAddress(kNode), 0)->listen([this](const VideoData& d) { delivered.push_back(d.timestamp); });
  }
  ~GateTest() override { gate.attachSocket(nullptr); }

  // Where the aircraft sends from.
  static inline const Endpoint aircraft{"127.0.0.1", 5555};

  Status feed(const Bytes& datagram, const Endpoint& from = aircraft) { return gate.handleDatagram(datagram, from); }
  // One whole frame numbered `frameSeq`, all its fragments fed in order.
  void feedFrame(uint32_t frameSeq, const VideoData& d, int64_t streamTs = 0) {
    fragmenter.nextFrameSeq = frameSeq;
    for (auto& f : fragmenter.fragmentFrame(VideoFragmenter::frameBytes(d), streamTs)) ASSERT_TRUE(feed(f.datagram).ok());
  }
  StreamFragment header(uint32_t fragSeq, uint32_t frameSeq, uint16_t idx, uint16_t total, int64_t streamTs = 0) {
    StreamFragment h;
    h.send_timestamp = 1000 + fragSeq;
    h.stream_timestamp = streamTs;
    h.frag_seq = fragSeq;
    h.frame_seq = frameSeq;
    h.frag_idx = idx;
    h.frags_total = total;
    return h;
  }
  VideoStreamStats stats() { return gate.getStreamsStats().at(0); }

  FakeClock clock;
  CameraStateNotifier camera;
  VideoGateService gate;
  FakeDatagramSocket socket;
  VideoFragmenter fragmenter;
  std::vector<int64_t> delivered;
  Subscription sub;
};

}  // namespace gate_testing
