// A terrain download over a stored sector, on the real station: the sector's elevation is
// in memory from the start-up warm-up, a new download overlapping it takes the shared
// tile from memory, and the aircraft then flies over that tile. The height under the
// aircraft still comes from the stored tile, and both sectors end stored.
#include <gtest/gtest.h>

#include <QDir>
#include <QSaveFile>

#include "testkit/http/ddm_tile.h"
#include "testkit/http/local_http_server.h"
#include "testkit/http/tile_png.h"
#include "testkit/station/service_manager_harness.h"
#include "testkit/transport/aircraft_peer.h"
#include "vestrel/src/utils/mercator.h"
#include "kelvane/app/aircraft_state/vehicle_position_data.h"
#include "kelvane/app/station/station.h"
#include "kelvane/app/station/tests/stored_sector.h"
#include "kelvane/terrain/terrain_sector_db_service.h"
#include "zelkora/types/manet/vehicle_position_gen.h"
#include "zelkora/types/manet/vehicle_status_gen.h"

namespace terrain_download_test {

using namespace smtest;

const char* const kKeyHex = "5A1F00C3D2E1F0A9B8C7D6E5F4031221";
constexpr uint32_t kAircraft = 0x0A0000F2;
constexpr int kX = 8570;
constexpr int kY = 5740;

// The stored tile: 100..130 m. The server's tiles are 400 m everywhere, so a height from
// the server's copy of the shared tile would show.
QByteArray storedTile() {
  return ddmTile(2, [](int column, int row) { return 100.0f + 10.0f * float(column + 2 * row); });
}

HttpTestResponse served(const HttpTestRequest& request) {
  if (request.path.startsWith("/srtm/")) return HttpTestResponse::ok(flatDdmTile(400));
  HttpTestResponse ok = HttpTestResponse::ok(tilePng(qRgb(120, 20, 20)));
  ok.contentType = "image/png";
  return ok;
}

struct TerrainStation : Harness {
  LocalHttpServer tiles;
  std::unique_ptr<Station> station;
  std::unique_ptr<AircraftPeer> peer;

  ~TerrainStation() {
    peer.reset();
    if (station && station->started()) (void)spinTask(station->stop(), 20000);
    station.reset();
  }

  // The paired aircraft and a finished sector of tile (kX, kY), stored with its file.
  void storeSector() {
    seed(loopbackConfig(), {drone(kAircraft, kKeyHex)});
    storeOneTileSector(dir.path(), clock, kX, kY, storedTile());
  }

  void start() {
    ASSERT_TRUE(tiles.start());
    tiles.setFallback(served);
    options.elevationTileUrlTemplate = tiles.origin() + QStringLiteral("/srtm/{z}/{y}/{x}.ddm?s={s}");
    options.mapTileServerOrigin = tiles.origin();
    StationOptions o;
    o.clock = &clock;
    o.services = options;
    o.container.networkAddressLister = [this] { return listing; };
    station = std::make_unique<Station>(std::move(o));
    ASSERT_TRUE(spun(station->start(), 20000).ok());

    AircraftPeer::Config c;
    c.self = NodeAddress(kAircraft);
    c.station = NodeAddress(station->services().config().manetAddress);
    c.keyHex = kKeyHex;
    c.clock = &clock;
    auto made = AircraftPeer::start(c);
    ASSERT_TRUE(made.ok());
    peer = std::move(made).value();
    peer->setStation(*station->services().udpRouter().localEndpoint());
    peer->sendData(QuelmoProtocolMessage::of(VehicleStatus::messageId, VehicleStatus{}));
    DroneManager* active = station->services().activeDroneManager().value().get();
    ASSERT_NE(active, nullptr);
    ASSERT_TRUE(spinUntil([&] { return !active->droneController().transport().endpoints().empty(); }, 3000));
  }

  void sendPosition(double lat, double lon) {
    VehiclePosition p;
    p.lat = static_cast<int32_t>(std::lround(lat * 1e7));
    p.lon = static_cast<int32_t>(std::lround(lon * 1e7));
    p.alt_el = 500'000;  // mm
    p.alt_gnd = kUnavailable;
    p.att_q_ned = {32767, 0, 0, 0};
    p.home_lla.lat = kUnavailable;
    p.home_lla.lon = kUnavailable;
    peer->sendData(QuelmoProtocolMessage::of(VehiclePosition::messageId, p));
  }
};

TEST(TerrainDownloadStation, ADownloadOverAStoredSectorKeepsItsHeightsUnderTheAircraft) {
  TerrainStation h;
  h.storeSector();
  ASSERT_NO_FATAL_FAILURE(h.start());
  Station& station = *h.station;
  TerrainCacheService& terrain = station.services().terrainCacheService();
  ASSERT_TRUE(spinUntil([&] { return terrain.hasTileInMemory(14, kX, kY); }, 10000));

  // Two tiles: the stored one and its east neighbour.
  TerrainSectorsNotifier& sectors = station.map()->terrain.sectors();
  auto running = sectors.downloadSector(tileRowLatitude(kY + 1) + 1e-6, tileColumnLongitude(kX) + 1e-6,
                                        tileRowLatitude(kY) - 1e-6, tileColumnLongitude(kX + 2) - 1e-6);
  ASSERT_TRUE(spinUntil(
      [&] {
        const TerrainSectorList& listed = sectors.sectors();
        return listed.size() == 2u && !listed[0].isDownloading && !listed[1].isDownloading;
      },
      60000));
  EXPECT_EQ(h.tiles.requestCount(QByteArrayLiteral("/srtm/14/") + QByteArray::number(kY) + "/" +
                                 QByteArray::number(kX) + ".ddm"),
            0);

  // Over the middle of the shared tile, heights 100 to 130 m.
  const double lat = (tileRowLatitude(kY) + tileRowLatitude(kY + 1)) / 2;
  const double lon = (tileColumnLongitude(kX) + tileColumnLongitude(kX + 1)) / 2;
  AircraftState& aircraft = *station.aircraft();
  h.sendPosition(lat, lon);
  ASSERT_TRUE(h.advanceUntil([&] { return aircraft.vehiclePositionDataProvider().value().has_value(); }));
  const std::optional<double> under = aircraft.terrainElevationAtDroneProvider().value();
  ASSERT_TRUE(under.has_value());
  EXPECT_GE(*under, 100.0);
  EXPECT_LE(*under, 130.0);
  // And again, for every later position over it.
  h.sendPosition(lat + 1e-4, lon);
  h.advance(Millis(300));
  ASSERT_TRUE(aircraft.terrainElevationAtDroneProvider().value().has_value());
  EXPECT_EQ(spun(station.services().terrainSectorDbService().loadAll())->size(), 2u);
}

}  // namespace terrain_download_test
