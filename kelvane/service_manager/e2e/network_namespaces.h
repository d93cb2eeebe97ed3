#pragma once
// Two network namespaces joined by a veth pair, for the end-to-end test: the station's
// and the aircraft's, each with its end of the pair addressed and up (and loopback up).
// The namespaces are made with `ip netns` and deleted again when the object goes, so a
// failing test leaves nothing behind.
//
// A socket stays in the namespace it was made in, so one thread can serve both sides:
// the test moves its thread into the station's namespace (everything the station opens
// lands there) and makes each aircraft-side socket inside inAircraft(), which moves the
// thread over for that call only.
//
// Needs root and the `ip` tool; create() says plainly why it could not be done.
#include <functional>
#include <memory>
#include <string>

#include "common/errors/result.h"

class NetworkNamespaces {
 public:
  struct Side {
    std::string name;     // kelv_st_<pid> / kelv_ac_<pid>
    std::string veth;     // its end of the pair
    std::string address;  // with /24
    int fd = -1;          // /var/run/netns/<name>, open
  };

  // A text saying why the namespaces cannot be made here, or empty when they can be tried.
  static std::string unsupportedReason();
  static Result<std::unique_ptr<NetworkNamespaces>> create(const std::string& stationAddress,
                                                           const std::string& aircraftAddress);
  // Returns the calling thread to the namespace it had at create(), then deletes both.
  ~NetworkNamespaces();
  NetworkNamespaces(const NetworkNamespaces&) = delete;
  NetworkNamespaces& operator=(const NetworkNamespaces&) = delete;

  // Moves the calling thread into the station's namespace (until the destructor).
  Status enterStation();
  // Runs fn with the calling thread in the aircraft's namespace, then moves it back to the
  // namespace it was in. A failed move back aborts: nothing may run in the wrong one.
  void inAircraft(const std::function<void()>& fn);

  const Side& station() const { return _station; }
  const Side& aircraft() const { return _aircraft; }

 private:
  NetworkNamespaces() = default;
  static Status run(const std::string& ip, const std::vector<std::string>& args);

  std::string _ip;
  int _original = -1;
  bool _entered = false;  // the thread was moved into the station's namespace
  Side _station, _aircraft;
};
