/*
 * Plays the sending end of a video link: cuts frames into numbered fragments, seals each into a
 * datagram and sends them over UDP with random faults drawn from a seed. Sent datagrams wait in a
 * map by fragment number until an acknowledgement names them, and can be sent again from there.
 * Sending happens in the caller's turn, while acknowledgements are read when the event loop
 * reports the socket readable, so the loop must run for the map to shrink.
 */
#include "testkit/video/video_sender.h"

#include <openssl/rand.h>

#include "common/message/message_info.h"
#include "quelmo/src/buffer.h"

VideoFragmenter::VideoFragmenter(uint32_t nodeAddress, uint8_t streamId, std::shared_ptr<AesGcmCipher> cipher,
                                 size_t maxFragmentData)
    : _node(nodeAddress), _streamId(streamId), _cipher(std::move(cipher)), _maxData(maxFragmentData) {}

// The datagram starts with 17 readable bytes: the node address, lowest byte first (4), the stream
// id (1) and the nonce (12). The sealed header and data follow; if sealing fails, the 17 bytes are
// returned alone.
Bytes VideoFragmenter::seal(const StreamFragment& header, ByteView data) const {
  Bytes plain(kStreamFragmentSize + data.size());
  (void)header.serialize(plain);
  std::copy(data.begin(), data.end(), plain.begin() + kStreamFragmentSize);
  Bytes out(17);
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(_node >> (8 * i));
  out[4] = _streamId;
  // GCM must not use a nonce twice under one key, so each call draws a new one, also for a
  // fragment sealed again under its old numbers.
  RAND_bytes(out.data() + 5, 12);
  auto sealed = _cipher->seal(plain, ByteView(out).subspan(5, 12), ByteView(out).first(5));
  if (sealed.ok()) out.insert(out.end(), sealed->begin(), sealed->end());
  return out;
}

std::vector<SealedFragment> VideoFragmenter::fragmentFrame(ByteView frame, int64_t streamTimestamp) {
  // Rounded up, and at least 1, so that an empty frame still gives one fragment without data. With
  // 1200 bytes a fragment, a frame of 2500 gives 3, at offsets 0, 1200 and 2400 with 1200, 1200
  // and 100 bytes. _maxData must not be 0, and the count must fit the header's 16 bits.
  const size_t count = std::max<size_t>(1, (frame.size() + _maxData - 1) / _maxData);
  std::vector<SealedFragment> out;
  out.reserve(count);
  const uint32_t frameSeq = nextFrameSeq++;
  for (size_t i = 0; i < count; ++i) {
    StreamFragment h;
    // A counter and not a clock: it goes up by one for each fragment made or resent.
    h.send_timestamp = ++_sendClock;
    h.stream_timestamp = streamTimestamp;
    h.frag_seq = nextFragSeq++;
    h.frame_seq = frameSeq;
    h.offset = uint32_t(i * _maxData);
    h.frag_idx = uint16_t(i);
    h.frags_total = uint16_t(count);
    const size_t begin = std::min(frame.size(), i * _maxData);
    const size_t len = std::min(_maxData, frame.size() - begin);
    const ByteView data = frame.subspan(begin, len);
    out.push_back({h, seal(h, data), Bytes(data.begin(), data.end())});
  }
  return out;
}

SealedFragment VideoFragmenter::resend(const SealedFragment& fragment, int64_t streamTimestamp) {
  StreamFragment h = fragment.header;
  // The stamps are inside the sealed bytes, so the fragment has to be sealed again from its kept
  // data.
  h.send_timestamp = ++_sendClock;
  h.stream_timestamp = streamTimestamp;
  return {h, seal(h, fragment.data), fragment.data};
}

Bytes VideoFragmenter::frameBytes(const VideoData& data) {
  Bytes payload(data.serializedSize());
  (void)data.serialize(payload);
  return makeEnvelope(VideoData::messageId, payload);
}

std::optional<StreamFragmentAck> parseFragmentAck(ByteView d) {
  // 25 bytes are the id (1), the size field (4) and a body of 20: 8 for the send time and 4 each
  // for the number, the delay and the mask. The length is tested first, so an empty datagram is
  // not indexed.
  if (d.size() != 25 || d[0] != StreamFragmentAck::messageId) return std::nullopt;
  BufferReader r(d.subspan(1));
  auto size = r.readUint32();
  auto ts = r.readInt64();
  auto seq = r.readUint32();
  auto dt = r.readInt32();
  auto mask = r.readUint32();
  if (!size || *size != 20 || !ts || !seq || !dt || !mask) return std::nullopt;
  StreamFragmentAck a;
  a.orig_send_timestamp = *ts;
  a.frag_seq = *seq;
  a.processing_dt = *dt;
  a.ack_mask = *mask;
  return a;
}

