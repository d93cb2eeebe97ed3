#pragma once
// A fence whose 14 points wind round one place on the screen so that every edge's split
// from a tap there would cross the ring, and that place: the taps' refusal, for the rules'
// tests and for the window's. Screen pixels of a 1280 x 800 window; the points, each
// 34 px or more from the tap, stay clear of the panels at its right.
#include <vector>

#include "kelvane/map_view/map_camera.h"

namespace maparea {

inline const std::vector<mapview::ScreenPoint>& windingFenceScreenPoints() {
  static const std::vector<mapview::ScreenPoint> points = [] {
    const double units[][2] = {{0, 0},         {-0.523, -0.729}, {1, 0},         {1.021, -0.222}, {1.368, -0.947},
                               {1.526, -0.873}, {0.5, 1},        {1.557, -0.736}, {1.256, 1.346}, {1.703, -0.440},
                               {1.905, 1.741}, {1.017, 1.928},   {-0.721, 0.165}, {0.663, 1.332}};
    std::vector<mapview::ScreenPoint> out;
    for (const auto& u : units) out.push_back({300 + 150 * u[0], 500 - 150 * u[1]});
    return out;
  }();
  return points;
}
inline constexpr mapview::ScreenPoint kWindingTap{300 + 150 * 0.413, 500 - 150 * 0.792};

}  // namespace maparea
