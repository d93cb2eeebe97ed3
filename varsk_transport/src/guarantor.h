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
// Freshness (docs/link-freshness.md): the guarantor follows one numbering per message id,
// each rule of the note being one function. A data number continues the followed numbering
// (continues) when it lies above the last taken for its id by no more than the plausible
// advance (plausibleAdvance): kMaxAdvance, plus kMaxAdvancePerSecond since that id's last
// number was taken, however long ago; for an id with nothing followed, since the numberings
// began at a confirmed restart. Where no bound can exist (an id's first number while no
// restart has been confirmed: the peer may have flown for hours) the number is taken
// provisionally, and until a later one continues it, the peer's own numbering of that id
// replaces it (replaceNumbering). The same datagram again (the same number with the same
// datagram tag, which the transport takes from the AES-GCM nonce) is a duplicate, and a
// retained-window number not yet had is out of order. Anything else, a number below the
// window, another datagram under a retained number, a number beyond the plausible advance,
// is of another numbering: a restarted peer's, or a capture's. It is dropped and counted
// (dataOtherNumbering), and it begins the suspicion of a restart (suspectRestart). Only a
// continuation of a numbering followed when the suspicion began refutes it
// (refutesSuspicion); a numbering born during the suspicion, or one on which the other
// numbering has come level with the followed one, is part of the suspect. Once the
// suspicion is kRestartQuiet old, the restart probe (probeForRestart, setRestartProbe), a
// request whose number this guarantor has never used, goes out. Request numbers start at
// a random place in each run, so no response captured earlier answers one. Its answer
// confirms the restart: every followed numbering is replaced (`resets`; the datagrams
// retained stay known, so their copies remain duplicates) and the peer's new numbering
// followed. An unanswered probe ends the suspicion. Without a probe another numbering is
// never followed.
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
#include <type_traits>
#include <unordered_map>

