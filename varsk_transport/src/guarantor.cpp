#include "varsk_transport/src/guarantor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <openssl/rand.h>

#include "common/logger/logger.h"
#include "varsk_transport/src/bincursor.h"
#include "varsk_transport/src/recycled_buffer.h"

namespace {
const char* kTerminated = "Guarantor terminated";

uint32_t getU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// What the checks that change nothing need of one guarantor message, read in place with
// exactly the checks of Guarantor::unpack (and of the envelope parser behind it).
struct Peeked {
  MessageClass messageClass;
  uint32_t sequence;
  uint8_t id;
  size_t consumed;
};
std::optional<Peeked> peek(ByteView bytes) {
  constexpr size_t kHeader = Guarantor::Header::kSize, kEnvelopeHeader = 5;
  if (bytes.size() < kHeader + kEnvelopeHeader) return std::nullopt;
  auto cls = messageClassFromValue(bytes[4]);
  if (!cls) return std::nullopt;
  const uint32_t n = getU32(bytes.data() + kHeader + 1);
  if (uint64_t(bytes.size()) - kHeader - kEnvelopeHeader < uint64_t(n)) return std::nullopt;
  return Peeked{*cls, getU32(bytes.data()), bytes[kHeader], kHeader + kEnvelopeHeader + size_t(n)};
}
}  // namespace

std::optional<MessageClass> messageClassFromValue(int value) {
  switch (value) {
    case 0: return MessageClass::data;
    case 1: return MessageClass::request;
    case 2: return MessageClass::response;
    default: return std::nullopt;
  }
}

std::string toString(MessageClass c) {
  switch (c) {
    case MessageClass::data: return "MessageClass.data";
    case MessageClass::request: return "MessageClass.request";
    case MessageClass::response: return "MessageClass.response";
  }
  return "MessageClass.unknown";
}

SharedBytes Guarantor::Header::pack(MessageClass c, uint32_t sequence, const QuelmoProtocolMessage& message) {
  const size_t n = message.message().serializedSize();
  // Reused once the previous message's bytes are let go (sealed and sent), so a data
  // message costs no allocation; bytes kept for resending get a buffer of their own.
  thread_local RecycledBuffer buffer;
  std::shared_ptr<Bytes> taken = buffer.take(n + 10);
  Bytes& out = *taken;
  putLe32(out.data(), sequence);
  out[4] = uint8_t(c);
  out[5] = message.id();
  putLe32(out.data() + 6, uint32_t(n));
  // As with the envelope itself, a short write leaves zeros; the size is fixed up front.
  std::fill(out.begin() + 10, out.end(), 0);
  (void)message.message().serialize(std::span<uint8_t>(out).subspan(10));
  return SharedBytes(std::shared_ptr<const Bytes>(std::move(taken)));
}

Guarantor::Unpacked Guarantor::unpack(const SharedBytes& bytes) { return unpackAt(bytes, 0); }

Guarantor::Unpacked Guarantor::unpackAt(const SharedBytes& bytes, size_t offset) {
  if (offset > bytes.size()) return {};
  // Read in place; the one slice made is the message's payload.
  std::optional<Peeked> p = peek(bytes.view().subspan(offset));
  if (!p) return {};
  constexpr size_t kEnvelopeStart = Header::kSize + 5;
  Unpacked out;
  out.message = HeaderWithMessageInfo{
      Header{p->messageClass, p->sequence},
      MessageInfo{p->id, uint32_t(p->consumed - kEnvelopeStart), bytes.slice(offset + kEnvelopeStart, p->consumed - kEnvelopeStart)}};
  out.consumed = p->consumed;
  return out;
}

// Futures to settle once the guarantor's own work of a call is done. Settling resumes
// waiters synchronously; they may re-enter or destroy the guarantor, so nothing of the
// guarantor is touched after this runs.
struct Guarantor::Pending {
  std::vector<std::pair<Completer<MessageInfo>, MessageInfo>> complete;
  std::vector<std::pair<Completer<MessageInfo>, ErrorPtr>> failOutgoing;
  std::vector<std::pair<Completer<QuelmoProtocolMessage>, ErrorPtr>> failIncoming;
  bool peerRestarted = false;  // told before the futures settle, while the guarantor is whole

