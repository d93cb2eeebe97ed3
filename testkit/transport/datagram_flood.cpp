/*
 * Sends copies of one datagram to a loopback port from background threads and measures how well a
 * Qt event loop keeps its timer meanwhile. Each sender has its own socket and thread; the count,
 * the stop request and the end mark cross between threads as atomics. The measuring function turns
 * the loop until the senders have ended, then joins each one before it reads the count.
 */
#include "testkit/transport/datagram_flood.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

DatagramFlood::DatagramFlood(Bytes datagram, uint16_t port, double perSecond, std::chrono::milliseconds duration)
    : _datagram(std::move(datagram)) {
  _fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Started last, since the thread uses _fd and _datagram at once. The address is captured by
  // copy: the constructor's local is gone while the thread may still run.
  _thread = std::thread([this, to, perSecond, duration] { run(to, perSecond, duration); });
}

DatagramFlood::~DatagramFlood() {
  // Joins the thread first, so that it cannot send on a closed descriptor.
  stop();
  if (_fd >= 0) ::close(_fd);
}

void DatagramFlood::stop() {
  _stop = true;
  if (_thread.joinable()) _thread.join();
}

void DatagramFlood::run(sockaddr_in to, double perSecond, std::chrono::milliseconds duration) {
  constexpr unsigned kBatch = 64;
  std::array<iovec, kBatch> parts{};
  std::array<mmsghdr, kBatch> messages{};
  for (unsigned i = 0; i < kBatch; ++i) {
    parts[i] = iovec{_datagram.data(), _datagram.size()};
    messages[i].msg_hdr.msg_name = &to;
    messages[i].msg_hdr.msg_namelen = sizeof to;
    messages[i].msg_hdr.msg_iov = &parts[i];
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  const auto start = std::chrono::steady_clock::now();
  uint64_t sent = 0;
  while (!_stop && std::chrono::steady_clock::now() - start < duration) {
    if (perSecond > 0) {
      // Due times follow the total sent, so a late batch is caught up: at 6400 a second, the batch
      // after 64 datagrams is due at 10 ms, the one after 128 at 20 ms.
      const auto due = start + std::chrono::duration<double>(double(sent) / perSecond);
      if (std::chrono::steady_clock::now() < due) {
        std::this_thread::sleep_until(due);
        continue;
      }
    }
    const int n = ::sendmmsg(_fd, messages.data(), kBatch, 0);
    if (n > 0) sent += unsigned(n);
    _sent = sent;
  }
  _finished = true;
}

FloodFigures timeTheLoopUnderFlood(const Bytes& datagram, uint16_t port, double perSecond, int senders,
                                   std::chrono::milliseconds duration, std::chrono::milliseconds timerPeriod) {
  FloodFigures figures;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  QElapsedTimer sinceLast;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++figures.timerFired;
    figures.longestTimerGapMs = std::max<int64_t>(figures.longestTimerGapMs, sinceLast.elapsed());
    sinceLast.start();
  });
  timer.start(timerPeriod);
  sinceLast.start();

  std::vector<std::unique_ptr<DatagramFlood>> floods;
  for (int i = 0; i < senders; ++i) floods.push_back(std::make_unique<DatagramFlood>(datagram, port, perSecond, duration));
  QElapsedTimer running;
  running.start();
  auto flooding = [&] {
    return std::any_of(floods.begin(), floods.end(), [](const auto& f) { return !f->finished(); });
  };
  while (flooding()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // The gap still open counts too: if the timer never fired, this is the only measure of it.
  figures.longestTimerGapMs = std::max<int64_t>(figures.longestTimerGapMs, sinceLast.elapsed());
  for (auto& flood : floods) {
    flood->stop();
    figures.sent += flood->sent();
  }
  figures.seconds = double(running.elapsed()) / 1000.0;
  timer.stop();
  return figures;
}
