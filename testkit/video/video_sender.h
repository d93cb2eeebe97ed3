#pragma once
// The aircraft side of the video link, for tests and benchmarks.
//
// VideoFragmenter: splits a frame's bytes (envelopes of VideoData/StreamStats) into
// fragments with their StreamFragment headers and seals each into a video datagram.
// VideoSender: sends those datagrams to the gate (127.0.0.1 unless told) with seeded loss,
// duplication and reordering, reads the gate's acknowledgements and resends what was
// not acknowledged. Event loop only.

#include <QObject>
#include <QUdpSocket>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include "varsk_transport/src/aes_cipher.h"
#include "common/bytes/shared_bytes.h"
#include "kelvane/video_gate/video_types.h"

struct SealedFragment {
  StreamFragment header;
  Bytes datagram;  // node address, stream id, nonce, ciphertext, tag
  Bytes data;      // the fragment's data, for a resend
};

class VideoFragmenter {
 public:
  VideoFragmenter(uint32_t nodeAddress, uint8_t streamId, std::shared_ptr<AesGcmCipher> cipher,
                  size_t maxFragmentData = 1200);

  // Seals one fragment: header (32 bytes) then data.
  Bytes seal(const StreamFragment& header, ByteView data) const;
  // Fragments of the next frame, numbered on from the previous ones.
  std::vector<SealedFragment> fragmentFrame(ByteView frame, int64_t streamTimestamp);
  // The fragment sent again as the aircraft does: under its numbers, stamped when it is
  // sent (the next send time, and the stream time given).
  SealedFragment resend(const SealedFragment& fragment, int64_t streamTimestamp);
  // The video sender restarted: numbering and send times from 0 again.
  void restart() {
    nextFragSeq = 0;
    nextFrameSeq = 0;
    _sendClock = 0;
  }
  // The envelope of one VideoData as a whole frame's bytes.
  static Bytes frameBytes(const VideoData& data);
  // One H.264 frame of a test clip as the aircraft sends it (field of view 70).
  static VideoData h264Frame(const Bytes& accessUnit, bool keyFrame, int64_t timestampUs);

  uint32_t nextFragSeq = 0;
  uint32_t nextFrameSeq = 0;

 private:
  uint32_t _node;
  uint8_t _streamId;
  std::shared_ptr<AesGcmCipher> _cipher;
  size_t _maxData;
  int64_t _sendClock = 0;
};

struct LinkFaults {
  uint32_t seed = 1;
  double loss = 0;       // chance that a datagram is not sent
  double duplicate = 0;  // chance that it is sent twice
  double reorder = 0;    // chance that it swaps places with the next one
  // Chance that, after each datagram, one sent earlier (any, picked at random) is sent
  // again from another host: a capture replayed by someone on the network.
  double replay = 0;
};

class VideoSender : public QObject {
 public:
  VideoSender(VideoFragmenter fragmenter, LinkFaults faults, uint16_t gatePort);

  // Binds the sender's socket (and the replaying host's) to the address (127.0.0.1 by
  // default) on free ports. The sockets are made here, in the calling thread's network
  // namespace.
  bool bind(const QHostAddress& address = QHostAddress::LocalHost);
  // Where the gate listens (127.0.0.1 by default); the port is the constructor's.
  void setGateAddress(const QHostAddress& address) { _gateAddress = address; }
  // Fragments, seals and sends one frame, with the link faults applied.
  void sendFrame(ByteView frame, int64_t streamTimestamp);
  // Sends again (faults applied) every fragment of the recent frames not acknowledged.
  size_t resendUnacknowledged();
  size_t unacknowledged() const { return _unacked.size(); }
  // Gives up on the fragments not acknowledged (an aircraft drops stale ones too).
  void forgetUnacknowledged() { _unacked.clear(); }

  const std::vector<StreamFragmentAck>& acks() const { return _acks; }
  // Datagrams that were not 25 bytes of a fragment acknowledgement.
  size_t malformedAcks() const { return _malformed; }
  // Datagrams sent from the replaying host, and those the gate sent back to it.
  size_t replayed() const { return _replayed; }
  size_t receivedByReplayer() const { return _receivedByReplayer; }
  VideoFragmenter& fragmenter() { return _fragmenter; }

 private:
  void transmit(std::vector<const Bytes*> datagrams);
  void readAcks();

  VideoFragmenter _fragmenter;
  LinkFaults _faults;
  std::mt19937 _rng;
  uint16_t _gatePort;
  QHostAddress _gateAddress{QHostAddress::LocalHost};
  QUdpSocket _socket;
  QUdpSocket _replayer;
  std::map<uint32_t, Bytes> _unacked;  // frag_seq -> datagram
  std::vector<Bytes> _sent;            // every datagram sent, kept for replays only
  size_t _replayed = 0;
  size_t _receivedByReplayer = 0;
  std::vector<StreamFragmentAck> _acks;
  size_t _malformed = 0;
};

// Reads a 25-byte acknowledgement envelope (id 13, size 20).
std::optional<StreamFragmentAck> parseFragmentAck(ByteView datagram);