  void run() {
    if (complete.empty() && failOutgoing.empty() && failIncoming.empty()) return;  // the usual case
    runAll();
  }
  void runAll() {
    for (auto& [c, info] : complete) c.complete(info);
    for (auto& [c, e] : failOutgoing) c.fail(e);
    for (auto& [c, e] : failIncoming) c.fail(e);
  }
};

Guarantor::Guarantor() {
  // A place no earlier run is likely to have used: 32 bits from the secure random source.
  // Should it fail, the clock's low bits still differ from run to run.
  uint8_t start[4];
  if (RAND_bytes(start, sizeof start) == 1) _requestCounter = getU32(start);
  else _requestCounter = uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
}

uint32_t Guarantor::nextRequestNumber() {
  // 0 is skipped where the counter wraps: a peer may take it for "no request".
  if (++_requestCounter == 0) ++_requestCounter;
  return _requestCounter;
}

Guarantor::~Guarantor() {
  dispose();
  *_life = false;
}

// Every caller holds the bytes until this returns.
void Guarantor::emitOutgoing(const SharedBytes& bytes) { _outgoingBytes.addInPlace(bytes); }

void Guarantor::prepareOutgoingData(const QuelmoProtocolMessage& message) {
  if (_disposed) {
    logDebug("guarantor: data message dropped, guarantor is disposed");
    return;
  }
  uint64_t seq = ++_dataCounters[message.id()];
  _stats.dataSent++;
  emitOutgoing(Header::pack(MessageClass::data, uint32_t(seq), message));
}

Completer<MessageInfo> Guarantor::prepareOutgoingRequest(const QuelmoProtocolMessage& message, TimePoint now) {
  Completer<MessageInfo> completer;
  if (_disposed) {
    completer.fail(makeInternalError(kTerminated));
    return completer;
  }
  uint32_t number = nextRequestNumber();
  logDebug("Preparing outgoing request with sequence number " + std::to_string(number));
  _stats.requestsSent++;
  SharedBytes bytes = Header::pack(MessageClass::request, number, message);
  _pending[number] = OutgoingRequest{now, bytes, completer, 0};
  emitOutgoing(bytes);
  return completer;
}

void Guarantor::processIncomingMessage(const SharedBytes& payload, uint32_t datagramTag, TimePoint now) {
  (void)processJudged(SharedBytes(payload), datagramTag, now, [](void*, const Judgement&) {}, nullptr);
}

Guarantor::Judgement Guarantor::processJudged(SharedBytes&& payload, uint32_t datagramTag, TimePoint now,
                                              void (*onJudged)(void*, const Judgement&), void* context) {
  if (_disposed) return {};
  DestructionWatch watch(_watched);
  const ByteView all = payload.view();
  std::optional<Peeked> m = peek(all);
  if (!m) return {};
  // A payload of one message (the usual one) is judged as it is processed: its verdict is
  // taken before anything changes, and nothing else in the payload can change it. Where
  // several follow one another, each is judged again as it comes, its predecessors
  // processed.
  const bool single = m->consumed >= all.size();
  DataVerdict verdict = DataVerdict::take;
  Judgement judged;
  if (single) judgeMessage(m->messageClass, m->sequence, m->id, datagramTag, now, judged, &verdict);
  else judged = judge(payload, datagramTag, now);
  onJudged(context, judged);
  Pending pending;
  size_t offset = 0;
  while (live(watch)) {
    constexpr size_t kEnvelopeStart = Header::kSize + 5;
    const uint32_t size = uint32_t(m->consumed - kEnvelopeStart);
    // The one message takes the payload's bytes over; the view of them stays valid.
    const MessageInfo info{m->id, size,
                           single ? std::move(payload).slice(kEnvelopeStart, size)
                                  : payload.slice(offset + kEnvelopeStart, size)};
    switch (m->messageClass) {
      case MessageClass::data:
        if (!single) verdict = dataVerdict(_dataRecords[m->id].get(), m->sequence, datagramTag, now);
        handleData(m->sequence, datagramTag, info, now, verdict);
        break;
      case MessageClass::request: handleRequest(m->sequence, info, now); break;
      case MessageClass::response: handleResponse(m->sequence, info, now, pending); break;
    }
    offset += m->consumed;
    if (offset >= all.size()) break;
    m = peek(all.subspan(offset));
    if (!m) break;
  }
  if (pending.peerRestarted && live(watch)) _peerRestarts.add(_stats.resets);
  pending.run();
  return judged;
}

