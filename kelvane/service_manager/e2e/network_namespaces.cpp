/*
 * Builds two network namespaces with the ip tool, joins them with a veth pair and moves threads
 * between them with setns(). create() works step by step on an object that already owns what was
 * made so far, so a failure part way lets the destructor undo it. setns() acts on the calling
 * thread alone, so the thread that called enterStation() must also be the one that destroys the
 * object. inAircraft() reads the thread's current namespace instead of assuming one, so it works
 * before and after enterStation().
 */
#include "kelvane/service_manager/e2e/network_namespaces.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string findIp() {
  // The list is tried in order and PATH is not consulted. The empty result, when none can be
  // executed, is what unsupportedReason() tests for.
  for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (::access(path, X_OK) == 0) return path;
  return {};
}

// Reads errno when called, so no other call that may set it should come between the failure and
// this one.
std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// O_CLOEXEC keeps the descriptor from being inherited by the ip processes that run() starts.
int openNamespace(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

}  // namespace

std::string NetworkNamespaces::unsupportedReason() {
  if (::geteuid() != 0) return "needs root to make network namespaces";
  if (findIp().empty()) return "the ip tool (iproute2) is not installed";
  if (::access("/proc/thread-self/ns/net", R_OK) != 0) return "this system shows no network namespaces";
  return {};
}

Status NetworkNamespaces::run(const std::string& ip, const std::vector<std::string>& args) {
  QStringList list;
  for (const auto& a : args) list << QString::fromStdString(a);
  QProcess p;
  p.start(QString::fromStdString(ip), list);
  // waitForFinished() is also false when the program could not be started, so that case gets the
  // same message as a run of more than 10 seconds. The second wait lets the killed process end
  // before p is destroyed.
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished(1000);
    return makeInternalError("ip " + list.join(' ').toStdString() + " did not finish");
  }
  // The exit code means something only after a normal exit, so a crash is tested for first.
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return makeInternalError("ip " + list.join(' ').toStdString() + " failed: " +
                             p.readAllStandardError().trimmed().toStdString());
  return {};
}

Result<std::unique_ptr<NetworkNamespaces>> NetworkNamespaces::create(const std::string& stationAddress,
                                                                     const std::string& aircraftAddress) {
  const std::string reason = unsupportedReason();
  if (!reason.empty()) return makeInternalError(reason);
  std::unique_ptr<NetworkNamespaces> ns(new NetworkNamespaces());
  ns->_ip = findIp();
  // The thread's own entry is opened because /proc/self would show the main thread's namespace,
  // which can be another one.
  ns->_original = openNamespace("/proc/thread-self/ns/net");
  if (ns->_original < 0) return makeInternalError(errnoText("cannot open this thread's network namespace"));
  // The process number keeps two test processes running at once apart: 4321 gives kelv_st_4321 and
  // kst4321. Linux allows 15 characters for an interface name, so the three-letter prefix leaves
  // room for 12 digits.
  const std::string pid = std::to_string(::getpid());
  ns->_station = Side{"kelv_st_" + pid, "kst" + pid, stationAddress, -1};
  ns->_aircraft = Side{"kelv_ac_" + pid, "kac" + pid, aircraftAddress, -1};

  // Leftovers of an earlier run under the same process number are ours: remove them.
  for (const Side* s : {&ns->_station, &ns->_aircraft}) (void)run(ns->_ip, {"netns", "del", s->name});

  for (Side* s : {&ns->_station, &ns->_aircraft}) {
    Status made = run(ns->_ip, {"netns", "add", s->name});
    if (!made.ok()) {
      s->name.clear();  // not ours to delete
      return made.error();
    }
    s->fd = openNamespace("/var/run/netns/" + s->name);
    if (s->fd < 0) return makeInternalError(errnoText("cannot open namespace " + s->name));
  }
  // The order matters: the pair has to exist before its ends can be addressed and brought up. Each
  // end is made directly inside its namespace, so neither appears in the original one. No route is
  // added, so the two addresses must lie in the same /24 to reach each other.
  const std::vector<std::vector<std::string>> steps = {
      {"link", "add", ns->_station.veth, "netns", ns->_station.name, "type", "veth", "peer", "name",
       ns->_aircraft.veth, "netns", ns->_aircraft.name},
      {"-n", ns->_station.name, "addr", "add", stationAddress + "/24", "dev", ns->_station.veth},
      {"-n", ns->_aircraft.name, "addr", "add", aircraftAddress + "/24", "dev", ns->_aircraft.veth},
      {"-n", ns->_station.name, "link", "set", "lo", "up"},
      {"-n", ns->_aircraft.name, "link", "set", "lo", "up"},
      {"-n", ns->_station.name, "link", "set", ns->_station.veth, "up"},
      {"-n", ns->_aircraft.name, "link", "set", ns->_aircraft.veth, "up"},
  };
  for (const auto& step : steps) {
    Status done = run(ns->_ip, step);
    if (!done.ok()) return done.error();
  }
  return ns;
}

NetworkNamespaces::~NetworkNamespaces() {
  if (_original >= 0) {
    // Staying in the station's namespace would let the rest of the test run on the wrong network
    // unnoticed, and a destructor cannot return an error, so the process ends here.
    if (_entered && ::setns(_original, CLONE_NEWNET) != 0) {
      std::fprintf(stderr, "cannot return to the original network namespace: %s\n", std::strerror(errno));
      std::abort();
    }
    ::close(_original);
  }
  for (Side* s : {&_station, &_aircraft}) {
    // The descriptor goes first: while it is open, it keeps the namespace alive even after its
    // name is deleted.
    if (s->fd >= 0) ::close(s->fd);
    // Deleting a namespace deletes its end of the veth pair, and with it the pair.
    if (!s->name.empty()) (void)run(_ip, {"netns", "del", s->name});
  }
}

Status NetworkNamespaces::enterStation() {
  if (::setns(_station.fd, CLONE_NEWNET) != 0) return makeInternalError(errnoText("cannot enter " + _station.name));
  // Set only after the move has worked, so the destructor does not switch a thread that never
  // left.
  _entered = true;
  return {};
}

void NetworkNamespaces::inAircraft(const std::function<void()>& fn) {
  const int back = openNamespace("/proc/thread-self/ns/net");
  if (back < 0 || ::setns(_aircraft.fd, CLONE_NEWNET) != 0) {
    std::fprintf(stderr, "cannot enter %s: %s\n", _aircraft.name.c_str(), std::strerror(errno));
    std::abort();
  }
  // fn must return normally: an exception would skip the move back below.
  fn();
  if (::setns(back, CLONE_NEWNET) != 0) {
    std::fprintf(stderr, "cannot leave %s: %s\n", _aircraft.name.c_str(), std::strerror(errno));
    std::abort();
  }
  ::close(back);
}
