/*
 * Runs a whole station in the test process, with its main window, a local tile server, a test
 * clock and a simulated aircraft. start() brings these up in order of dependence and returns the
 * first failure: tile server, application folder, station, window, then the peer if the options
 * ask for it. The destructor takes peer, window and station down in the reverse order. The helpers
 * after start() use the station, window or peer without null checks, so they need a start that got
 * that far.
 */
#include "testkit/station/flight_station.h"

#include <QQuickWindow>

#include "testkit/http/ddm_tile.h"
#include "testkit/http/tile_png.h"
#include "zelkora/types/manet/vehicle_status_gen.h"

using namespace smtest;

// The shade runs from 90 to 153 and depends on the position: x 1, y 2 gives 90 + 33 = 123.
// Satellite tiles are red, the others green.
QRgb tileColour(bool satellite, int x, int y) {
  const int shade = 90 + (x * 7 + y * 13) % 64;
  return satellite ? qRgb(shade, 20, 20) : qRgb(20, shade, 20);
}

// Accepts both colours of tileColour() with some slack: the strong channel is at least 90, and the
// weak ones, drawn as 20, stay below 40.
bool isTileColour(QRgb c) {
  const bool red = qRed(c) >= 90 && qGreen(c) < 40 && qBlue(c) < 40;
  const bool green = qGreen(c) >= 90 && qRed(c) < 40 && qBlue(c) < 40;
  return red || green;
}

namespace {

// A 2 x 2 DDM elevation tile of heights 400, 410 (north row), 420, 430 m.
HttpTestResponse elevationTile() {
  // Column 1 of row 1 gives 400 + 10 * 3 = 430.
  return HttpTestResponse::ok(ddmTile(2, [](int column, int row) { return 400.0f + 10.0f * float(column + 2 * row); }));
}

Status failure(const char* what) { return makeInternalError(what); }

}  // namespace

// Elevation: "/srtm/z/y/x.ddm". Map: "", ArcGIS, rest, services, <set>, MapServer, tile, z, y, x
HttpTestResponse stationTile(const HttpTestRequest& request) {
  if (request.path.startsWith("/srtm/")) return elevationTile();
  const QList<QByteArray> parts = request.path.split('/');
  // The leading slash makes an empty first part, so
  // "/ArcGIS/rest/services/World_Imagery/MapServer/tile/15/11/17" splits into 10, with y 11 in
  // parts[8] and x 17 in parts[9]. The zoom level has no effect on the colour.
  if (parts.size() != 10) return HttpTestResponse::withStatus(404);
  HttpTestResponse ok =
      HttpTestResponse::ok(tilePng(tileColour(parts[4] == "World_Imagery", parts[9].toInt(), parts[8].toInt())));
  ok.contentType = "image/png";
  return ok;
}

FlightStation::FlightStation(FlightStationOptions options) : _options(std::move(options)) {
  languageCode.set(_options.languageCode);
}

FlightStation::~FlightStation() {
  // The window was given pointers to the station's services, so it has to go before the station
  // does.
  peer.reset();
  window.reset();
  // station is null when start() failed before making it. Stopping is a task, so it is run to its
  // end here, within a time limit, before the object is destroyed.
  if (station) (void)spinTask(station->stop(), 20000);
  station.reset();
}

