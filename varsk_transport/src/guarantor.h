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

  // Resend schedule and expiries.
  static constexpr Micros kResendInterval{500'000};
  static constexpr int kMaxResends = 5;
  static constexpr int kMaxResendsPerUpdate = 5;
  static constexpr Micros kFinishedKeep{12'000'000};
  static constexpr Micros kIncomingKeep{8'000'000};
  static constexpr Micros kHandledKeep{12'000'000};
  static constexpr Micros kRetainedKeep{12'000'000};

  Guarantor();
  ~Guarantor();
  Guarantor(const Guarantor&) = delete;
  Guarantor& operator=(const Guarantor&) = delete;

  // Numbers the message per message id and emits it. Fire and forget.
  void prepareOutgoingData(const QuelmoProtocolMessage& message);
  // Emits a numbered request; the completer completes with the response, or fails with
  // TimeoutError "Request timeout" or InternalError "Guarantor terminated".
  Completer<MessageInfo> prepareOutgoingRequest(const QuelmoProtocolMessage& message, TimePoint now);
  // Dispatches every guarantor message of a plain packet payload.
  void processIncomingMessage(const SharedBytes& payload, TimePoint now);
  // Whether processing the payload now would take in anything not already had: a data
  // message with a new number, a request not yet handled, or the response to a pending
  // request. A replayed packet carries nothing new. Changes nothing.
  bool carriesNews(const SharedBytes& payload) const;
  // Resends, time-outs and expiries.
  void update(TimePoint now);

  BroadcastStream<MessageInfo>& dataStream() { return _dataStream; }
  BroadcastStream<IncomingRequest>& requestStream() { return _requestStream; }
  BroadcastStream<SharedBytes>& outgoingBytes() { return _outgoingBytes; }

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

  BroadcastStream<MessageInfo> _dataStream;
  BroadcastStream<IncomingRequest> _requestStream;
  BroadcastStream<SharedBytes> _outgoingBytes;
  PeerStats _stats;
};