std::optional<uint64_t> Guarantor::plausibleAdvance(const DataRecord& rec, TimePoint now) const {
  // From the id's last number, however long ago; with nothing followed, from when the
  // numberings began at a confirmed restart. Before any restart an id's first number has
  // no bound: the peer may have been numbering for hours before this station started.
  const std::optional<TimePoint> since = rec.last > 0 ? std::optional<TimePoint>(rec.lastArrival) : _numberingsBegan;
  if (!since) return std::nullopt;
  const int64_t sinceUs = std::max<int64_t>(0, std::chrono::duration_cast<Micros>(now - *since).count());
  return kMaxAdvance + uint64_t(sinceUs) / 1000 * kMaxAdvancePerSecond / 1000;
}

bool Guarantor::continues(const DataRecord& rec, uint32_t seq, TimePoint now) const {
  if (seq <= rec.last) return false;
  // Every bound allows kMaxAdvance: the common case needs no clock.
  if (uint64_t(seq) - rec.last <= kMaxAdvance) return true;
  const std::optional<uint64_t> advance = plausibleAdvance(rec, now);
  return !advance || uint64_t(seq) - rec.last <= *advance;
}

Guarantor::DataVerdict Guarantor::dataVerdict(const DataRecord* rec, uint32_t seq, uint32_t datagramTag,
                                              TimePoint now) const {
  static const DataRecord kNothingFollowed;
  if (!rec) rec = &kNothingFollowed;
  const auto bySequence = [](const Retained& entry, uint32_t s) { return entry.sequence < s; };
  if (!rec->ended.empty() && datagramTag != 0) {
    auto e = std::lower_bound(rec->ended.begin(), rec->ended.end(), seq, bySequence);
    for (; e != rec->ended.end() && e->sequence == seq; ++e)
      if (e->datagramTag == datagramTag) return DataVerdict::duplicate;
  }
  // Of another numbering, unless the followed one is only provisional: then the other
  // replaces it (the peer's own numbering, which a copy that came first must not shadow).
  const auto another = [&](DataVerdict v) { return rec->provisional ? DataVerdict::replace : v; };
  // Retained numbers never exceed the last accepted one, so the common case, a number
  // above the last, needs no search.
  if (seq > rec->last) return continues(*rec, seq, now) ? DataVerdict::take : another(DataVerdict::tooFarAhead);
  auto retained = std::lower_bound(rec->retained.begin(), rec->retained.end(), seq, bySequence);
  if (retained != rec->retained.end() && retained->sequence == seq)
    return datagramTag == 0 || retained->datagramTag == 0 || retained->datagramTag == datagramTag
               ? DataVerdict::duplicate
               : another(DataVerdict::heldByAnother);
  if (!rec->retained.empty() && seq >= rec->retained.front().sequence) return DataVerdict::outOfOrder;
  return another(DataVerdict::belowWindow);
}

void Guarantor::judgeMessage(MessageClass c, uint32_t seq, uint8_t id, uint32_t datagramTag, TimePoint now,
                             Judgement& out, DataVerdict* verdict) const {
  switch (c) {
    case MessageClass::data: {
      const DataVerdict v = dataVerdict(_dataRecords[id].get(), seq, datagramTag, now);
      if (verdict) *verdict = v;
      // A replacement is taken but teaches nothing: it may be a copy's.
      if (v == DataVerdict::take) out.fresh = true;
      else if (v == DataVerdict::belowWindow || v == DataVerdict::heldByAnother || v == DataVerdict::tooFarAhead)
        out.otherNumbering = true;
      break;
    }
    case MessageClass::request:
      if (_incoming.count(seq)) out.repeatsHeldRequest = true;
      else if (!_handled.count(seq)) out.fresh = true;
      break;
    case MessageClass::response:
      if (_pending.count(seq)) out.fresh = true;
      break;
  }
}

