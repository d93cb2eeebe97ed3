#pragma once
// The reliability layer of one link. It numbers outgoing messages, drops duplicate and
// stale data messages, counts losses, carries requests and responses with resends and
// time-outs, and keeps the link's PeerStats. It knows nothing of sockets or encryption:
// it takes the plain payload of each received packet and emits, on outgoingBytes, the
// bytes of each guarantor message to send. Time comes in from the caller; update() is
// called every 100 ms.
//
// Wire form of one guarantor message: sequence number (u32 LE), class (u8), then one
// message envelope. A packet payload may hold several back to back.
//
// Replays and restarts: a data number at or below the last accepted one that is neither
// retained nor inside the retained window (the 12 s of numbers kept) is what an earlier
// capture replayed looks like, and also what a peer that restarted its numbering sends.
// It is dropped as a duplicate until a restart is shown by what a replay cannot give: the
// restart probe (setRestartProbe), a request sent once such numbers have kept coming for
// kRestartQuiet with no number above the last on any message id, is answered. Only then
// are all data records discarded (`resets`), and the peer's new numbering is followed.
// A peer that still numbers on (a number above the last arrives) refutes the suspicion;
// an unanswered probe ends it. Without a probe a restart is never believed.
//
// Re-entrancy: listeners of the streams and waiters of the futures may call back into
// the guarantor (send another request, dispose it, even destroy its owner). Futures are
// therefore completed or failed only after the guarantor's own bookkeeping is done, and
// every loop that emits checks after each emission that the guarantor is still alive
// and not disposed. A disposed guarantor refuses every call: requests fail at once with
// "Guarantor terminated", everything else is ignored.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/async/completer.h"
#include "common/async/stream.h"
#include "varsk_transport/records/entities.h"
#include "common/message/message_info.h"
#include "quelmo/src/interfaces.h"
#include "common/time/monotonic_clock.h"

enum class MessageClass : uint8_t {
  data = 0,
  request = 1,
  response = 2,
};
std::optional<MessageClass> messageClassFromValue(int value);
// "MessageClass.data", "MessageClass.request", "MessageClass.response"
std::string toString(MessageClass c);

// A request received from the node: its message and the completer that takes the
// response (complete) or gives up on it (fail). The completer is a handle on shared
// state, so a listener may settle it from the const event it was given.
struct IncomingRequest {
  MessageInfo messageInfo;
  mutable Completer<QuelmoProtocolMessage> completer;
};

class Guarantor {
 public:
  struct Header {
    MessageClass messageClass = MessageClass::data;
    uint32_t sequence = 0;

    static constexpr size_t kSize = 5;
    // Header followed by the message's envelope.
    static SharedBytes pack(MessageClass c, uint32_t sequence, const QuelmoProtocolMessage& message);
  };
  struct HeaderWithMessageInfo {
    Header header;
    MessageInfo messageInfo;
  };
  struct Unpacked {
    std::optional<HeaderWithMessageInfo> message;
    size_t consumed = 0;
  };
  // One guarantor message at the start of the bytes, or none (consumed 0).
  static Unpacked unpack(const SharedBytes& bytes);
  // The same for the message that starts offset bytes into the bytes.
  static Unpacked unpackAt(const SharedBytes& bytes, size_t offset);

