#pragma once
// The shapes of a vector layer, each made when a frame first needs it and kept.
//
// A layer may hold far more than it shows (thousands of stored geo-fences, most of them
// far away): an entry is known by a box, the zoom-0 world pixels of everything it may
// draw (its strokes' widths aside), and its maker runs once, at the first frame whose
// view meets that box; its shapes are prepared then. So a change of the layer's data
// costs the boxes, and a frame what is in view and what comes into view in it.
//
// A set is shared: every layer given it (the main and the inset map, a map made anew at
// a swap of the views) draws what any of them has made; nothing is made twice. Makers
// run on the thread that frames the layers while the event loop's thread waits for them
// (Qt Quick's scene-graph synchronisation): they must read only what they captured.

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "kelvane/map_view/map_frame.h"

namespace mapview {

template <typename Shape, typename Prepared>
class ShapeSet {
 public:
  using Make = std::function<std::vector<Shape>()>;
  // An entry's maker, and its shapes once made: a later set may take either over.
  using Maker = std::shared_ptr<const Make>;
  using Made = std::shared_ptr<const std::vector<Prepared>>;

  // An entry made at the first frame that meets its box. An empty box is never drawn.
  void add(WorldBox box, Make make) { add(box, std::make_shared<const Make>(std::move(make))); }
  void add(WorldBox box, Maker maker) { _entries.push_back(Entry{box, std::move(maker), nullptr}); }
  // An entry made before (by an earlier set).
  void add(WorldBox box, Made made) { _entries.push_back(Entry{box, nullptr, std::move(made)}); }
  // An entry made now; its box is its shapes'.
  void add(std::vector<Shape> shapes) {
    auto made = std::make_shared<std::vector<Prepared>>();
    WorldBox box;
    for (Shape& s : shapes) {
      made->push_back(prepare(std::move(s)));
      box.add(made->back().box);
    }
    add(box, Made(std::move(made)));
  }

  size_t size() const { return _entries.size(); }
  size_t madeCount() const {
    size_t n = 0;
    for (const Entry& e : _entries) n += e.shapes ? 1 : 0;
    return n;
  }
  // An entry's shapes (null while not made), and its maker (null once made).
  Made made(size_t i) const { return _entries[i].shapes; }
  Maker maker(size_t i) const { return _entries[i].make; }
  void reserve(size_t entries) { _entries.reserve(entries); }

  // Appends, in order, what the entries in the camera's view draw, making those not made
  // yet while mayMake() allows. Returns false when an entry in view was left unmade (the
  // frame lacks it: a later frame makes it).
  template <typename Out, typename MayMake>
  bool appendFrame(const MapCamera& camera, Out& out, MayMake&& mayMake) const {
    bool complete = true;
    for (const Entry& e : _entries) {
      if (!boxInView(e.box, camera)) continue;
      if (!e.shapes) {
        if (!mayMake()) {
          complete = false;
          continue;
        }
        auto made = std::make_shared<std::vector<Prepared>>();
        for (Shape& s : (*e.make)()) made->push_back(prepare(std::move(s)));
        e.shapes = std::move(made);
        e.make = nullptr;  // what it captured goes
      }
      for (const Prepared& p : *e.shapes) append(p, camera, out);
    }
    return complete;
  }

 private:
  static PreparedPolygon prepare(PolygonShape s) { return preparePolygon(std::move(s)); }
  static PreparedPolyline prepare(PolylineShape s) { return preparePolyline(std::move(s)); }
  template <typename Out>
  static void append(const PreparedPolygon& p, const MapCamera& c, Out& out) {
    appendPolygon(p, c, out);
  }
  template <typename Out>
  static void append(const PreparedPolyline& p, const MapCamera& c, Out& out) {
    appendPolyline(p, c, out);
  }

  struct Entry {
    WorldBox box;
    mutable Maker make;
    mutable Made shapes;
  };
  std::vector<Entry> _entries;
};

using PolygonSet = ShapeSet<PolygonShape, PreparedPolygon>;
using PolylineSet = ShapeSet<PolylineShape, PreparedPolyline>;

}  // namespace mapview