Guarantor::Judgement Guarantor::judge(const SharedBytes& payload, uint32_t datagramTag, TimePoint now) const {
  Judgement out;
  if (_disposed) return out;
  ByteView rest = payload.view();
  for (;;) {
    std::optional<Peeked> u = peek(rest);
    if (!u) return out;
    judgeMessage(u->messageClass, u->sequence, u->id, datagramTag, now, out, nullptr);
    if (u->consumed >= rest.size()) return out;
    rest = rest.subspan(u->consumed);
  }
}

bool Guarantor::isRestartProbe(const SharedBytes& bytes) const {
  if (_disposed || !_probeNumber || bytes.size() < Header::kSize) return false;
  return messageClassFromValue(bytes[4]) == MessageClass::request && getU32(bytes.data()) == *_probeNumber;
}

void Guarantor::handleData(uint32_t seq, uint32_t datagramTag, const MessageInfo& info, TimePoint now,
                           DataVerdict verdict) {
  auto& slot = _dataRecords[info.id];
  if (!slot) slot = std::make_unique<DataRecord>();  // judged as nothing followed, as it stands
  DataRecord* rec = slot.get();
  const auto where = [&] { return " for message id " + std::to_string(info.id) + ". Last " + std::to_string(rec->last); };
  switch (verdict) {
    case DataVerdict::take:
      if (_suspectedSince && refutesSuspicion(*rec)) {
        logDebug("Sequence " + std::to_string(seq) + " for message id " + std::to_string(info.id) +
                 " continues the numbering: no peer restart");
        _suspectedSince.reset();
        _probeNumber.reset();  // its answer, if any, proves nothing now
      }
      accept(*rec, seq, datagramTag, info, now);
      return;
    case DataVerdict::replace:
      logDebug("Sequence " + std::to_string(seq) + " replaces the provisional numbering" + where());
      replaceNumbering(*rec);
      accept(*rec, seq, datagramTag, info, now);
      return;
    case DataVerdict::duplicate:
      logDebug("Duplicate sequence " + std::to_string(seq) + " detected" + where());
      _stats.dataDuplicate++;
      return;
    case DataVerdict::outOfOrder:
      logDebug("Out-of-order sequence " + std::to_string(seq) + " detected for message id " + std::to_string(info.id) +
               ". Last " + std::to_string(rec->last) + ", oldest retained " +
               std::to_string(rec->retained.front().sequence));
      _stats.dataOutOfOrder++;
      return;
    case DataVerdict::belowWindow:
      logDebug("Sequence " + std::to_string(seq) + " below the retained window" + where());
      break;
    case DataVerdict::heldByAnother:
      logDebug("Sequence " + std::to_string(seq) + " held by another datagram" + where());
      break;
    case DataVerdict::tooFarAhead:
      logDebug("Sequence " + std::to_string(seq) + " beyond what the peer could have sent" + where());
      break;
  }
  // Of another numbering: an old capture, or a restarted peer; dropped either way until a
  // restart is shown.
  _stats.dataOtherNumbering++;
  suspectRestart(now);
  // Among the followed numbers, or where none of them is held any more: the other
  // numbering may be right behind the followed one, and its next numbers continue both.
  if (verdict == DataVerdict::heldByAnother || (verdict == DataVerdict::belowWindow && rec->retained.empty()))
    rec->levelWithSuspect = true;
}

void Guarantor::suspectRestart(TimePoint now) {
  if (_suspectedSince) return;
  _suspectedSince = now;
  _followedUntil.reset();
  for (auto& r : _dataRecords) {
    if (!r) continue;
    r->followedAtSuspicion = r->last > 0;
    r->levelWithSuspect = false;
    if (r->last > 0 && (!_followedUntil || r->lastArrival > *_followedUntil)) _followedUntil = r->lastArrival;
  }
}

bool Guarantor::refutesSuspicion(const DataRecord& rec) const {
  // With nothing followed when it began (right after a confirmed restart, a number beyond
  // the advance since then), any number within the plausible advance refutes it: that is
  // the peer's new numbering. Otherwise a numbering born during the suspicion (a new id,
  // or one replaced since) may be the suspect's own, and so may one that the suspect has
  // come level with.
  if (!_followedUntil) return true;
  return rec.followedAtSuspicion && !rec.levelWithSuspect;
}