VideoSender::VideoSender(VideoFragmenter fragmenter, LinkFaults faults, uint16_t gatePort)
    : _fragmenter(std::move(fragmenter)), _faults(faults), _rng(faults.seed), _gatePort(gatePort) {
  connect(&_socket, &QUdpSocket::readyRead, this, [this] { readAcks(); });
  connect(&_replayer, &QUdpSocket::readyRead, this, [this] {
    // Read until nothing is pending, as Qt does not signal again for datagrams left unread. One
    // byte is enough: the rest of a datagram is dropped with the read, and just the count matters.
    while (_replayer.hasPendingDatagrams()) {
      char byte;
      if (_replayer.readDatagram(&byte, 1) < 0) break;
      ++_receivedByReplayer;
    }
  });
}

bool VideoSender::bind(const QHostAddress& address) {
  return _socket.bind(address, 0) && (_faults.replay <= 0 || _replayer.bind(address, 0));
}

void VideoSender::sendFrame(ByteView frame, int64_t streamTimestamp) {
  auto fragments = _fragmenter.fragmentFrame(frame, streamTimestamp);
  std::vector<const Bytes*> order;
  for (auto& f : fragments) {
    // References to a std::map's values stay valid as later fragments are inserted, so the
    // pointers gathered here hold until transmit() is done. After the fragmenter's restart() a
    // number can come again; the new datagram then replaces the old.
    auto& stored = _unacked[f.header.frag_seq] = std::move(f.datagram);
    order.push_back(&stored);
  }
  transmit(order);
}

// Sends the stored datagrams byte for byte, with their first stamps and nonce, in order of
// fragment number. They stay stored until acknowledged or forgotten; the number returned is taken
// before loss.
size_t VideoSender::resendUnacknowledged() {
  std::vector<const Bytes*> order;
  for (auto& [seq, d] : _unacked) order.push_back(&d);
  transmit(order);
  return order.size();
}

void VideoSender::transmit(std::vector<const Bytes*> datagrams) {
  std::uniform_real_distribution<double> u(0, 1);
  // One pass of neighbour swaps, so a datagram can move back several places: A B C with both swaps
  // drawn becomes B A C, then B C A.
  for (size_t i = 0; i + 1 < datagrams.size(); ++i)
    if (u(_rng) < _faults.reorder) std::swap(datagrams[i], datagrams[i + 1]);
  for (const Bytes* d : datagrams) {
    if (u(_rng) < _faults.loss) continue;
    const int copies = u(_rng) < _faults.duplicate ? 2 : 1;
    for (int c = 0; c < copies; ++c)
      _socket.writeDatagram(reinterpret_cast<const char*>(d->data()), qint64(d->size()), _gateAddress, _gatePort);
    // Leaves before the datagram is copied, so that _sent does not grow when nothing will be
    // replayed.
    if (_faults.replay <= 0) continue;
    _sent.push_back(*d);
    if (u(_rng) < _faults.replay) {
      // The pick can also be the datagram sent just now. Lost ones were skipped above and are not
      // in _sent.
      const Bytes& old = _sent[std::uniform_int_distribution<size_t>(0, _sent.size() - 1)(_rng)];
      _replayer.writeDatagram(reinterpret_cast<const char*>(old.data()), qint64(old.size()), _gateAddress, _gatePort);
      ++_replayed;
    }
  }
}

void VideoSender::readAcks() {
  while (_socket.hasPendingDatagrams()) {
    Bytes buf(size_t(std::max<qint64>(0, _socket.pendingDatagramSize())));
    const qint64 n = _socket.readDatagram(reinterpret_cast<char*>(buf.data()), qint64(buf.size()));
    if (n < 0) break;
    auto ack = parseFragmentAck(ByteView(buf.data(), size_t(n)));
    if (!ack) {
      ++_malformed;
      continue;
    }
    _acks.push_back(*ack);
    // Just the fragment named by frag_seq is dropped. A repeated acknowledgement erases nothing
    // here but is still recorded in _acks.
    _unacked.erase(ack->frag_seq);
  }
}

VideoData VideoFragmenter::h264Frame(const Bytes& accessUnit, bool keyFrame, int64_t timestampUs) {
  VideoData d;
  d.timestamp = timestampUs;
  d.video_format = VideoFormat::h264;
  if (keyFrame) d.flags.set(VideoFlags::video_flags_keyframe);
  d.fov = 70;
  d.payload = accessUnit;
  return d;
}