#include "common/async/completer.h"
#include "common/async/stream.h"
#include "varsk_transport/records/entities.h"
#include "common/message/message_info.h"
#include "quelmo/src/interfaces.h"
#include "common/time/monotonic_clock.h"
#include "varsk_transport/src/destruction_watch.h"
#include "varsk_transport/src/sliding_window.h"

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
  // How long the suspicion must go unrefuted before the restart probe goes out.
  static constexpr Micros kRestartQuiet{2'000'000};
  // How far a data number may lie above the last of its id and still continue it.
  static constexpr uint64_t kMaxAdvance = 256;
  static constexpr uint64_t kMaxAdvancePerSecond = 1000;

  Guarantor();
  ~Guarantor();
  Guarantor(const Guarantor&) = delete;
  Guarantor& operator=(const Guarantor&) = delete;

  // Numbers the message per message id and emits it. Fire and forget: the message is
  // serialized before this returns and the envelope is not kept.
  void prepareOutgoingData(const QuelmoProtocolMessage& message);
  // Emits a numbered request; the completer completes with the response, or fails with
  // TimeoutError "Request timeout" or InternalError "Guarantor terminated".
  Completer<MessageInfo> prepareOutgoingRequest(const QuelmoProtocolMessage& message, TimePoint now);
  // Dispatches every guarantor message of a plain packet payload. The tag tells one
  // datagram from another (the transport gives 4 bytes of its nonce; 0: unknown, when a
  // number held counts as a duplicate whatever sent it). The caller's payload must stay
  // as it is until this returns (the messages are read from it in place).
  void processIncomingMessage(const SharedBytes& payload, uint32_t datagramTag, TimePoint now);

  // What processing the payload now would make of it. Changes nothing.
  struct Judgement {
    // It brings something fresh: a data message that continues the followed numbering
    // (or starts one where none is followed), a request not yet handled, or the response
    // to a pending request. A replayed packet brings nothing; neither does a number that
    // replaces a provisional numbering (taken, but it may be a copy's).
    bool fresh = false;
    // It holds a data message of another numbering (see the comment at the top).
    bool otherNumbering = false;
    // It repeats a request that is still held: the peer asks again for an answer it has
    // not had.
    bool repeatsHeldRequest = false;
  };
  Judgement judge(const SharedBytes& payload, uint32_t datagramTag, TimePoint now) const;
  // Processes the payload as processIncomingMessage does, and first hands onJudged what
  // judge() makes of it, before any of it is processed (so that the transport learns the
  // sender's endpoint before an answer given while processing goes out). The payload is
  // judged once; the judgement is returned. onJudged may dispose or destroy the guarantor,
  // but must not hand it another payload: the judged verdict of a data message is the one
  // it is then processed by. A payload handed over by move goes on to its message's
  // payload without a copy.
  template <typename OnJudged>
  Judgement processIncomingMessage(SharedBytes payload, uint32_t datagramTag, TimePoint now, OnJudged&& onJudged) {
    using F = std::remove_reference_t<OnJudged>;
    return processJudged(std::move(payload), datagramTag, now,
                         [](void* f, const Judgement& j) { (*static_cast<F*>(f))(j); }, &onJudged);
  }
  // The request sent to confirm a suspected peer restart; any answer confirms it.
  void setRestartProbe(QuelmoProtocolMessage probe) { _restartProbe = std::move(probe); }
  // Whether another numbering is being held as a possible restart.
  bool restartSuspected() const { return _suspectedSince.has_value(); }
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
  struct Retained {
    uint32_t sequence;
    uint32_t datagramTag;
    TimePoint arrival;
  };
  struct DataRecord {
    // Accepted sequence numbers with their datagram's tag and arrival, oldest first;
    // ascending. Its storage is kept as the window slides: a link in its steady state
    // takes each number without an allocation.
    SlidingWindow<Retained> retained;
    // What was retained of the numberings replaced (by a confirmed restart, or the
    // peer's own numbering replacing a provisional one), by number: a replacement ends a
    // numbering, not the memory of its datagrams, so a copy of one of them is still a
    // duplicate. Expires as `retained` does.
    std::deque<Retained> ended;
    // The last number taken (0: nothing followed) and when it was taken; the arrival
    // outlives the window, so that an id quiet for long is still bounded from it.
    uint32_t last = 0;
    TimePoint lastArrival{};
    // The numbering was started where no bound exists and nothing has continued it yet.
    bool provisional = false;
    // While a restart is suspected: the numbering was followed when the suspicion began,
    // and the other numbering has come level with it on this id (see refutesSuspicion).
    bool followedAtSuspicion = false;
    bool levelWithSuspect = false;
  };
  // How the data path takes a number (judge and handleData decide alike).
  enum class DataVerdict { take, replace, duplicate, outOfOrder, belowWindow, heldByAnother, tooFarAhead };
  DataVerdict dataVerdict(const DataRecord* rec, uint32_t seq, uint32_t datagramTag, TimePoint now) const;
  // Adds one guarantor message to the judgement; for a data message also gives its verdict.
  void judgeMessage(MessageClass c, uint32_t seq, uint8_t id, uint32_t datagramTag, TimePoint now, Judgement& out,
                    DataVerdict* verdict) const;
  Judgement processJudged(SharedBytes&& payload, uint32_t datagramTag, TimePoint now,
                          void (*onJudged)(void*, const Judgement&), void* context);
  // The rules of docs/link-freshness.md, one function each.
  // How far above the record's last number (0 when nothing is followed) the peer's next
  // one may lie; none where no bound can exist.
  std::optional<uint64_t> plausibleAdvance(const DataRecord& rec, TimePoint now) const;
  // The number continues the record's numbering: above its last, within the plausible
  // advance.
  bool continues(const DataRecord& rec, uint32_t seq, TimePoint now) const;
  // Begins the suspicion of a restart (once), noting which numberings are followed then.
  void suspectRestart(TimePoint now);
  // Whether a number taken on the record, continuing it, shows the followed numbering
  // alive and so ends the suspicion.
  bool refutesSuspicion(const DataRecord& rec) const;
  // Sends the restart probe once the suspicion has gone unrefuted for kRestartQuiet.
  std::optional<SharedBytes> probeForRestart(TimePoint now);
  // Ends the record's numbering: nothing followed, its datagrams remembered as ended.
  static void replaceNumbering(DataRecord& rec);
  // The probe was answered during the suspicion: every numbering is replaced.
  void confirmRestart();
  struct Pending;  // completions collected during one call, run at its end

  // False once dispose() ran or the guarantor is gone.
  bool live(const std::shared_ptr<bool>& life) const { return *life && !_disposed; }
  bool live(const DestructionWatch& watch) const { return !watch.destroyed() && !_disposed; }
  void emitOutgoing(const SharedBytes& bytes);
  // The verdict is dataVerdict's for the message, taken just before.
  void handleData(uint32_t seq, uint32_t datagramTag, const MessageInfo& info, TimePoint now, DataVerdict verdict);
  void accept(DataRecord& rec, uint32_t seq, uint32_t datagramTag, const MessageInfo& info, TimePoint now);
  uint32_t nextRequestNumber();
  void handleRequest(uint32_t seq, const MessageInfo& info, TimePoint now);
  void handleResponse(uint32_t seq, const MessageInfo& info, TimePoint now, Pending& out);
  void onIncomingRequestDone(uint32_t number, uint64_t serial, const Result<QuelmoProtocolMessage>& result);
  static Task<> watchIncomingRequest(std::shared_ptr<bool> life, Guarantor* self, uint32_t number, uint64_t serial,
                                     Completer<QuelmoProtocolMessage> completer);

  std::shared_ptr<bool> _life = std::make_shared<bool>(true);
  // For the received datagram's path (no reference count per datagram).
  DestructionWatch::Owner _watched;
  bool _disposed = false;

  // The last request number used; starts at a random place (see the comment at the top).
  uint32_t _requestCounter = 0;
  std::array<uint64_t, 256> _dataCounters{};
  std::map<uint32_t, OutgoingRequest> _pending;
  std::unordered_map<uint32_t, TimePoint> _finished;
  std::map<uint32_t, IncomingEntry> _incoming;
  std::unordered_map<uint32_t, TimePoint> _handled;
  std::array<std::unique_ptr<DataRecord>, 256> _dataRecords;
  uint64_t _incomingSerial = 0;
  std::optional<QuelmoProtocolMessage> _restartProbe;
  // Since when another numbering has come with nothing continuing the followed one; the
  // probe's request number once it is out.
  std::optional<TimePoint> _suspectedSince;
  std::optional<uint32_t> _probeNumber;
  // When the numberings followed as the suspicion began were last continued (none when
  // nothing was followed); once a restart is confirmed, the time from which every new
  // numbering is bounded: the peer began them after that (none: no bound exists).
  std::optional<TimePoint> _followedUntil;
  std::optional<TimePoint> _numberingsBegan;

  BroadcastStream<MessageInfo> _dataStream;
  BroadcastStream<IncomingRequest> _requestStream;
  BroadcastStream<SharedBytes> _outgoingBytes;
  BroadcastStream<int64_t> _peerRestarts;
  PeerStats _stats;
};
