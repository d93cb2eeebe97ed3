#pragma once
// What the shell (or a test) hands the service manager: folders, the clock, the sockets
// of the aircraft link and of pairing, the gamepad layer, and for tests the failure of
// any start-up step and the timing of the two restarts that the configuration drives.
#include <functional>
#include <memory>
#include <QString>
#include "kelvane/storage/app_database.h"
#include "common/async/completer.h"
#include "kelvane/storage/data_protector.h"
#include "varsk_transport/records/entities.h"
#include "common/errors/result.h"
#include "kelvane/manual_controls/gamepad_channel.h"
#include "kelvane/registrator/registrator.h"
#include "common/time/monotonic_clock.h"
#include "varsk_transport/src/udp/udp_router.h"
#include "kelvane/video_gate/video_gate_config.h"

class VideoGateService;
struct CodecLibraryLoad;
struct VideoSinkModuleLoad;

// The start-up steps that end start-up with an error of their own.
enum class StartupStep {
  openDatabase,
  loadConfig,
  loadControlsMapping,
  loadFlightRules,
  prepareFolders,
  droneStorage,
  videoController,
  gamepadInput,
  restoreDrone,
};

struct ServiceManagerOptions {
  // The application support folder: app.db, the key file of the data protector and the
  // tile folders live in it. Empty: the platform's per-user application data folder.
  QString appSupportFolder;
  // The folder's lock when the process took it already (the station's entry point takes
  // it before it opens the log); empty: the database takes it (see AppDatabaseOptions).
  std::shared_ptr<const FolderLock> folderLock;
  // Clock::system() when none.
  Clock* clock = nullptr;
  // Empty: the platform's protector for the support folder.
  std::shared_ptr<DataProtector> dataProtector;
  // Empty: the migration scripts shipped as resources.
  std::function<Result<QString>(const QString& name)> loadMigrationScript;
  // The main router's socket (empty: a real UDP socket).
  UDPRouter::SocketFactory routerSocketFactory;
  // Pairing: where the offer goes and the registrator router's socket.
  Endpoint registratorOfferDestination{Registrator::kDefaultBroadcastIP, Registrator::kOfferPort};
  UDPRouter::SocketFactory registratorSocketFactory;
  // The native gamepad layer; empty: SDL's game controllers. May return null (no gamepads).
  std::function<std::unique_ptr<GamepadChannel>()> gamepadChannelFactory;
  // Where the tile caches download from. elevationTileUrlTemplate: the elevation tiles'
  // URL with "{s}" (sub-domain a, b or c), "{z}", "{x}" and "{y}"; empty: the production
  // elevation tile server. mapTileServerOrigin: scheme, host and port of the base-map tile
  // server; empty: the production one (kMapTileServerOrigin).
  QString elevationTileUrlTemplate;
  QString mapTileServerOrigin;

  // Tests: a step for which this gives an error fails with it as the cause (after the
  // real work of the step ran).
  std::function<ErrorPtr(StartupStep)> failStep;
  // Tests: how the main router and the video gate are (re)started while a configuration
  // is applied or the network returns. Empty: the synchronous start of each.
  std::function<Task<Status>(UDPRouter& router, UDPConfig config)> startRouter;
  std::function<Task<Status>(VideoGateService& gate, VideoGateConfig config)> startVideoGate;
  // Tests: where the video player finds its codec library; none: the process's.
  const CodecLibraryLoad& (*videoCodecs)() = nullptr;
  // Tests: where the video player finds its video sink module; none: the process's.
  const VideoSinkModuleLoad& (*videoSinks)() = nullptr;
};
