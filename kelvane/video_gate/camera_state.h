#pragma once
// The camera's view as the last video frame and the decoded picture size give it. The
// camera-control actor and the video view follow it; the video gate sets it from each
// delivered frame, the video controller from each newly loaded picture size.

#include <cstdint>

#include "common/async/stream.h"
#include "kelvane/video_gate/video_types.h"

struct CameraViewState {
  double fovHorizontal = 0;  // degrees
  double fovVertical = 0;    // degrees, from the horizontal one and the aspect ratio
  double degPerPixel = 0;
  double zoom = 0;
  int64_t timestamp = 0;
  double aspectRatio = 0;  // width / height of the decoded picture

  static CameraViewState empty() { return {}; }
};

// Event loop only. Every assignment notifies, even when the values are unchanged.
class CameraStateNotifier : public ChangeNotifier {
 public:
  static constexpr double degreesPerRadian = 57.29577951308232;
  static constexpr double radiansPerDegree = 0.017453292519943295;

  const CameraViewState& value() const { return _value; }

  void setFromVideoData(const VideoData& data);
  void setAspectRatio(double ratio);

  // 0 when the horizontal field of view or the aspect ratio is 0 (NaN is not 0).
  static double verticalFov(double fovHorizontal, double aspectRatio);

 private:
  CameraViewState _value;
};
