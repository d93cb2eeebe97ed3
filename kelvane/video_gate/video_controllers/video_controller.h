#pragma once
// The video output the service manager, the video view and the camera actor use.
// Event loop only.

#include <cstdint>
#include <optional>

#include "common/async/completer.h"
#include "common/async/stream.h"
#include "kelvane/video_gate/video_types.h"

struct VideoSize {
  double width = 0;
  double height = 0;
  bool operator==(const VideoSize&) const = default;
};

class VideoController {
 public:
  virtual ~VideoController() = default;

  // Decoded picture size; none until known. Notifies only on a change.
  virtual ValueNotifier<std::optional<VideoSize>>& videoSize() = 0;
  // Id of the surface the player renders into; none until one exists.
  virtual ValueNotifier<std::optional<int64_t>>& texture() = 0;
  // Time stamp of the last VideoData handed to the player (0 before the first).
  virtual ValueNotifier<int64_t>& frameTimestamp() = 0;

  // Feeds the frames of the stream to the player from now on, in place of any earlier
  // source. The stream must outlive the subscription (clearDataSource or stop ends it).
  virtual Task<> addDataSource(BroadcastStream<VideoData>* stream) = 0;
  virtual void clearDataSource() = 0;
  virtual Task<> stop() = 0;
};