Status FlightStation::start() {
  // Must come first: the tile URLs below are built from the server's origin.
  if (!tiles.start()) return failure("the tile server could not listen");
  tiles.setFallback(_options.tiles ? _options.tiles : LocalHttpServer::Handler(stationTile));
  std::vector<RegisteredDrone> drones;
  if (_options.pairedAircraft) drones.push_back(drone(kAircraft, kKeyHex));
  h.options.elevationTileUrlTemplate = tiles.origin() + QStringLiteral("/srtm/{z}/{y}/{x}.ddm?s={s}");
  h.options.mapTileServerOrigin = tiles.origin();
  h.seed(loopbackConfig(), std::move(drones));
  // A fatal assertion inside a helper returns only from that helper, so start() has to ask whether
  // one failed.
  if (::testing::Test::HasFatalFailure()) return failure("the application folder could not be seeded");
  if (_options.prepareFolder) _options.prepareFolder(h);
  if (::testing::Test::HasFatalFailure()) return failure("the application folder could not be prepared");

  StationOptions o;
  o.clock = &h.clock;
  o.services = h.options;
  o.container.networkAddressLister = [this] { return h.listing; };
  station = std::make_unique<Station>(std::move(o));
  const Status started = spun(station->start(), 20000);
  if (!started.ok()) return started;

  StateContainer& c = station->container();
  MainApplicationInputs inputs = containerWindowInputs(c, languageCode, h.clock);
  // Without exitStopsTheStation the window gets no dispose action, and stopping is left to the
  // destructor.
  inputs.dispose = {};
  if (_options.exitStopsTheStation) inputs.dispose = [s = station.get()] { return s->stop(); };
  inputs.maintenance = station->maintenanceSources();
  inputs.flight = station->flightSources();
  // The controls page detects and captures over the station's own gamepad events and keys.
  inputs.controls = ControlsMappingSources{&station->services().gamepadService(), &station->services().keyEventHub()};
  inputs.tileServerOrigin = tiles.origin();
  window = std::make_unique<LoadedWindow>(std::move(inputs), _options.windowSize);
  if (!window->loaded().ok()) return window->loaded();
  if (_options.loaded) _options.loaded(*window);
  if (!window->settle()) return failure("the page stack did not settle");
  // What waits for the window's first frame (the video's surface) is there from here on.
  if (!spinUntil([this] { return window->app().shell().windowShown(); }))
    return failure("the window never showed its first frame");
  screen = qobject_cast<QQuickItem*>(window->topPage());
  if (!screen || screen->objectName() != QStringLiteral("droneScreen")) return failure("the drone screen is not shown");
  // When no peer is started here, peer stays null until the test calls startPeer() itself.
  return _options.pairedAircraft && _options.startsPeer ? startPeer() : Status();
}

AircraftPeer::Config FlightStation::peerConfig() {
  AircraftPeer::Config c;
  c.self = NodeAddress(kAircraft);
  c.station = NodeAddress(station->services().config().manetAddress);
  c.keyHex = kKeyHex;
  c.clock = &h.clock;
  return c;
}

std::optional<Endpoint> FlightStation::routerEndpoint() const { return station->services().udpRouter().localEndpoint(); }

Status FlightStation::startPeer() {
  auto made = AircraftPeer::start(peerConfig());
  if (!made.ok()) return made.error();
  peer = std::move(made).value();
  const auto local = routerEndpoint();
  if (!local) return failure("the station's router has no local endpoint");
  // The peer needs the router's address before sendData() below has somewhere to send.
  peer->setStation(*local);
  // The station learns the aircraft's endpoint from its first datagram.
  peer->sendData(QuelmoProtocolMessage::of(VehicleStatus::messageId, VehicleStatus{}));
  return awaitAircraftHeard();
}

Status FlightStation::awaitAircraftHeard() {
  DroneManager* active = activeDrone();
  if (!active) return failure("the paired aircraft is not active");
  // Having an endpoint for the aircraft is the sign that its datagram has arrived and been
  // handled.
  if (!spinUntil([&] { return !active->droneController().transport().endpoints().empty(); }, 3000))
    return failure("the station never heard the aircraft");
  return {};
}

QQuickItem* FlightStation::item(const char* name) const { return qobject_cast<QQuickItem*>(findByName(screen, name)); }

QImage FlightStation::grab() const { return window->window()->grabWindow(); }

void FlightStation::sendFromAircraft(const QuelmoProtocolMessage& message) {
  peer->sendData(message);
  h.flush();
  // The condition is never true, so this spins for the full time and lets the station take in the
  // message before the caller looks.
  spinUntil([] { return false; }, 20);
}

DroneManager* FlightStation::activeDrone() const {
  // A borrowed pointer, which awaitAircraftHeard() checks for null in case no aircraft is active.
  return station->services().activeDroneManager().value().get();
}
