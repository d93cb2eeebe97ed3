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
  // stream with a clock, the arrival less the stream time of the fragment that started it.
  // A fragment is fresh when it keeps that clock (within clockTolerance) and fits the
  // stream's numbering (inside the fragment window or at most one window ahead, no other
  // fragment under its number, its frame number in line); only a fresh fragment is stored
  // and acknowledged, and only a fresh one moves the stream's marks: its activity, its
  // newest stream time and its sender (where acks go). The same fragment again (its number
  // held with the same place and data) is a duplicate: counted and acknowledged again to
  // the stream's sender, whatever its times, as the aircraft's resend of it is. Any other
  // fragment is of another stream. The first fragment
  // of all starts a stream at once; after that, another stream replaces the followed one
  // once a second fragment agrees with it (within streamSilence, the same clock, numbered
  // after it), and only
  // when the followed one has fallen silent
  // (streamSilence), or the followed one is younger than streamSilence and the other's
  // clock is the fresher, its stream times lying beyond those of any stream the followed
  // one replaced. A copy is late by the time it was held back, so it keeps no live clock;
  // it never replaces a stream that still delivers; one copy sent again and again never
  // agrees with itself; and the first frame of a new stream counts no lost frames.
  Status handleDatagram(ByteView datagram, const Endpoint& from);

  // Runs the gate on a socket that the caller made and owns (tests and benchmarks use a
  // fake), in place of the UDP socket that start() binds; nullptr detaches it.
  void attachSocket(DatagramSocket* socket);

 private:
  // The registered stream, not held: valid until a listener runs.
  VideoStream* findStream(uint64_t key) const;
  // Gives the decryption buffer the capacity of the largest authentic datagram so far,
  // so that the buffers it passes on to the slots fit any later one of that size.
  void reservePlainBuffer();
  // None when the fragment is fresh (it keeps the followed stream's clock, `offset`, and
  // fits its numbering), else why not.
  static Status fitsFollowedStream(const VideoStream& s, const StreamFragment& header, int64_t offset);
  // Follows a new stream of that clock from now on (the followed one, if any, ended).
  static void startStream(VideoStream& s, int64_t offset, int64_t streamTime, TimePoint arrival);
  // Whether a fragment of another stream may replace the followed one now.
  static bool mayReplace(const VideoStream& s, const StreamFragment& header, int64_t offset, TimePoint arrival);
  // Whether the fragment of another stream starts it: it agrees with the candidate held,
  // and the caller takes both, the candidate first; or it is held as the candidate (the
  // caller keeps its datagram); or it is refused, while a candidate waits for its second.
  enum class Takeover { refused, held, starts };
  static Takeover takesOver(VideoStream& s, const StreamFragment& header, int64_t offset, TimePoint arrival);
  // Stores and acknowledges a fresh fragment, and hands on its frame once complete; the
  // datagram's buffer goes into the fragment's slot (`plain` gets the slot's old one).
  Status takeFresh(VideoStream& s, const StreamFragment& header, const Endpoint& from, TimePoint arrival, Bytes& plain);
  Status placeFragment(VideoStream& s, const StreamFragment& header, const Endpoint& from, TimePoint arrival,
                       Bytes& plain, bool& frameWasComplete, VideoFrame*& frame, Fragment*& slot);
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
  size_t _plainCapacity = 0;  // the largest authentic plaintext so far
  FrameBytes _frameBytes;  // the complete frame's pieces, reused
  Bytes _message;          // a small message gathered from them, reused
  VideoData _videoData;  // the frame being delivered (listeners get it in place), reused
};
