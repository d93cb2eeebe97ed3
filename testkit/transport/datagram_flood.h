#pragma once
// A flood of copies of one datagram on a loopback port, and what it does to the one event
// loop that runs the station: a timer of the loop (the heartbeat's timer is one like it)
// is timed while the port is flooded. For the tests of the readers of a real socket.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include <netinet/in.h>

#include "common/bytes/shared_bytes.h"

// Sends one datagram to 127.0.0.1:port again and again from a thread of its own, in
// batches of one system call, at `perSecond` datagrams a second (0: as fast as it can),
// for `duration` or until stopped. Several of them make more than the station can read.
class DatagramFlood {
 public:
  DatagramFlood(Bytes datagram, uint16_t port, double perSecond, std::chrono::milliseconds duration);
  ~DatagramFlood();
  DatagramFlood(const DatagramFlood&) = delete;
  DatagramFlood& operator=(const DatagramFlood&) = delete;

  void stop();
  uint64_t sent() const { return _sent; }
  bool finished() const { return _finished; }

 private:
  void run(sockaddr_in to, double perSecond, std::chrono::milliseconds duration);

  Bytes _datagram;
  int _fd = -1;
  std::atomic<bool> _stop{false};
  std::atomic<uint64_t> _sent{0};
  std::atomic<bool> _finished{false};
  std::thread _thread;
};

struct FloodFigures {
  uint64_t sent = 0;     // datagrams, by every sender
  double seconds = 0;    // how long the loop ran with the floods
  int timerFired = 0;
  int64_t longestTimerGapMs = 0;  // the longest time between two of the timer's turns
};

// Runs the event loop while `senders` floods send the datagram to 127.0.0.1:port for
// `duration`, a precise timer of `timerPeriod` running in it. The floods end on their own
// clock: a loop that never comes back to its timers shows as one long gap, not as a hang.
FloodFigures timeTheLoopUnderFlood(const Bytes& datagram, uint16_t port, double perSecond, int senders,
                                   std::chrono::milliseconds duration, std::chrono::milliseconds timerPeriod);
