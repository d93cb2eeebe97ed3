// The link's freshness rule (docs/link-freshness.md) as one table: each row a run of the
// aircraft, silent spells and restarts, the faults of its path (loss, duplication,
// overtaking, a new port, a second path), and copies replayed from other sockets, on the
// fake clock in 100 ms steps; then what the station delivered, where it sent and whether
// it believed a restart.
//
// The aircraft sends one status a step and, where the phase says, status texts, each
// carrying its run and its own number, and answers every request while it is on; the
// station sends one heartbeat a step and has the restart probe set, as the drone
// controller sets it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "testkit/src/fake_clock.h"
#include "testkit/transport/aircraft_codec.h"
#include "testkit/transport/fake_datagram_socket.h"
#include "testkit/transport/raw_message.h"
#include "varsk_transport/src/transport.h"

namespace link_freshness_test {
namespace {

const NodeAddress kStation(0x0A000001);
const NodeAddress kAircraft(0x0A0000F2);
const Endpoint kPath{"10.0.0.2", 7001};
const Endpoint kNewPath{"10.0.0.2", 7002};
constexpr uint8_t kStatus = 5, kText = 9, kHeartbeat = 1, kProbe = 243;
constexpr int kStepMs = 100;

std::shared_ptr<AesGcmCipher> cipher() { return *AesGcmCipher::fromHexKey("8F3A11C02B9D4E5F60718293A4B5C6D7"); }
Endpoint replayerNumber(int i) { return Endpoint{"10.6.6." + std::to_string(1 + i % 200), uint16_t(6000 + i)}; }

// What is replayed, each step, from the phase's replaying sockets.
enum class Replay {
  none,
  thisFlight,       // the aircraft's datagrams captured in the row's first phase
  beforeStart,      // its datagrams of the 5 s before the station started
  oneCopyThenStop,  // the first of those, once, at the phase's start
  earlierLongRun,   // an earlier run of the aircraft that got 2000 numbers further
  earlierAnswers,   // an earlier station run's captured traffic: its statuses and the
                    // aircraft's answers to all its requests, probes included
  // Once, before the aircraft's own of that step, a copy from an earlier run far longer
  // (numbered 90,000): a text at the phase's start; a status as soon as the station has
  // confirmed a restart.
  farAheadTextFirst,
  farAheadStatusAfterTheRestart,
};
enum class Aircraft { flies, silent, restartsAndFlies, restartsOnANewPortAndFlies };
// The status texts the aircraft sends in a phase, besides its statuses.
enum class Texts { none, twiceASecond, inItsLastThreeSteps };
// The way from the aircraft to the station in a phase.
enum class Path {
  one,         // its path, as it is
  faulty,      // datagrams lost, duplicated and overtaken on the way
  movesPort,   // from the phase's start on a new source port, without a restart
  bothPaths,   // every datagram over its path and a second one
};

struct Phase {
  int ms;
  Aircraft aircraft;
  Replay replay = Replay::none;
  int replayers = 1;  // sockets the copies come from, in turn
  Texts texts = Texts::none;
  Path path = Path::one;
  // At the phase's start the aircraft sends a request, and 1 s later sends it again under
  // its number (resealed), as it does when no answer came.
  bool resendsARequest = false;
};

struct Row {
  const char* name;
  std::vector<Phase> phases;
  int64_t resets;
  // The longest time, while the aircraft flies, in which none of its statuses is delivered
  // (from a phase's start where it starts flying).
  int maxDeafMs;
  // Statuses delivered that the aircraft did not send in the last 500 ms (copies), at most.
  size_t staleAllowed = 0;
  // Datagrams other than the probe that reach the replaying sockets, at most.
  size_t toReplayersAllowed = 0;
  // After the aircraft's last restart, the longest wait until its path hears the station.
  int maxWaitForStationMs = 200;
  // Texts of the aircraft's current run never delivered, at most.
  size_t textsLostAllowed = 0;
  // The aircraft had flown an hour before the station started (its numbers that high).
  bool flownAnHourBefore = false;
  // Whether anything was dropped as of another numbering (a copy's, or a restarted
  // aircraft's); -1: not checked.
  int otherNumbering = -1;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

struct Sent {
  uint8_t id;
  int run;
  uint32_t number;
  int atMs;
};

class LinkScene {
 public:
  LinkScene() {
    EXPECT_TRUE(_router.start(UDPConfig{"127.0.0.1", 5000}).ok());
    _transport = std::make_unique<Transport>(std::make_shared<ZEPacketEncryptor>(cipher()),
                                             std::make_unique<Guarantor>(), kStation, kAircraft, _router, _clock);
    _transport->guarantor().setRestartProbe(rawMessage(kProbe, {}));
    _sub = _transport->guarantor().dataStream().listen([this](const MessageInfo& m) {
      const Bytes p = m.payload.toBytes();
      _delivered.push_back({m.id, p[0], uint32_t(p[1]) | uint32_t(p[2]) << 8, _nowMs});
    });
    _requests = _transport->guarantor().requestStream().listen([this](const IncomingRequest&) { ++_requestsHandled; });
  }

