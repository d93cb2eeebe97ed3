#pragma once
// FlightStation: the running station as a pilot meets it, for the flight screen's tests.
// The real Station on a fresh application folder (fake clock, sockets on 127.0.0.1), its
// window loaded offscreen on the main flight screen under the QML warning trap, base-map
// tiles from a local tile server, and, unless asked otherwise, a paired aircraft whose
// side of the link is an AircraftPeer the station already hears.
//
//   FlightStation fs;
//   ASSERT_TRUE(fs.start().ok());
//   fs.sendFromAircraft(QuelmoProtocolMessage::of(VehicleStatus::messageId, status));
//   ASSERT_TRUE(fs.advanceUntil([&] { return textOfItem(fs.screen, "altitude") == "..."; }));
//
// Tiles: the station's tile caches and the map view download from the local tile server.
// By default every satellite and street tile is one colour encoding its place
// (tileColour / isTileColour), so a grabbed picture tells where tiles landed, and every
// elevation tile ("/srtm/z/y/x.ddm") is a small DDM tile of heights 400 to 430 m. Waits are
// bounded in real time; protocol time runs only when the test advances the fake clock.

#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QQuickItem>
#include <QSize>
#include <QString>

#include "testkit/transport/aircraft_peer.h"
#include "testkit/station/loaded_window.h"
#include "testkit/http/local_http_server.h"
#include "testkit/station/service_manager_harness.h"
#include "kelvane/app/station/station.h"

struct FlightStationOptions {
  // A paired aircraft stored before start, and its peer started and heard.
  bool pairedAircraft = true;
  // The paired aircraft's peer is started by start(), on the calling thread; false leaves
  // it to the caller (an aircraft on a thread of its own starts its peer there from
  // peerConfig() and routerEndpoint(), while this thread waits in awaitAircraftHeard()).
  bool startsPeer = true;
  // The window's size (none: the size it opens at on the offscreen platform's screen).
  std::optional<QSize> windowSize = QSize(1280, 800);
  // The station's language ("" follows the system's, which the window reads as "en").
  QString languageCode;
  // Answers the tile server gives; none: tileColour tiles for "/…/z/y/x" paths and DDM
  // tiles for "/srtm/…" paths.
  LocalHttpServer::Handler tiles;
  // Called once the window has loaded, before any event is handled: the window as its
  // first frame will find it.
  std::function<void(LoadedWindow&)> loaded;
  // Called once the application folder is seeded, before the station is made: what the
  // station will find there (a damaged file, a missing key) and the harness's options.
  std::function<void(smtest::Harness&)> prepareFolder;
  // The window's exit sequence disposes the station, as the running station's does
  // (else it disposes nothing, and the station is stopped when the test ends).
  bool exitStopsTheStation = false;

  static FlightStationOptions withoutAircraft() {
    FlightStationOptions o;
    o.pairedAircraft = false;
    return o;
  }
  // These options in the given language (a language-parameterised test's GetParam()).
  FlightStationOptions inLanguage(const char* code) const {
    FlightStationOptions o = *this;
    o.languageCode = QString::fromLatin1(code);
    return o;
  }
};

class FlightStation {
 public:
  static constexpr uint32_t kAircraft = 0x0A0000F2;
  static constexpr const char* kKeyHex = "5A1F00C3D2E1F0A9B8C7D6E5F4031221";

  explicit FlightStation(FlightStationOptions options = {});
  ~FlightStation();
  FlightStation(const FlightStation&) = delete;
  FlightStation& operator=(const FlightStation&) = delete;

  // Starts the tile server, the station, the window and the peer; none, or what failed.
  // The window shows the drone screen (`screen`) at the options' size once it returns.
  Status start();

  // The item of that object name on the drone screen.
  QQuickItem* item(const char* name) const;
  QImage grab() const;
  // Sends a data message from the aircraft and lets the station's socket take it in.
  void sendFromAircraft(const QuelmoProtocolMessage& message);
  // Advances the fake clock in 100 ms steps, running the event loop, until done() holds.
  bool advanceUntil(const std::function<bool()>& done, Millis limit = Millis(10000)) {
    return h.advanceUntil(done, limit);
  }
  // The station's active aircraft link (null when none).
  DroneManager* activeDrone() const;
  // The paired aircraft's peer as start() makes it (the fake clock: a peer on another
  // thread takes the system clock instead), and where it sends: the station's router.
  AircraftPeer::Config peerConfig();
  std::optional<Endpoint> routerEndpoint() const;
  // Waits (the event loop running, up to 3 s) until the station has heard the paired
  // aircraft; none, or what failed.
  Status awaitAircraftHeard();
  FlightScreen& flight() { return window->app().flightScreen(); }

  smtest::Harness h;
  LocalHttpServer tiles;
  ValueHolder<QString> languageCode{QString()};
  std::unique_ptr<Station> station;
  std::unique_ptr<LoadedWindow> window;
  std::unique_ptr<AircraftPeer> peer;
  QQuickItem* screen = nullptr;

 private:
  Status startPeer();
  FlightStationOptions _options;
};

// The default tile server's answer (see above); tests that hold or fail some tiles pass
// the others on to it.
HttpTestResponse stationTile(const HttpTestRequest& request);

// The colour of the default tile server's tile: satellite tiles are shades of dark red,
// street tiles shades of dark green, both far from the map's light-grey background.
QRgb tileColour(bool satellite, int x, int y);
bool isTileColour(QRgb c);