  // Resend schedule and expiries.
  static constexpr Micros kResendInterval{500'000};
  static constexpr int kMaxResends = 5;
  static constexpr int kMaxResendsPerUpdate = 5;
  static constexpr Micros kFinishedKeep{12'000'000};
  static constexpr Micros kIncomingKeep{8'000'000};
  static constexpr Micros kHandledKeep{12'000'000};
  static constexpr Micros kRetainedKeep{12'000'000};
  // How long numbers below the window must come alone before the restart probe goes out.
  static constexpr Micros kRestartQuiet{2'000'000};

  Guarantor();
  ~Guarantor();
  Guarantor(const Guarantor&) = delete;
  Guarantor& operator=(const Guarantor&) = delete;

  // Numbers the message per message id and emits it. Fire and forget.
  void prepareOutgoingData(const QuelmoProtocolMessage& message);
  // Emits a numbered request; the completer completes with the response, or fails with
  // TimeoutError "Request timeout" or InternalError "Guarantor terminated".
  Completer<MessageInfo> prepareOutgoingRequest(const QuelmoProtocolMessage& message, TimePoint now);
  // Dispatches every guarantor message of a plain packet payload. The caller's payload
  // must stay as it is until this returns (the messages are read from it in place).
  void processIncomingMessage(const SharedBytes& payload, TimePoint now);
  // Whether processing the payload now would take in anything not already had: a data
  // message numbered above the last of its id (or of an id not heard yet), a request not
  // yet handled, or the response to a pending request. A replayed packet carries nothing
  // new. Changes nothing.
  bool carriesNews(const SharedBytes& payload) const;
  // Whether the payload repeats a request that is still held (its entry has not expired):
  // the peer asks again for an answer it has not had. Changes nothing.
  bool repeatsHeldRequest(const SharedBytes& payload) const;
  // The request sent to confirm a suspected peer restart; any answer confirms it.
  void setRestartProbe(QuelmoProtocolMessage probe) { _restartProbe = std::move(probe); }
  // Whether numbers below the window are being held as a possible restart.
  bool restartSuspected() const { return _suspectedSince.has_value(); }
  // Whether the payload holds a data message numbered below the retained window of its
  // id: what a restarted peer sends, and what a replay does. Changes nothing.
  bool belowWindow(const SharedBytes& payload) const;
  // Whether the bytes are the restart probe now out (first send or resend). Its number
  // is fresh in this run, so no response captured earlier can answer it.
  bool isRestartProbe(const SharedBytes& bytes) const;
  // Resends, time-outs and expiries.
  void update(TimePoint now);

  BroadcastStream<MessageInfo>& dataStream() { return _dataStream; }
  BroadcastStream<IncomingRequest>& requestStream() { return _requestStream; }
  BroadcastStream<SharedBytes>& outgoingBytes() { return _outgoingBytes; }
  // The count of restarts so far (`PeerStats::resets`), each time the link believes one:
  // the peer has started its numbering over.
  BroadcastStream<int64_t>& peerRestarts() { return _peerRestarts; }

  PeerStats peerStats() const { return _stats.copy(); }

  void dispose();
  bool disposed() const { return _disposed; }

  // Sizes of the bookkeeping, for tests of the expiries.
  size_t pendingRequestCount() const { return _pending.size(); }
  size_t finishedRequestCount() const { return _finished.size(); }
  size_t incomingRequestCount() const { return _incoming.size(); }
  size_t handledRequestCount() const { return _handled.size(); }

 private:
  struct OutgoingRequest {
    TimePoint lastSend;
    SharedBytes bytes;
    Completer<MessageInfo> completer;
    int resends = 0;
  };
  struct IncomingEntry {
    TimePoint arrival;
    Completer<QuelmoProtocolMessage> completer;
    std::optional<SharedBytes> response;
    uint64_t serial = 0;
  };
  struct DataRecord {
    // Accepted sequence numbers with their arrival, oldest first; ascending.
    std::deque<std::pair<uint32_t, TimePoint>> retained;
    uint32_t last = 0;
  };
  struct Pending;  // completions collected during one call, run at its end

  // False once dispose() ran or the guarantor is gone.
  bool live(const std::shared_ptr<bool>& life) const { return *life && !_disposed; }
  void emitOutgoing(const SharedBytes& bytes);
  void handleData(uint32_t seq, const MessageInfo& info, TimePoint now);
  void accept(DataRecord& rec, uint32_t seq, const MessageInfo& info, TimePoint now);
  void suspectRestart(TimePoint now);
  void handleRequest(uint32_t seq, const MessageInfo& info, TimePoint now);
  void handleResponse(uint32_t seq, const MessageInfo& info, TimePoint now, Pending& out);
  void onIncomingRequestDone(uint32_t number, uint64_t serial, const Result<QuelmoProtocolMessage>& result);
  static Task<> watchIncomingRequest(std::shared_ptr<bool> life, Guarantor* self, uint32_t number, uint64_t serial,
                                     Completer<QuelmoProtocolMessage> completer);

  std::shared_ptr<bool> _life = std::make_shared<bool>(true);
  bool _disposed = false;

  uint64_t _requestCounter = 0;
  std::array<uint64_t, 256> _dataCounters{};
  std::map<uint32_t, OutgoingRequest> _pending;
  std::unordered_map<uint32_t, TimePoint> _finished;
  std::map<uint32_t, IncomingEntry> _incoming;
  std::unordered_map<uint32_t, TimePoint> _handled;
  std::array<std::unique_ptr<DataRecord>, 256> _dataRecords;
  uint64_t _incomingSerial = 0;
  std::optional<QuelmoProtocolMessage> _restartProbe;
  // Since when numbers below the window have come with none above the last; the probe's
  // request number once it is out.
  std::optional<TimePoint> _suspectedSince;
  std::optional<uint32_t> _probeNumber;

  BroadcastStream<MessageInfo> _dataStream;
  BroadcastStream<IncomingRequest> _requestStream;
  BroadcastStream<SharedBytes> _outgoingBytes;
  BroadcastStream<int64_t> _peerRestarts;
  PeerStats _stats;
};
