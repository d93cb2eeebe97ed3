#include "kelvane/video_gate/video_gate_service.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <optional>

#include <QHostAddress>

#include "common/logger/logger.h"
#include "varsk_transport/src/udp/qt_datagram_socket.h"

namespace {

constexpr size_t kAckSize = 25;  // the envelope of a StreamFragmentAck: id, size, 20 bytes

// The width a template argument, so that each read folds into one load.
template <int bytes>
uint64_t readLe(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
void writeLe(uint8_t* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The fixed head of every decrypted datagram (little-endian fields in their order), read
// and the acknowledgement written by hand: this runs once per datagram, where the
// generated reader and writer check each field. The tests hold them to the generated
// layout.
std::optional<StreamFragment> readFragmentHeader(ByteView plain) {
  if (plain.size() < kStreamFragmentSize) return std::nullopt;
  const uint8_t* p = plain.data();
  StreamFragment h;
  h.send_timestamp = int64_t(readLe<8>(p));
  h.stream_timestamp = int64_t(readLe<8>(p + 8));
  h.frag_seq = uint32_t(readLe<4>(p + 16));
  h.frame_seq = uint32_t(readLe<4>(p + 20));
  h.offset = uint32_t(readLe<4>(p + 24));
  h.frag_idx = uint16_t(readLe<2>(p + 28));
  h.frags_total = uint16_t(readLe<2>(p + 30));
  return h;
}
std::array<uint8_t, kAckSize> ackEnvelope(const StreamFragmentAck& ack) {
  std::array<uint8_t, kAckSize> e{};
  e[0] = StreamFragmentAck::messageId;
  writeLe(&e[1], kAckSize - 5, 4);
  writeLe(&e[5], uint64_t(ack.orig_send_timestamp), 8);
  writeLe(&e[13], ack.frag_seq, 4);
  writeLe(&e[17], uint32_t(ack.processing_dt), 4);
  writeLe(&e[21], ack.ack_mask, 4);
  return e;
}

// The bound address as its raw bytes, "[0, 0, 0, 0]" for any IPv4 address.
std::string rawAddressText(const std::string& text) {
  const quint32 v4 = QHostAddress(QString::fromStdString(text)).toIPv4Address();
  return "[" + std::to_string((v4 >> 24) & 0xFF) + ", " + std::to_string((v4 >> 16) & 0xFF) + ", " +
         std::to_string((v4 >> 8) & 0xFF) + ", " + std::to_string(v4 & 0xFF) + "]";
}

// The plaintext of the largest fragment that honest traffic sends: the aircraft fits each
// datagram into one Ethernet frame of its radio (1500 bytes less the IPv4 and UDP headers,
// then the gate's head and the tag).
constexpr size_t kHonestPlainSize = 1472 - PacketHeader::sealedOffset - 16;

// The same fragment again (the aircraft's resend, a duplicate or a copy): the same place
// in the same frame with the same data. Its times may differ: a resend is stamped when it
// is sent.
bool sameFragment(const Fragment& held, const StreamFragment& h, ByteView data) {
  const StreamFragment& a = held.header;
  return a.frame_seq == h.frame_seq && a.frag_idx == h.frag_idx && a.frags_total == h.frags_total &&
         a.offset == h.offset && std::equal(data.begin(), data.end(), held.data().begin(), held.data().end());
}

// The fields of a VideoData before its payload, which comes last as a 32-bit length and
// the bytes: their size, when the generated layout is that (checked once, on a sample).
std::optional<size_t> videoDataHeadSize() {
  static const std::optional<size_t> size = []() -> std::optional<size_t> {
    VideoData sample;
    sample.timestamp = 0x0102030405060708;
    sample.payload = Bytes{0xA5, 0x5A, 0xC3};
    Bytes bytes(sample.serializedSize());
    if (!sample.serialize(bytes).ok() || bytes.size() < 7) return std::nullopt;
    const size_t head = bytes.size() - 7;
    const Bytes tail(bytes.end() - 7, bytes.end());
    if (tail != Bytes{3, 0, 0, 0, 0xA5, 0x5A, 0xC3} || head > 64) return std::nullopt;
    return head;
  }();
  return size;
}

}  // namespace

bool VideoGateService::decodeVideoData(const FrameBytes& frame, size_t at, size_t size, VideoData& out) {
  const std::optional<size_t> head = videoDataHeadSize();
  if (!head || size < *head + 4) return false;
  std::array<uint8_t, 68> fields{};
  frame.copyTo(at, std::span<uint8_t>(fields).first(*head + 4));
  const size_t count = size_t(fields[*head]) | size_t(fields[*head + 1]) << 8 | size_t(fields[*head + 2]) << 16 |
                       size_t(fields[*head + 3]) << 24;
  if (count > size - *head - 4) return false;
  // The generated reader on the fields with an empty payload; the payload straight from
  // the fragments into the buffer that `out` already has.
  std::fill_n(fields.begin() + std::ptrdiff_t(*head), 4, uint8_t(0));
  auto decoded = VideoData::deserialize(ByteView(fields).first(*head + 4));
  if (!decoded.ok()) return false;
  Bytes buffer = std::move(out.payload);
  out = std::move(*decoded.message);
  buffer.resize(count);
  frame.copyTo(at + *head + 4, buffer);
  out.payload = std::move(buffer);
  return true;
}

Result<PacketHeader> PacketHeader::deserialize(ByteView d) {
  if (d.size() < size) return makeInternalError("Video datagram too short for its header: " + std::to_string(d.size()));
  PacketHeader h;
  h.nodeAddress = uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
  h.streamId = d[4];
  return h;
}

VideoGateService::VideoGateService(CameraStateNotifier& cameraState, Clock& clock)
    : _cameraState(cameraState), _clock(clock) {}

VideoGateService::~VideoGateService() { stop(); }

Status VideoGateService::start(VideoGateConfig config) {
  stop();
  _config = config;
  logInfo("Starting VideoGate...");
  auto bound = QtDatagramSocket::bind("", config.video_gate_port, false);
  if (!bound.ok()) return bound.error();
  // A key frame arrives as one burst and waits here while the thread draws: room for
  // several, or its fragments are dropped before the gate sees them.
  constexpr int kReceiveBuffer = 2 << 20;
  const int buffer = (*bound)->growReceiveBuffer(kReceiveBuffer);
  _ownedSocket = std::move(*bound);
  _ownedSocket->setWriteEventsEnabled(false);
  const Endpoint local = _ownedSocket->localEndpoint();
  logInfo("Listening on " + rawAddressText(local.address) + ":" + std::to_string(local.port));
  // Linux reports twice what it grants; less means the system's limit (net.core.rmem_max).
  if (buffer < 2 * kReceiveBuffer)
    logInfo("Video receive buffer limited by the system to " + std::to_string(buffer / 1024) + " KiB");
  attachSocket(_ownedSocket.get());
  logInfo("Started");
  return {};
}

void VideoGateService::stop() {
  if (!_socket) return;
  logInfo("Stopping VideoGate...");
  _run.emplace();
  if (_sendQueue) _sendQueue->clear();
  _sendQueue.reset();
  _socket->setEventHandler({});
  if (_ownedSocket) _ownedSocket->close();
  _ownedSocket.reset();
  _socket = nullptr;
}

std::optional<uint16_t> VideoGateService::boundPort() const {
  if (!_socket) return std::nullopt;
  return _socket->localEndpoint().port;
}

void VideoGateService::attachSocket(DatagramSocket* socket) {
  if (_socket && _socket != socket) {
    _sendQueue.reset();
    _socket->setEventHandler({});
  }
  _socket = socket;
  if (!socket) return;
  _sendQueue = std::make_unique<UdpSendQueue>(*socket, _clock);
  socket->setEventHandler([this](DatagramSocket::Event e) { onSocketEvent(e); });
}

void VideoGateService::onSocketEvent(DatagramSocket::Event event) {
  switch (event) {
    case DatagramSocket::Event::read: {
      // A listener of a frame may stop the gate (and so drop the socket) mid-loop. A bounded
      // batch per event: the socket tells again of what is left, after the loop's timers
      // (the heartbeat) have had their turn, however fast datagrams come.
      const Lifetime::Token run = _run->token();
      DatagramSocket* socket = _socket;
      for (size_t n = 0; n < DatagramSocket::kMaxReadsPerEvent && !run.expired() && _socket == socket; ++n) {
        auto datagram = socket->receive();
        if (!datagram) break;
        if (Status s = handleDatagram(datagram->data, datagram->from); !s) logZeError(s.error());
      }
      break;
    }
    case DatagramSocket::Event::write:
      if (_sendQueue) _sendQueue->flush();
      break;
    case DatagramSocket::Event::error:
      logError("VideoGate socket stream error", _socket ? _socket->errorString() : std::string());
      break;
    case DatagramSocket::Event::readClosed:
    case DatagramSocket::Event::closed:
      break;
  }
}

Status VideoGateService::addStream(NodeAddress node, uint8_t streamId, ByteView key) {
  auto cipher = AesGcmCipher::fromKey(key);
  if (!cipher.ok()) return cipher.error() ? cipher.error() : makeInternalError("Failed to create video stream cipher");
  const uint64_t k = PacketHeader{node.value(), streamId}.streamKey();
  if (findStream(k)) return {};
  auto stream = std::make_shared<VideoStream>(node.value(), streamId, std::move(*cipher));
  if (auto opener = FragmentOpener::fromKey(key); opener.ok()) stream->opener = std::move(*opener);
  _streams.emplace_back(k, std::move(stream));
  return {};
}

void VideoGateService::removeStream(NodeAddress node, uint8_t streamId) {
  const uint64_t k = PacketHeader{node.value(), streamId}.streamKey();
  std::erase_if(_streams, [k](const auto& e) { return e.first == k; });
}

BroadcastStream<VideoData>* VideoGateService::getVideoStream(NodeAddress node, uint8_t streamId) {
  auto s = findStream(PacketHeader{node.value(), streamId}.streamKey());
  return s ? &s->videoData : nullptr;
}

std::vector<VideoStreamStats> VideoGateService::getStreamsStats() const {
  std::vector<VideoStreamStats> out;
  const TimePoint now = _clock.now();
  for (const auto& [key, s] : _streams) {
    VideoStreamStats st;
    st.nodeAddress = s->nodeAddress;
    st.streamId = s->streamId;
    st.isActive = s->activityStart && (now - *s->activityStart) <= Micros(4'999'999);
    st.minRoundtrip = s->latestStats.min_roundtrip;
    st.maxRoundtrip = s->latestStats.max_roundtrip;
    st.bitrate = s->latestStats.bitrate;
    st.retransmits = s->latestStats.retransmits;
    st.lostFrames = s->lostFrames;
    st.delayedFrames = 0;
    st.duplicates = s->duplicateFragments;
    out.push_back(st);
  }
  return out;
}

VideoStream* VideoGateService::findStream(uint64_t key) const {
  for (const auto& [k, s] : _streams)
    if (k == key) return s.get();
  return nullptr;
}

Status VideoGateService::handleDatagram(ByteView datagram, const Endpoint& from) {
  // The datagram's arrival stands for every moment of its handling (activity, the waits
  // of held frames); only the ack reads the clock again, for its processing time.
  const TimePoint arrival = _clock.now();
  auto header = PacketHeader::deserialize(datagram);
  if (!header.ok()) return header.error();
  VideoStream* stream = findStream(header->streamKey());
  if (!stream) return {};
  VideoStream& s = *stream;
  if (datagram.size() < PacketHeader::sealedOffset)
    return makeInternalError("Video datagram too short for its nonce: " + std::to_string(datagram.size()));

  const ByteView sealed = datagram.subspan(PacketHeader::sealedOffset);
  const ByteView nonce = datagram.subspan(PacketHeader::nonceOffset, PacketHeader::nonceSize);
  const ByteView aad = datagram.first(PacketHeader::size);
  if (s.opener) {
    sizePlainBuffer(sealed.size() >= 16 ? sealed.size() - 16 : 0);
    if (Status opened = s.opener->openInto(sealed, nonce, aad, _plain); !opened)
      return opened.error() ? opened.error() : makeInternalError("Failed to decrypt video packet");
  } else {
    auto opened = s.cipher->open(sealed, nonce, aad);
    if (!opened.ok()) return opened.error() ? opened.error() : makeInternalError("Failed to decrypt video packet");
    _plain = std::move(*opened);
  }

  const std::optional<StreamFragment> read = readFragmentHeader(_plain);
  if (!read) {
    auto decoded = StreamFragment::deserialize(_plain);  // for its error
    return makeInternalError(decoded.error ? decoded.error->internalMessage() : "Failed to read fragment header");
  }
  const StreamFragment& h = *read;
  // Bounds before anything is recorded: the frame mask holds 4096 fragments.
  if (h.frags_total == 0 || h.frags_total > VideoFrame::maxFragments || h.frag_idx >= h.frags_total) {
    return makeInternalError("Invalid fragment index, ignore: seq=" + std::to_string(h.frag_seq) +
                             " idx=" + std::to_string(h.frag_idx) + " total=" + std::to_string(h.frags_total));
  }

  // The fragment's clock: its arrival less its stream time.
  const int64_t offset = clockOf(arrival, h.stream_timestamp);
  if (const Fragment* held = s.fragments.find(int64_t(h.frag_seq));
      held && sameFragment(*held, h, ByteView(_plain).subspan(kStreamFragmentSize))) {
    ++s.duplicateFragments;
    sendFragmentAck(s, h, arrival);
    return {};
  }
  if (!s.clockOffset) {
    // Nothing followed yet (the gate's start): the first fragment starts the stream.
    startStream(s, offset, h.stream_timestamp, arrival);
    logDebug("Stream started");
    return takeFresh(s, h, offset, from, arrival, _plain);
  }
  Status fresh = keepsClock(s, h, offset);
  if (fresh.ok()) fresh = belongs(s, h, ByteView(_plain).subspan(kStreamFragmentSize), offset);
  if (!fresh.ok()) {
    switch (replaces(s, h, offset, arrival)) {
      case Takeover::refused:
        return fresh;
      case Takeover::held:
        // Kept: once a fragment agrees with it, it is the new stream's first.
        logDebug("Fragment held as the start of a stream: seq=" + std::to_string(h.frag_seq));
        s.candidate->from = from;
        s.candidatePlain.swap(_plain);
        return {};
      case Takeover::starts:
        break;
    }
    logDebug("Stream restarted");
    // Held through both fragments: a listener of the first one's frame may remove it.
    const std::shared_ptr<VideoStream> hold = s.shared_from_this();
    const VideoStream::Candidate first = *std::exchange(s.candidate, std::nullopt);
    (void)takeFresh(s, first.header, first.clockOffset, first.from, first.arrival, s.candidatePlain);
    return takeFresh(s, h, offset, from, arrival, _plain);
  }
  if (s.fragments.validCount() == 0 || int64_t(h.frag_seq) >= s.fragments.next()) followClock(s, h, offset, arrival);
  return takeFresh(s, h, offset, from, arrival, _plain);
}

Status VideoGateService::takeFresh(VideoStream& s, const StreamFragment& h, int64_t offset, const Endpoint& from,
                                   TimePoint arrival, Bytes& plain) {
  bool frameWasComplete = false;
  VideoFrame* frame = nullptr;
  Fragment* slot = nullptr;
  if (Status placed = placeFragment(s, h, offset, from, arrival, plain, frameWasComplete, frame, slot); !placed.ok())
    return placed;

  sendFragmentAck(s, h, arrival);

  frame->receive(*slot);
  if (frame->isComplete() && !frameWasComplete) {
    // Held through the delivery only, the one place where a listener may remove it.
    const std::shared_ptr<VideoStream> hold = s.shared_from_this();
    onCompleteFrame(s, *frame, arrival);
  }
  return {};
}

void VideoGateService::sizePlainBuffer(size_t size) {
  const size_t bound = std::max(size, kHonestPlainSize);
  if (_plain.capacity() >= size && _plain.capacity() <= bound) return;
  Bytes fresh;  // the old contents are not wanted: no copy
  fresh.reserve(bound);
  _plain.swap(fresh);
}

// Stores a fresh fragment. The decrypted datagram is moved into
// the fragment's slot when its frame is placed too, copied when the frame is refused (the
// bytes may be needed again).
Status VideoGateService::placeFragment(VideoStream& s, const StreamFragment& h, int64_t offset, const Endpoint& from,
                                       TimePoint arrival, Bytes& plain, bool& frameWasComplete, VideoFrame*& frame,
                                       Fragment*& slot) {
  const bool newest = s.fragments.validCount() == 0 || int64_t(h.frag_seq) >= s.fragments.next();
  auto fragPut = s.fragments.put(int64_t(h.frag_seq));
  if (!fragPut.value)
    return makeInternalError("Fragment is too much in the past, ignore: seq=" + std::to_string(h.frag_seq));
  s.newestStreamTime = std::max(s.newestStreamTime, h.stream_timestamp);
  s.activityStart = arrival;
  if (newest) {
    if (s.senderAddress != from.address) s.senderAddress = from.address;
    s.senderPort = from.port;
    s.newestClock = offset;
  }
  slot = fragPut.value;
  slot->header = h;

  auto framePut = s.frames.put(int64_t(h.frame_seq));
  if (!framePut.value) {
    slot->setData(plain, kStreamFragmentSize);
    return makeInternalError("Frame is too much in the past, ignore: seq=" + std::to_string(h.frame_seq));
  }
  slot->swapData(plain, kStreamFragmentSize);
  frame = framePut.value;
  if (framePut.isNew) frame->clear();
  frameWasComplete = frame->isComplete();
  return {};
}

void VideoGateService::sendFragmentAck(VideoStream& s, const StreamFragment& h, TimePoint arrival) {
  if (!s.senderAddress || !s.senderPort) {
    logError("Can't send fragment ack, remoteAddr=" +
             (s.senderAddress ? *s.senderAddress : std::string("null")) + ", port=" +
             (s.senderPort ? std::to_string(*s.senderPort) : std::string("null")) +
             ", streamId=" + std::to_string(PacketHeader{s.nodeAddress, s.streamId}.streamKey()));
    return;
  }
  StreamFragmentAck ack = StreamFragmentAck::empty();
  ack.orig_send_timestamp = h.send_timestamp;
  ack.frag_seq = h.frag_seq;
  // Measured: the time from the datagram's arrival to this ack.
  ack.processing_dt = int32_t(std::chrono::duration_cast<Micros>(_clock.now() - arrival).count());
  ack.ack_mask = s.fragments.receivedMaskBefore(int64_t(h.frag_seq), 32);

  const std::array<uint8_t, kAckSize> envelope = ackEnvelope(ack);
  if (!_sendQueue) return;
  // With nothing waiting, the send queue would send at once: so does this, from the
  // stack. Only an ack that the socket cannot take now is copied into the queue.
  if (_sendQueue->size() == 0) {
    int64_t written = -1;
    try {
      written = _socket->send(envelope, *s.senderAddress, *s.senderPort);
    } catch (const std::exception& e) {
      logError(InternalError(std::string("Exception ") + e.what()).format());
      return;
    }
    if (written == int64_t(envelope.size())) return;
    if (written != 0) {
      logError("UDP datagram dropped: socket send failed", _socket->errorString());
      return;
    }
  }
  if (!_sendQueue->enqueue(SharedBytes::copyOf(envelope), *s.senderAddress, *s.senderPort))
    logError("Failed to enqueue fragment ack: send queue full");
}

void VideoGateService::onCompleteFrame(VideoStream& s, VideoFrame& frame, TimePoint now) {
  const int64_t frameSeq = frame.frameSeq();
  if (frameSeq <= s.lastDeliveredFrame) {
    logDebug("Outdated or duplicate frame: seq=" + std::to_string(frameSeq));
    return;
  }
  const int64_t before = s.lastDeliveredFrame;
  handleFrameData(s, frame, false, now);
  if (s.lastDeliveredFrame != before) releaseHeldFrames(s, now);
}

void VideoGateService::releaseHeldFrames(VideoStream& s, TimePoint now) {
  for (;;) {
    VideoFrame* next = s.frames.find(s.lastDeliveredFrame + 1);
    if (!next || !next->isComplete() || !next->heldUntil() || *next->heldUntil() < now) return;
    next->releaseHold();
    const int64_t before = s.lastDeliveredFrame;
    handleFrameData(s, *next, true, now);
    if (s.lastDeliveredFrame == before) return;
  }
}

void VideoGateService::handleFrameData(VideoStream& s, VideoFrame& frame, bool released, TimePoint now) {
  if (!frame.piecesInto(s.fragments, _frameBytes)) {
    logError("Error assembling frame: seq=" + std::to_string(frame.frameSeq()));
    return;
  }
  // The frame's envelopes, back to back (the envelope parser's rules over the fragments'
  // data): stop at the first that is not whole. A video frame's payload is copied once,
  // from the fragments into the VideoData handed on; other messages are small and are
  // gathered first. A listener may start another reassembly only through the event loop,
  // so the fragments stay put meanwhile.
  const size_t total = _frameBytes.size();
  size_t pos = 0;
  while (total - pos >= 5) {
    std::array<uint8_t, 5> envelope{};
    _frameBytes.copyTo(pos, envelope);
    const uint64_t size =
        uint64_t(envelope[1]) | uint64_t(envelope[2]) << 8 | uint64_t(envelope[3]) << 16 | uint64_t(envelope[4]) << 24;
    if (5 + size > total - pos) break;
    const size_t at = pos + 5;
    if (envelope[0] == VideoData::messageId && decodeVideoData(_frameBytes, at, size_t(size), _videoData)) {
      onVideoData(s, frame, released, now);
    } else {
      _message.resize(size_t(size));
      _frameBytes.copyTo(at, _message);
      onMessage(s, frame, envelope[0], _message, released, now);
    }
    pos = at + size_t(size);
  }
}

void VideoGateService::onMessage(VideoStream& s, VideoFrame& frame, uint8_t id, ByteView payload, bool released,
                                 TimePoint now) {
  if (id == VideoData::messageId) {
    auto decoded = VideoData::deserialize(payload);
    if (!decoded.ok()) {
      logError("Error deserializing video data: " +
               (decoded.error ? decoded.error->format() : std::string("no message")));
      return;
    }
    _videoData = std::move(*decoded.message);
    onVideoData(s, frame, released, now);
  } else if (released) {
    return;  // taken when the frame completed
  } else if (id == StreamStats::messageId) {
    auto decoded = StreamStats::deserialize(payload);
    if (!decoded.ok()) {
      logError("Error deserializing stream stats: " +
               (decoded.error ? decoded.error->format() : std::string("no message")));
      return;
    }
    s.latestStats = *decoded.message;
  } else {
    logError("Unexpected message type in data frame: msgId=" + std::to_string(id));
  }
}

void VideoGateService::onVideoData(VideoStream& s, VideoFrame& frame, bool released, TimePoint now) {
  const int64_t frameSeq = frame.frameSeq();
  const int64_t last = s.lastDeliveredFrame;
  const bool deliver = frameSeq == last + 1 || frameSeq > last + 5 || isKeyFrame(_videoData);
  if (!deliver) {
    // Its predecessors may still be on the way: wait for them one frame interval. The
    // pace is exact in unsigned arithmetic for any two stream times in order.
    if (last >= 0 && !released && frameSeq > last + 1 && frame.streamTime() > s.lastDeliveredStreamTime) {
      const uint64_t pace =
          (uint64_t(frame.streamTime()) - uint64_t(s.lastDeliveredStreamTime)) / uint64_t(frameSeq - last);
      const uint64_t wait = std::min<uint64_t>(pace, uint64_t(maxFrameHold.count()));
      if (wait > 0) frame.hold(now + Micros(int64_t(wait)));
    }
    return;
  }
  // The first frame of a stream (last -1) counts none: nothing before it was expected. A
  // key frame delivered again, or one behind the last, counts none either.
  if (last >= 0 && frameSeq > last + 1) {
    const int64_t lost = frameSeq - last - 1;
    s.lostFrames += uint64_t(lost);
    logDebug("Frames LOST: frameSeq=" + std::to_string(frameSeq) + " lost=" + std::to_string(lost));
  }
  s.lastDeliveredFrame = frameSeq;
  s.lastDeliveredStreamTime = frame.streamTime();
  _cameraState.setFromVideoData(_videoData);
  s.videoData.addInPlace(_videoData);
}