  // The captures the replays draw on, made before the row runs.
  void makeEarlierLongRun() {
    AircraftCodec earlier(kAircraft, kStation, cipher());
    for (int i = 0; i < 2000; ++i) {
      Bytes d = earlier.dataDatagram(kStatus, status(99, uint32_t(i + 1)));
      if (i >= 1900) _earlierLongRun.push_back(std::move(d));
    }
    for (uint8_t id : {kStatus, kText})
      _farAhead[id] = earlier.seal(AircraftCodec::guarantorMessage(90'000, MessageClass::data, id, status(99, 90'000)));
  }
  // An hour at ten statuses and one text a second, none of it heard by this station.
  void flyAnHour() {
    for (int i = 0; i < 36'000; ++i) (void)_codec.dataDatagram(kStatus, status(_run, ++_statusNumber[_run]));
    for (int i = 0; i < 3'600; ++i) (void)_codec.dataDatagram(kText, status(_run, ++_textNumber[_run]));
  }
  // The aircraft flew for 5 s before the station started; someone captured it.
  void makeBeforeStart() {
    for (int i = 0; i < 50; ++i) {
      const uint32_t number = ++_statusNumber[_run];
      _beforeStart.push_back(_codec.dataDatagram(kStatus, status(_run, number)));
      _sentByAircraft.push_back({kStatus, _run, number, -5000 + i * kStepMs});
    }
  }
  // An earlier run of the station, with this aircraft answering every request it made;
  // the probe among them.
  void makeEarlierAnswers() {
    LinkScene earlier;
    earlier.step(Aircraft::flies, {}, 0);
    earlier._aircraftOn = true;
    for (int i = 0; i < 30; ++i) earlier.step(Aircraft::flies, {}, 0);
    (void)earlier._transport->sendRequest(rawMessage(kProbe, {}));
    for (int i = 0; i < 5; ++i) earlier.step(Aircraft::flies, {}, 0);
    _earlierAnswers = earlier._aircraftSent;
    ASSERT_GT(earlier._answered, 0u);
  }

  void run(const Row& row) {
    for (size_t p = 0; p < row.phases.size(); ++p) {
      const Phase& phase = row.phases[p];
      _pathFaults = phase.path;
      if (phase.path == Path::movesPort && _path != kNewPath) {
        _path = kNewPath;
        _pathMovedAtMs = _nowMs;
      }
      if (phase.aircraft == Aircraft::restartsAndFlies || phase.aircraft == Aircraft::restartsOnANewPortAndFlies) {
        _codec.restart();
        ++_run;
        _restartAtMs = _nowMs;
        _stationHeardSinceRestart.reset();
        if (phase.aircraft == Aircraft::restartsOnANewPortAndFlies) _path = kNewPath;
      }
      const bool flies = phase.aircraft != Aircraft::silent;
      if (flies && !_flying) _flyingSinceMs = _nowMs;
      _flying = flies;
      if (p == 0) _capturing = true;
      for (int t = 0; t < phase.ms; t += kStepMs) {
        std::vector<Bytes> copies;
        if (phase.replay == Replay::oneCopyThenStop && t == 0) copies.push_back(_beforeStart[0]);
        const std::vector<Bytes>* source = phase.replay == Replay::thisFlight       ? &_thisFlight
                                           : phase.replay == Replay::beforeStart    ? &_beforeStart
                                           : phase.replay == Replay::earlierLongRun ? &_earlierLongRun
                                           : phase.replay == Replay::earlierAnswers ? &_earlierAnswers
                                                                                     : nullptr;
        if (source && !source->empty()) copies.push_back((*source)[_replayed % source->size()]);
        std::vector<Bytes> first;
        if (phase.replay == Replay::farAheadTextFirst && t == 0) first.push_back(_farAhead[kText]);
        if (phase.replay == Replay::farAheadStatusAfterTheRestart && !_farAheadSent &&
            _transport->peerStats().resets > 0) {
          first.push_back(_farAhead[kStatus]);
          _farAheadSent = true;
        }
        const bool text = phase.texts == Texts::twiceASecond ? t % 500 == 0
                          : phase.texts == Texts::inItsLastThreeSteps ? t >= phase.ms - 3 * kStepMs
                                                                      : false;
        if (phase.resendsARequest && (t == 0 || t == 1000)) sendRequestOfThePhase(t == 0);
        step(phase.aircraft, text, first, copies, phase.replayers);
      }
      _capturing = false;
    }
  }

  void check(const Row& row) {
    // Deaf spells: between two statuses of the live aircraft delivered while it flies.
    std::map<std::tuple<uint8_t, int, uint32_t>, int> sentAt;
    for (const Sent& s : _sentByAircraft) sentAt[{s.id, s.run, s.number}] = s.atMs;
    size_t stale = 0;
    for (const Sent& d : _delivered) {
      auto it = sentAt.find({d.id, d.run, d.number});
      if (it == sentAt.end() || d.atMs - it->second > 500) ++stale;
    }
    EXPECT_LE(stale, row.staleAllowed) << "stale messages delivered";
    size_t textsLost = 0;
    for (const Sent& s : _sentByAircraft)
      if (s.id == kText && s.run == _run &&
          std::none_of(_delivered.begin(), _delivered.end(), [&](const Sent& d) {
            return d.id == kText && d.run == s.run && d.number == s.number;
          }))
        ++textsLost;
    EXPECT_LE(textsLost, row.textsLostAllowed) << "texts of the aircraft never delivered";
    EXPECT_LE(_longestDeafMs, row.maxDeafMs) << "the aircraft was not heard for that long";
    EXPECT_EQ(_transport->peerStats().resets, row.resets);
    EXPECT_LE(_toReplayers, row.toReplayersAllowed) << "station datagrams that reached a replaying socket";
    // Duplicates are the same datagram again, nothing else (another numbering has a counter
    // of its own).
    EXPECT_LE(_transport->peerStats().dataDuplicate, int64_t(_repeatedDatagrams)) << "duplicates counted";
    if (_restartAtMs) {
      ASSERT_TRUE(_stationHeardSinceRestart.has_value()) << "the restarted aircraft never heard the station";
      EXPECT_LE(*_stationHeardSinceRestart - *_restartAtMs, row.maxWaitForStationMs);
    }
    if (_pathMovedAtMs) {
      ASSERT_TRUE(_stationHeardSinceMove.has_value()) << "the aircraft's new port never heard the station";
      EXPECT_LE(*_stationHeardSinceMove - *_pathMovedAtMs, row.maxWaitForStationMs);
    }
    // Each request of the aircraft is handled once, however often it came.
    EXPECT_EQ(_requestsHandled, _requestsSent) << "requests of the aircraft handled";
    if (row.otherNumbering >= 0) {
      EXPECT_EQ(_transport->peerStats().dataOtherNumbering > 0, row.otherNumbering == 1) << "datagrams of another numbering";
    }
  }

  std::vector<Bytes>& thisFlight() { return _thisFlight; }

 private:
  static Bytes status(int run, uint32_t number) { return Bytes{uint8_t(run), uint8_t(number), uint8_t(number >> 8)}; }

  void step(Aircraft aircraft, const std::vector<Bytes>& copies, int replayers) {
    step(aircraft, false, {}, copies, replayers);
  }
  // `first`: copies that come before the aircraft's own datagrams of the step.
  void step(Aircraft aircraft, bool text, const std::vector<Bytes>& first, const std::vector<Bytes>& copies,
            int replayers) {
    const bool on = aircraft != Aircraft::silent;
    _aircraftOn = on;
    for (const Bytes& c : first) deliver(c, replayerNumber(int(_replayed++ % size_t(std::max(1, replayers)))));
    if (on) {
      const uint32_t number = ++_statusNumber[_run];
      Bytes d = _codec.dataDatagram(kStatus, status(_run, number));
      _sentByAircraft.push_back({kStatus, _run, number, _nowMs});
      if (_capturing) _thisFlight.push_back(d);
      _aircraftSent.push_back(d);
      sendOwn(std::move(d));
    }
    if (on && text) {
      const uint32_t number = ++_textNumber[_run];
      _sentByAircraft.push_back({kText, _run, number, _nowMs});
      sendOwn(_codec.dataDatagram(kText, status(_run, number)));
    }
    for (const Bytes& c : copies) deliver(c, replayerNumber(int(_replayed++ % size_t(std::max(1, replayers)))));
    _transport->sendData(rawMessage(kHeartbeat, {1}));
    carryStationDatagrams();
    // Deafness: since the last status of the live aircraft taken while it flies.
    if (on) {
      int last = _flyingSinceMs;
      for (const Sent& d : _delivered)
        if (d.id == kStatus && d.run == _run) last = std::max(last, d.atMs);
      _longestDeafMs = std::max(_longestDeafMs, _nowMs - last);
    }
    _clock.advance(Millis(kStepMs));
    _nowMs += kStepMs;
    carryStationDatagrams();  // resends and probes of the update timer
  }

  // The aircraft's own datagram, over the phase's path.
  void sendOwn(Bytes d) {
    switch (_pathFaults) {
      case Path::one:
      case Path::movesPort:
        deliver(std::move(d), _path);
        return;
      case Path::bothPaths:
        deliver(d, kNewPath);
        deliver(std::move(d), _path);
        return;
      case Path::faulty: {
        const size_t n = _ownSent++;
        if (n % 7 == 3) return;                        // lost
        if (n % 5 == 0) deliver(d, _path);             // duplicated on the way
        if (n % 4 == 1 && !_overtaken) {               // overtaken by the next one
          _overtaken = std::move(d);
          return;
        }
        deliver(std::move(d), _path);
        if (_overtaken) deliver(*std::exchange(_overtaken, std::nullopt), _path);
        return;
      }
    }
  }
  void sendRequestOfThePhase(bool first) {
    static constexpr uint8_t kRequestId = 60;
    if (first) {
      (void)_codec.requestDatagram(kRequestId, {}, &_requestNumber);
      ++_requestsSent;
    }
    sendOwn(_codec.seal(AircraftCodec::guarantorMessage(_requestNumber, MessageClass::request, kRequestId, Bytes{})));
  }

  void deliver(Bytes datagram, const Endpoint& from) {
    if (!_datagramsSeen.insert(datagram).second) ++_repeatedDatagrams;
    _socket->deliver(std::move(datagram), from);
  }

  // What the station sent: to the aircraft's path it is heard (and requests answered while
  // it is on); to anywhere else it is counted, the probe aside.
  void carryStationDatagrams() {
    std::vector<FakeDatagramSocket::Sent> sent = std::move(_socket->sent);
    _socket->sent.clear();
    for (const auto& s : sent) {
      const Endpoint to{s.address, s.port};
      auto opened = _codec.open(SharedBytes(s.bytes));
      ASSERT_TRUE(bool(opened));
      const bool heard = to == _path || (_pathFaults == Path::bothPaths && to == kNewPath);
      if (heard && _aircraftOn) {
        if (_restartAtMs && !_stationHeardSinceRestart) _stationHeardSinceRestart = _nowMs;
        if (_pathMovedAtMs && !_stationHeardSinceMove) _stationHeardSinceMove = _nowMs;
        for (const auto& m : opened->messages) {
          if (m.header.messageClass != MessageClass::request) continue;
          Bytes answer = _codec.responseDatagram(m.header.sequence, 44, Bytes{});
          _aircraftSent.push_back(answer);
          ++_answered;
          _socket->deliver(std::move(answer), _path);
        }
        continue;
      }
      if (to == kPath || to == kNewPath) continue;  // the aircraft's other path, dead or off
      for (const auto& m : opened->messages)
        if (m.header.messageClass != MessageClass::request || m.messageInfo.id != kProbe) ++_toReplayers;
    }
  }

  FakeClock _clock;
  FakeDatagramSocket* _socket = nullptr;
  UDPRouter _router{false, _clock, fakeSocketFactory(_socket)};
  std::unique_ptr<Transport> _transport;
  Subscription _sub;
  AircraftCodec _codec{kAircraft, kStation, cipher()};
  Endpoint _path = kPath;
  int _run = 1;
  std::map<int, uint32_t> _statusNumber, _textNumber;
  std::map<uint8_t, Bytes> _farAhead;
  bool _farAheadSent = false;
  bool _aircraftOn = false, _flying = false, _capturing = false;
  int _nowMs = 0, _flyingSinceMs = 0, _longestDeafMs = 0;
  std::optional<int> _restartAtMs, _stationHeardSinceRestart, _pathMovedAtMs, _stationHeardSinceMove;
  Path _pathFaults = Path::one;
  size_t _ownSent = 0;
  std::optional<Bytes> _overtaken;  // the aircraft's datagram the next one overtakes
  uint32_t _requestNumber = 0;
  size_t _requestsSent = 0, _requestsHandled = 0;
  Subscription _requests;
  std::vector<Bytes> _thisFlight, _beforeStart, _earlierLongRun, _earlierAnswers, _aircraftSent;
  size_t _replayed = 0, _toReplayers = 0, _answered = 0, _repeatedDatagrams = 0;
  std::set<Bytes> _datagramsSeen;  // every datagram the station got, to tell a repeat
  std::vector<Sent> _sentByAircraft, _delivered;
};

class LinkFreshness : public ::testing::TestWithParam<Row> {};

TEST_P(LinkFreshness, WhatTheStationBelievesSendsAndDelivers) {
  const Row& row = GetParam();
  LinkScene scene;
  // Only where it is replayed: the aircraft's numbering then starts 50 further on.
  if (std::any_of(row.phases.begin(), row.phases.end(),
                  [](const Phase& p) { return p.replay == Replay::beforeStart || p.replay == Replay::oneCopyThenStop; }))
    scene.makeBeforeStart();
  if (row.flownAnHourBefore) scene.flyAnHour();
  scene.makeEarlierLongRun();
  scene.makeEarlierAnswers();
  scene.run(row);
  scene.check(row);
}

using A = Aircraft;
using R = Replay;
using T = Texts;
using P = Path;

INSTANTIATE_TEST_SUITE_P(
    Rows, LinkFreshness,
    ::testing::Values(
        // The honest link: datagrams lost, duplicated and overtaken; a radio stall of
        // seconds; a new source port or a second path; the aircraft's own resend of a
        // request. Nothing of it is another numbering.
        Row{.name = "lossDuplicationAndReordering",
            .phases = {{6000, A::flies, R::none, 1, T::twiceASecond, P::faulty, true}},
            .resets = 0,
            .maxDeafMs = 200,
            .textsLostAllowed = 1,
            .otherNumbering = 0},
        Row{.name = "radioStallOfSeconds",
            .phases = {{3000, A::flies, R::none, 1, T::twiceASecond}, {5000, A::silent}, {3000, A::flies}},
            .resets = 0,
            .maxDeafMs = 0,
            .otherNumbering = 0},
        Row{.name = "newSourcePortWhileFlying",
            .phases = {{3000, A::flies}, {4000, A::flies, R::none, 1, T::twiceASecond, P::movesPort}},
            .resets = 0,
            .maxDeafMs = 0,
            .otherNumbering = 0},
        Row{.name = "secondPathWhileFlying",
            .phases = {{3000, A::flies}, {4000, A::flies, R::none, 1, T::twiceASecond, P::bothPaths}},
            .resets = 0,
            .maxDeafMs = 0,
            .otherNumbering = 0},
        Row{.name = "aircraftResendsARequest",
            .phases = {{3000, A::flies}, {3000, A::flies, R::none, 1, T::none, P::one, true}},
            .resets = 0,
            .maxDeafMs = 0,
            .otherNumbering = 0},
        // Copies of this flight while it goes on: in the window, then below it.
        Row{"replaysWhileFlying", {{3000, A::flies}, {4000, A::flies, R::thisFlight, 20}}, 0, 0},
        Row{"replaysBelowTheWindow", {{3000, A::flies}, {13000, A::flies}, {6000, A::flies, R::thisFlight, 3}}, 0, 0},
        // An earlier run of the aircraft that got further: numbers far ahead of the live ones.
        Row{"earlierLongerRunWhileFlying", {{3000, A::flies}, {6000, A::flies, R::earlierLongRun, 5}}, 0, 0},
        // Through a radio stall the copies keep coming; the aircraft is followed when it
        // comes back, and never thought restarted.
        Row{"replaysThroughAStall", {{3000, A::flies}, {5000, A::silent, R::thisFlight}, {3000, A::flies, R::thisFlight}},
            0, 0},
        // The station starts, and a copy of this flight comes before the aircraft: taken,
        // and its source sent to until the aircraft has been heard for 2 s.
        Row{"copyBeforeTheAircraftAtStart",
            {{100, A::silent, R::oneCopyThenStop}, {5000, A::flies, R::beforeStart, 4}}, 0, 0, 1, 22},
        // An earlier station run's traffic, the aircraft's answers to its requests among
        // it, while the aircraft flies and then when it is gone: no restart believed.
        Row{"earlierStationRunsAnswersReplayed",
            {{3000, A::flies}, {13000, A::flies}, {8000, A::silent, R::earlierAnswers, 3}}, 0, 0},
        // Restarts: the window expired, on its port or another one.
        Row{"restartOnItsPort", {{3000, A::flies}, {13000, A::silent}, {4000, A::restartsAndFlies}}, 1, 2200, 0, 0},
        Row{"restartOnANewPort", {{3000, A::flies}, {13000, A::silent}, {4000, A::restartsOnANewPortAndFlies}}, 1, 2200,
            0, 0, 2200},
        // Quick restarts after an 8 s flight: the new numbers fall inside the old window.
        Row{"quickRestartAfterHalfASecond", {{8000, A::flies}, {500, A::silent}, {4000, A::restartsOnANewPortAndFlies}},
            1, 2200, 0, 0, 2200},
        Row{"quickRestartAfterFourSeconds", {{8000, A::flies}, {4000, A::silent}, {4000, A::restartsOnANewPortAndFlies}},
            1, 2200, 0, 0, 2200},
        Row{"quickRestartOnItsPortWithCopiesComing",
            {{8000, A::flies}, {500, A::silent, R::thisFlight}, {4000, A::restartsAndFlies, R::thisFlight, 4}}, 1, 2200},
        // A restarted aircraft that sends, besides, an id its earlier run did not send, or
        // sent only at its end: the new run's numbers of it continue nothing followed.
        Row{"restartThenAnIdTheEarlierRunDidNotSend",
            {{40000, A::flies}, {500, A::silent}, {6000, A::restartsAndFlies, R::none, 1, T::twiceASecond}}, 1, 2200},
        Row{.name = "restartThenAnIdTheEarlierRunSentAtItsEnd",
            .phases = {{120000, A::flies, R::none, 1, T::inItsLastThreeSteps},
                       {500, A::silent},
                       {6000, A::restartsAndFlies, R::none, 1, T::twiceASecond}},
            .resets = 1,
            .maxDeafMs = 2200,
            .textsLostAllowed = 5},
        // Copies far ahead: after a confirmed restart, and of an id quiet for 12 s, beyond
        // the plausible advance; of an id whose one number came after the station started,
        // replaced by the aircraft's own.
        Row{"farAheadCopyRightAfterARestart",
            {{3000, A::flies}, {13000, A::silent}, {4000, A::restartsAndFlies, R::farAheadStatusAfterTheRestart}}, 1,
            2200},
        Row{"farAheadCopyOfAnIdQuietForTwelveSeconds",
            {{1000, A::flies, R::none, 1, T::twiceASecond},
             {13000, A::flies},
             {3000, A::flies, R::farAheadTextFirst, 1, T::twiceASecond}},
            0, 0},
        Row{"farAheadCopyAfterAnIdsFirstNumber",
            {{100, A::flies, R::none, 1, T::twiceASecond}, {3000, A::flies, R::farAheadTextFirst, 1, T::twiceASecond}},
            0, 0, 1},
        // The station starts, and a capture of the flight's first seconds comes before the
        // aircraft and is followed (each copy delivered once; its source sent to while it
        // comes and 2 s after); then the aircraft, an hour into its flight: its numbers lie
        // beyond the bound of the restart they confirm, begin a suspicion with nothing
        // followed, and are taken when its second probe is answered: unheard for two 2 s
        // and probes, two restarts believed.
        Row{.name = "captureFollowedAtStartThenTheAircraftBeyondTheBound",
            .phases = {{3000, A::silent, R::beforeStart}, {8000, A::flies}},
            .resets = 2,
            .maxDeafMs = 4400,
            .staleAllowed = 30,
            .toReplayersAllowed = 50,
            .flownAnHourBefore = true,
            .otherNumbering = 1},
        // The station starts an hour into the flight: every id's numbers taken as they come.
        Row{.name = "stationStartsAnHourIntoTheFlight",
            .phases = {{3000, A::flies, R::none, 1, T::twiceASecond}},
            .resets = 0,
            .maxDeafMs = 0,
            .flownAnHourBefore = true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace link_freshness_test