void Guarantor::replaceNumbering(DataRecord& rec) {
  const auto middle = rec.ended.insert(rec.ended.end(), rec.retained.begin(), rec.retained.end());
  std::inplace_merge(rec.ended.begin(), middle, rec.ended.end(),
                     [](const Retained& a, const Retained& b) { return a.sequence < b.sequence; });
  rec.retained.clear();
  rec.last = 0;
  rec.provisional = false;
  rec.followedAtSuspicion = false;
  rec.levelWithSuspect = false;
}

void Guarantor::confirmRestart() {
  logDebug("Peer restart confirmed: data records reset");
  for (auto& r : _dataRecords)
    if (r) replaceNumbering(*r);
  _stats.resets++;
  // The peer began its new numberings after the followed ones were last continued; with
  // nothing followed, nothing tells when it began them.
  _numberingsBegan = _followedUntil;
  _suspectedSince.reset();
  _followedUntil.reset();
}

void Guarantor::accept(DataRecord& rec, uint32_t seq, uint32_t datagramTag, const MessageInfo& info, TimePoint now) {
  _stats.dataReceived++;
  if (rec.last == 0) {
    rec.provisional = !plausibleAdvance(rec, now);
  } else {
    if (uint64_t(seq) > uint64_t(rec.last) + 1) _stats.dataLost += int64_t(seq) - int64_t(rec.last) - 1;
    rec.provisional = false;  // continued plausibly
  }
  rec.last = seq;
  rec.lastArrival = now;
  rec.retained.push_back(Retained{seq, datagramTag, now});
  _dataStream.addInPlace(info);  // the caller's parsed message, unchanged until this returns
}

void Guarantor::handleRequest(uint32_t seq, const MessageInfo& info, TimePoint now) {
  if (auto it = _incoming.find(seq); it != _incoming.end()) {
    if (it->second.response) {
      _stats.responseRetries++;
      SharedBytes bytes = *it->second.response;
      emitOutgoing(bytes);
    }
    return;
  }
  if (_handled.count(seq)) return;
  _stats.requestsReceived++;
  _handled[seq] = now;
  Completer<QuelmoProtocolMessage> completer;
  uint64_t serial = ++_incomingSerial;
  _incoming[seq] = IncomingEntry{now, completer, std::nullopt, serial};
  // The watcher settles the entry when the receiver answers (possibly right away, inside
  // the emission below).
  watchIncomingRequest(_life, this, seq, serial, completer);
  _requestStream.add(IncomingRequest{info, completer});
}

Task<> Guarantor::watchIncomingRequest(std::shared_ptr<bool> life, Guarantor* self, uint32_t number, uint64_t serial,
                                       Completer<QuelmoProtocolMessage> completer) {
  Result<QuelmoProtocolMessage> result = co_await completer.wait();
  if (!*life) co_return;
  self->onIncomingRequestDone(number, serial, result);
}

void Guarantor::onIncomingRequestDone(uint32_t number, uint64_t serial, const Result<QuelmoProtocolMessage>& result) {
  auto it = _incoming.find(number);
  const bool current = it != _incoming.end() && it->second.serial == serial;
  if (!result.ok()) {
    if (current) _incoming.erase(it);
    std::string trace = result.error()->stackTraceString();
    logError("Incoming request error", result.error(), trace.empty() ? OptionalStackTrace() : OptionalStackTrace(trace));
    return;
  }
  if (_disposed || !current) return;  // expired meanwhile: the response is dropped
  SharedBytes bytes = Header::pack(MessageClass::response, number, result.value());
  it->second.response = bytes;
  emitOutgoing(bytes);
}

void Guarantor::handleResponse(uint32_t seq, const MessageInfo& info, TimePoint now, Pending& out) {
  logDebug("Handling incoming response " + std::to_string(seq));
  if (auto it = _pending.find(seq); it != _pending.end()) {
    out.complete.emplace_back(it->second.completer, info);
    _pending.erase(it);
    _finished[seq] = now;
    if (_probeNumber == seq) {
      _probeNumber.reset();
      // Answered while the suspicion still stands: the peer restarted.
      if (_suspectedSince) {
        confirmRestart();
        out.peerRestarted = true;
      }
    }
    return;
  }
  if (_finished.count(seq)) return;
  logError("Received response for unknown request " + std::to_string(seq));
}

