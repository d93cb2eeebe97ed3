// The configuration side of the service manager: a new configuration applied to the
// running services one at a time (the newest waiting its turn), and the main router's
// restart, which a configuration and the network's return both ask for.
#include <exception>
#include "common/logger/logger.h"
#include "kelvane/registrator/registrator_config.h"
#include "kelvane/service_manager/service_manager.h"

namespace {

// A service of the link that could not start when the configuration was applied.
const ReportText kFailedToInitialize{"ServiceManager", QT_TRANSLATE_NOOP("ServiceManager", "Failed to initialize")};

}  // namespace

Task<> ServiceManager::onConfigChanged(AppConfig next) {
  Lifetime::Token alive = _life.token();
  if (_isApplyingConfig) {
    // Not lost: the running application applies the newest configuration when it ends.
    _pendingConfig = std::move(next);
    logInfo("Config is already being applied; the newest configuration follows when it ends.");
    co_return;
  }
  auto applying = _applyConfig(std::move(next));
  Status applied = co_await std::move(applying);
  if (alive.expired()) co_return;
  if (!applied.ok() && _reporter) _reporter->reportUserError(makeUserError("Failed to apply config", applied.error()));
}

Task<Status> ServiceManager::_applyConfig(AppConfig config) {
  Lifetime::Token alive = _life.token();
  if (_isApplyingConfig) {
    _pendingConfig = std::move(config);
    co_return Status(makeInternalError("Config is already being applied"));
  }
  _isApplyingConfig = true;
  Status first;
  bool isFirst = true;
  for (;;) {
    auto applying = applyOnce(std::move(config));
    Status applied = co_await std::move(applying);
    if (alive.expired()) co_return applied;
    if (isFirst) first = applied;
    else if (!applied.ok() && _reporter) _reporter->reportUserError(makeUserError("Failed to apply config", applied.error()));
    isFirst = false;
    if (!_pendingConfig) break;
    config = std::move(*_pendingConfig);
    _pendingConfig.reset();
  }
  _isApplyingConfig = false;
  co_return first;
}

Task<Status> ServiceManager::applyOnce(AppConfig config) {
  Lifetime::Token alive = _life.token();
  try {
    setLoggerLevel(config.debugLogsEnabled ? LogLevel::fine : LogLevel::info);
    logInfo("Applying new config to running services...");
    _config = config;
    (void)_registrator->applyConfig(RegistratorConfig::from(config));

    // A router restart under way (the network came back) ends first; then this
    // configuration decides.
    while (_isRestartingUdp) {
      Completer<Unit> done;
      _udpRestartWaiters.push_back(done);
      auto waiting = done.wait();
      (void)co_await std::move(waiting);
      if (alive.expired()) co_return Status();
    }
    // Refused ports bind nothing (not one cut to 16 bits, not one the system picks for
    // 0, not a port of another service): the link and the video gate stay stopped until
    // a sound configuration comes, and the pilot is told why.
    if (ErrorPtr refused = _config.portError()) {
      _udpRouter->stop();
      _routerConfig.reset();
      _videoGateService->stop();
      _videoGatePort.reset();
      _reporter->reportUserError(kFailedToInitialize, refused);
      co_return Status();
    }
    const UDPConfig wanted{_config.networkInterfaceIp.toStdString(), static_cast<uint16_t>(_config.telemetryListenPort)};
    if (!_udpRouter->running() || _routerConfig != wanted) {
      _interfacePresent = InterfacePresence::unset;
      auto restarting = _restartUdpRouter();
      Status restarted = co_await std::move(restarting);
      if (alive.expired()) co_return Status();
      if (!restarted.ok()) _reporter->reportUserError(kFailedToInitialize, restarted.error());
    }

    const uint16_t videoPort = static_cast<uint16_t>(_config.videoGatePort);
    if (!_videoGateService->isRunning() || _videoGatePort != videoPort) {
      _videoGateService->stop();
      _videoGatePort.reset();
      VideoGateConfig gateConfig;
      gateConfig.video_gate_port = videoPort;
      auto starting = _options.startVideoGate(*_videoGateService, gateConfig);
      Status started = co_await std::move(starting);
      if (alive.expired()) co_return Status();
      if (started.ok()) _videoGatePort = videoPort;
      else _reporter->reportUserError(kFailedToInitialize, started.error());
    }
    logInfo("VideoGate started on port " + std::to_string(_config.videoGatePort));
    logInfo("All services started with new config.");
  } catch (const std::exception& e) {
    co_return Status(makeInternalError(e.what()));
  }
  co_return Status();
}

Task<Status> ServiceManager::_restartUdpRouter() {
  Lifetime::Token alive = _life.token();
  if (_isRestartingUdp) co_return Status(makeInternalError("UDP service is already restarting"));
  _isRestartingUdp = true;
  Status result;
  try {
    _udpRouter->stop();
    _routerConfig.reset();
    const UDPConfig wanted{_config.networkInterfaceIp.toStdString(), static_cast<uint16_t>(_config.telemetryListenPort)};
    if (ErrorPtr refused = _config.portError()) {
      result = Status(refused);  // also when the network comes back: stays stopped
    } else {
      auto starting = _options.startRouter(*_udpRouter, wanted);
      result = co_await std::move(starting);
      if (alive.expired()) co_return result;
    }
    if (result.ok()) {
      _routerConfig = wanted;
      logInfo("UDP service restarted on " + wanted.address + ":" + std::to_string(wanted.port));
    }
  } catch (const std::exception& e) {
    result = Status(makeInternalError(e.what()));
  }
  _isRestartingUdp = false;
  std::vector<Completer<Unit>> waiters;
  waiters.swap(_udpRestartWaiters);
  for (auto& waiter : waiters) waiter.complete(Unit{});
  co_return result;
}

Task<> ServiceManager::restartAfterNetworkUp() {
  Lifetime::Token alive = _life.token();
  auto restarting = _restartUdpRouter();
  Status restarted = co_await std::move(restarting);
  if (alive.expired()) co_return;
  if (!restarted.ok()) logError("Failed to restart UDP service", restarted.error());
}
