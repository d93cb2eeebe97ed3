#pragma once
// How a call that runs listeners learns that one of them destroyed its object, without
// the reference count of a lifetime token: in a process with threads (the station's),
// copying a token costs two atomic operations, and a call made for every datagram
// received should not pay them. The object holds an Owner; each such call keeps a
// DestructionWatch on its stack while it runs, and the Owner's destructor marks every
// watch under way (calls nest: a listener may start another). On the one event loop only.

class DestructionWatch {
 public:
  class Owner {
   public:
    Owner() = default;
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    ~Owner() {
      for (DestructionWatch* w = _watches; w; w = w->_outer) w->_destroyed = true;
    }

   private:
    friend class DestructionWatch;
    DestructionWatch* _watches = nullptr;
  };

// The owner keeps the address of a watch on the stack only until the watch goes.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
  explicit DestructionWatch(Owner& owner) : _owner(&owner), _outer(owner._watches) { owner._watches = this; }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  ~DestructionWatch() {
    if (!_destroyed) _owner->_watches = _outer;
  }
  DestructionWatch(const DestructionWatch&) = delete;
  DestructionWatch& operator=(const DestructionWatch&) = delete;

  // The owner's object is gone: touch nothing of it.
  bool destroyed() const { return _destroyed; }

 private:
  Owner* _owner;
  DestructionWatch* _outer;
  bool _destroyed = false;
};