void Guarantor::update(TimePoint now) {
  if (_disposed) return;
  auto life = _life;
  Pending pending;
  std::vector<SharedBytes> resend;

  // 1. Resends and give-ups, decided first and acted on below.
  int resentNow = 0;
  for (auto it = _pending.begin(); it != _pending.end() && resentNow < kMaxResendsPerUpdate;) {
    OutgoingRequest& r = it->second;
    if (now - r.lastSend < kResendInterval) {
      ++it;
      continue;
    }
    if (r.resends < kMaxResends) {
      r.lastSend = now;
      r.resends++;
      _stats.requestRetries++;
      resend.push_back(r.bytes);
      ++resentNow;
      ++it;
      continue;
    }
    _stats.requestsFailed++;
    if (_probeNumber == it->first) {
      // Nobody answers: the other numbering was not a live peer's.
      _probeNumber.reset();
      _suspectedSince.reset();
      _followedUntil.reset();
    }
    pending.failOutgoing.emplace_back(r.completer, makeTimeoutError("Request timeout"));
    _finished[it->first] = now;
    it = _pending.erase(it);
  }

  // 2. to 5. Expiries.
  std::erase_if(_finished, [&](const auto& e) { return now - e.second > kFinishedKeep; });
  for (auto it = _incoming.begin(); it != _incoming.end();) {
    if (now - it->second.arrival > kIncomingKeep) {
      if (!it->second.completer.isCompleted())
        pending.failIncoming.emplace_back(it->second.completer, makeTimeoutError("Incoming request timeout"));
      it = _incoming.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& rec : _dataRecords) {
    if (!rec) continue;
    while (!rec->retained.empty() && now - rec->retained.front().arrival > kRetainedKeep) rec->retained.pop_front();
    if (!rec->ended.empty())
      std::erase_if(rec->ended, [&](const Retained& e) { return now - e.arrival > kRetainedKeep; });
  }
  std::erase_if(_handled, [&](const auto& e) { return now - e.second > kHandledKeep; });

  // 6. The restart probe.
  if (std::optional<SharedBytes> probe = probeForRestart(now)) resend.push_back(std::move(*probe));

  for (const SharedBytes& b : resend) {
    if (!live(life)) break;
    emitOutgoing(b);
  }
  pending.run();
}

std::optional<SharedBytes> Guarantor::probeForRestart(TimePoint now) {
  if (!_restartProbe || !_suspectedSince || _probeNumber || now - *_suspectedSince < kRestartQuiet) return std::nullopt;
  uint32_t number = nextRequestNumber();
  logDebug("Another numbering alone since " + std::to_string(kRestartQuiet.count() / 1000) +
           " ms: probing for a peer restart with request " + std::to_string(number));
  _stats.requestsSent++;
  SharedBytes bytes = Header::pack(MessageClass::request, number, *_restartProbe);
  _pending[number] = OutgoingRequest{now, bytes, Completer<MessageInfo>(), 0};
  _probeNumber = number;
  return bytes;
}

void Guarantor::dispose() {
  if (_disposed) return;
  char id[32];
  std::snprintf(id, sizeof id, "%p", static_cast<void*>(this));
  logDebug(std::string("guarantor: dispose ") + id);
  _disposed = true;
  Pending pending;
  for (auto& [n, r] : _pending) pending.failOutgoing.emplace_back(r.completer, makeInternalError(kTerminated));
  for (auto& [n, e] : _incoming)
    if (!e.completer.isCompleted()) pending.failIncoming.emplace_back(e.completer, makeInternalError(kTerminated));
  _pending.clear();
  _finished.clear();
  _incoming.clear();
  _handled.clear();
  _dataCounters.fill(0);
  _suspectedSince.reset();
  _probeNumber.reset();
  _followedUntil.reset();
  _dataStream.close();
  _requestStream.close();
  _outgoingBytes.close();
  pending.run();
}
