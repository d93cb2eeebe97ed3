/*
 * Each setter edits a copy of the state, recomputes the vertical angle from the horizontal angle
 * and aspect ratio then held, and assigns the whole before notifying, so listeners read a matching
 * pair.
 */
#include "kelvane/video_gate/camera_state.h"

#include <cmath>

double CameraStateNotifier::verticalFov(double fovHorizontal, double aspectRatio) {
  // For a positive angle, a ratio of 0 would divide to infinity and give 180 degrees.
  if (fovHorizontal == 0 || aspectRatio == 0) return 0;
  // 90 degrees at ratio 2: tan 45° = 1, halved to 0.5, whose arctangent 26.57° doubles to 53.13°.
  return 2 * std::atan(std::tan(fovHorizontal * radiansPerDegree / 2) / aspectRatio) * degreesPerRadian;
}

void CameraStateNotifier::setFromVideoData(const VideoData& data) {
  CameraViewState next = _value;
  next.fovHorizontal = data.fov;
  next.degPerPixel = data.deg_per_pixel;
  next.zoom = data.zoom;
  next.timestamp = data.timestamp;
  next.fovVertical = verticalFov(next.fovHorizontal, next.aspectRatio);
  _value = next;
  notifyListeners();
}

void CameraStateNotifier::setAspectRatio(double ratio) {
  CameraViewState next = _value;
  next.aspectRatio = ratio;
  next.fovVertical = verticalFov(next.fovHorizontal, next.aspectRatio);
  _value = next;
  notifyListeners();
}
