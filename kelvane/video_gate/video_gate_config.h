#pragma once

#include <cstdint>

// What the video gate takes from the application configuration.
struct VideoGateConfig {
  static constexpr uint16_t defaultPort = 30000;
  uint16_t video_gate_port = defaultPort;

  // From any configuration record with a `video_gate_port` field.
  template <typename AppConfig>
  static VideoGateConfig from(const AppConfig& config) {
    return VideoGateConfig{static_cast<uint16_t>(config.video_gate_port)};
  }
};
