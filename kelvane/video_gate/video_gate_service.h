#pragma once
// VideoGateService: receives the aircraft's video on its own UDP socket (all IPv4
// interfaces, `video_gate_port`), opens each fragment with the stream's key, acknowledges
// it at once (unencrypted, through a one-slot send queue), reassembles frames and emits
// their VideoData on the stream's broadcast stream, after setting the camera view state.
// Event loop only. Streams are registered by the owner and survive restarts of the socket.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/async/lifetime.h"
#include "varsk_transport/src/aes_cipher.h"
#include "kelvane/video_gate/camera_state.h"
#include "varsk_transport/records/entities.h"
#include "varsk_transport/src/udp/datagram_socket.h"
#include "varsk_transport/src/udp/udp_send_queue.h"
#include "kelvane/video_gate/packet.h"
#include "kelvane/video_gate/stream.h"
#include "kelvane/video_gate/video_gate_config.h"
#include "kelvane/video_gate/video_stream_stats.h"

class VideoGateService {
 public:
  // How far a fragment's clock (its arrival less its stream time) may lie from the
  // followed stream's and still keep it.
  static constexpr Micros clockTolerance{5'000'000};
  // How far the followed stream's clock moves towards each fragment that moves the stream
  // on: the aircraft's clock may drift against the station's.
  static constexpr Micros clockFollow{1'000};
  // A stream with no fresh fragment for this long has fallen silent; one younger than
  // this has not yet shown that its clock is the aircraft's.
  static constexpr Micros streamSilence{1'000'000};
  // How far two readings of one live clock may lie apart: a datagram overtaken on the way
  // (at slow frame rates by a frame a second) or the radio's jitter. A fragment that fills a
  // place behind the newest keeps the newest fragment's clock within this, and another
  // stream's clock is the fresher only by more than this.
  static constexpr Micros clockJitter{1'000'000};
  // A fragment of another stream waits this long for one that agrees with it before a
  // fragment that does not agree takes its place.
  static constexpr Micros candidateWait{100'000};
  // A complete frame that the delivery rule refuses only because a frame before it has
  // not come yet (a reordered datagram) waits for it one frame interval (as the stream
  // times tell, at most this long), then is dropped as the rule says. Frames stay in
  // order; a frame that comes after the wait finds its successor gone.
  static constexpr Micros maxFrameHold{100'000};

  explicit VideoGateService(CameraStateNotifier& cameraState, Clock& clock);
  ~VideoGateService();
  VideoGateService(const VideoGateService&) = delete;
  VideoGateService& operator=(const VideoGateService&) = delete;

  // Binds (after stopping a running socket, so a repeated start leaks nothing); a failed
  // bind is the returned InternalError.
  Status start(VideoGateConfig config);
  void stop();
  bool isRunning() const { return bool(_socket); }
  const VideoGateConfig& config() const { return _config; }
  // The bound port while running (useful with port 0).
  std::optional<uint16_t> boundPort() const;

  // Keeps an already registered stream (and its cipher) as it is.
  Status addStream(NodeAddress node, uint8_t streamId, ByteView key);
  void removeStream(NodeAddress node, uint8_t streamId);
  // None when the stream is not registered. Valid until the stream is removed.
  BroadcastStream<VideoData>* getVideoStream(NodeAddress node, uint8_t streamId);
  std::vector<VideoStreamStats> getStreamsStats() const;
  // Handles one received datagram (the socket's read event calls it for each). The
  // returned error is what the read loop logs; the datagram is then dropped.
  //
  // Freshness (docs/link-freshness.md). Any datagram captured on the way is authentic,
  // so opening proves nothing about when it was sent or from where. The gate follows one
  // stream with a clock, the arrival less the stream time; a fragment is fresh when it
  // keeps that clock (keepsClock) and belongs in the stream where it lands (belongs). Only
  // a fresh fragment is stored and acknowledged and moves the stream's marks; the same
  // fragment again is a duplicate, acknowledged again whatever its times; any other is of
  // another stream, which replaces the followed one only as `replaces` says.
  Status handleDatagram(ByteView datagram, const Endpoint& from);

  // Runs the gate on a socket that the caller made and owns (tests and benchmarks use a
  // fake), in place of the UDP socket that start() binds; nullptr detaches it.
  void attachSocket(DatagramSocket* socket);

 private:
  // The registered stream, not held: valid until a listener runs.
  VideoStream* findStream(uint64_t key) const;
  // Gives the decryption buffer room for a plaintext of `size` bytes, and never more than
  // that or an honest fragment's largest, whichever is larger: the buffer passes on into a
  // fragment's slot, so an oversized fragment costs its own bytes only, for as long as its
  // slot keeps it.
  void sizePlainBuffer(size_t size);

  // The freshness rules, each as the note words it (docs/link-freshness.md, "The video").
  //
  // The stream's clock: a fragment's clock is its arrival less its stream time, held at
  // the ends of the range (an absurd stream time gives an absurd clock, never a wrapped one).
  static int64_t clockOf(TimePoint arrival, int64_t streamTime);
  // None when the fragment's clock (`offset`) lies within clockTolerance of the followed
  // stream's, else why not.
  static Status keepsClock(const VideoStream& s, const StreamFragment& header, int64_t offset);
  // ... and the clock after a fragment that moves the stream on: it follows the aircraft's
  // slow drift by clockFollow, or takes the fragment's at once when that outruns it.
  static void followClock(VideoStream& s, const StreamFragment& header, int64_t offset, TimePoint arrival);
  // Whether the fragment's clock outruns the followed stream's: fresher than it by more than
  // clockJitter while the followed stream may be a copy (younger than streamSilence, or the
  // fragment keeps the clock of the stream that the followed one replaced), its stream time
  // beyond those of the replaced stream. The older clock then loses at once.
  static bool outruns(const VideoStream& s, const StreamFragment& header, int64_t offset, TimePoint arrival);
  // Belonging: none when the fragment is not of the stream the followed one replaced (that
  // stream's clock within clockJitter and no later stream time, while the followed clock is
  // another), fits the stream's numbering (inside the fragment
  // window or at most one window ahead, no other fragment under its number, its frame
  // number in line) and, where it fills a place behind the newest, belongs there: its
  // clock the newest fragment's within clockJitter, its frame's place and size those of the
  // frame held under its number, its frame number and index, and its data, joining the
  // fragments held beside it. Else why not.
  static Status belongs(const VideoStream& s, const StreamFragment& header, ByteView data, int64_t offset);
  // Replacement, for a fragment of another stream: it is refused unless the followed stream
  // has fallen silent (streamSilence) or the fragment outruns its clock; then it starts the
  // other stream when it agrees with the candidate held (the caller takes both, the
  // candidate first), or it is held as the candidate (the caller keeps its datagram), or it
  // is refused, while a candidate waits for its second (candidateWait).
  enum class Takeover { refused, held, starts };
  static Takeover replaces(VideoStream& s, const StreamFragment& header, int64_t offset, TimePoint arrival);
  // Follows a new stream of that clock from now on (the followed one, if any, ended).
  static void startStream(VideoStream& s, int64_t offset, int64_t streamTime, TimePoint arrival);
  // Stores and acknowledges a fresh fragment, and hands on its frame once complete; the
  // datagram's buffer goes into the fragment's slot (`plain` gets the slot's old one).
  Status takeFresh(VideoStream& s, const StreamFragment& header, int64_t offset, const Endpoint& from,
                   TimePoint arrival, Bytes& plain);
  Status placeFragment(VideoStream& s, const StreamFragment& header, int64_t offset, const Endpoint& from,
                       TimePoint arrival, Bytes& plain, bool& frameWasComplete, VideoFrame*& frame, Fragment*& slot);
  void sendFragmentAck(VideoStream& s, const StreamFragment& header, TimePoint arrival);
  // `now` is the arrival of the datagram that completed the frame, for the waits of held
  // frames.
  void onCompleteFrame(VideoStream& s, VideoFrame& frame, TimePoint now);
  // Assembles the frame and walks its envelopes; a held frame let go (`released`) passes
  // only its VideoData, its stats having been taken when it completed.
  void handleFrameData(VideoStream& s, VideoFrame& frame, bool released, TimePoint now);
  void onMessage(VideoStream& s, VideoFrame& frame, uint8_t id, ByteView payload, bool released, TimePoint now);
  // The delivery rule for the frame's VideoData, decoded into _videoData.
  void onVideoData(VideoStream& s, VideoFrame& frame, bool released, TimePoint now);
  // The VideoData at bytes at to at + size of the frame, into `out`, whose payload
  // storage is reused; false where that fails (VideoData::deserialize then tells why).
  static bool decodeVideoData(const FrameBytes& frame, size_t at, size_t size, VideoData& out);
  // Delivers the held frames that follow the last delivered one, in order, while their
  // wait lasts.
  void releaseHeldFrames(VideoStream& s, TimePoint now);

  CameraStateNotifier& _cameraState;
  Clock& _clock;
  VideoGateConfig _config;
  std::vector<std::pair<uint64_t, std::shared_ptr<VideoStream>>> _streams;  // registration order
  void onSocketEvent(DatagramSocket::Event event);

  std::unique_ptr<DatagramSocket> _ownedSocket;
  DatagramSocket* _socket = nullptr;
  std::unique_ptr<UdpSendQueue> _sendQueue;
  // One per run of the socket, ended on stop: a handler running when the socket goes
  // checks it.
  std::optional<Lifetime> _run{std::in_place};
  Bytes _plain;  // decryption buffer; swapped with the slot's old buffer, so reused
  FrameBytes _frameBytes;  // the complete frame's pieces, reused
  Bytes _message;          // a small message gathered from them, reused
  VideoData _videoData;  // the frame being delivered (listeners get it in place), reused
};
