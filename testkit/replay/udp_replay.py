#!/usr/bin/env python3
"""Copies the aircraft's datagrams and sends them again later, as someone on the network
would: for trying the running station by hand against replays (root, inside the network
namespace that holds both; loopback only).

  udp_replay.py delay --ports 9000,30000 --hold 3 --for 20
      every datagram to those ports on the loopback is sent again HOLD seconds after it
      was seen, from a socket of this tool's own, for FOR seconds; then it stops.
  udp_replay.py capture --ports 9000 --for 8 --out FILE
  udp_replay.py replay --in FILE [--times N]
      captured datagrams (with their spacing) are sent again later, N times in a row.

It reads the loopback with a packet socket, so it sees only what arrives there. The
copies it sends are not seen again (their source port is its own)."""
import argparse
import heapq
import pickle
import select
import socket
import struct
import sys
import time

ETH_P_ALL = 0x0003
PACKET_HOST = 0


def open_tap():
    s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
    s.bind(("lo", 0))
    return s


def udp_of(frame):
    """(source port, destination port, payload) of an IPv4 UDP frame on the loopback."""
    if len(frame) < 14 + 20 + 8 or frame[12:14] != b"\x08\x00":
        return None
    ip = frame[14:]
    if ip[9] != 17:
        return None
    ihl = (ip[0] & 0x0F) * 4
    total = struct.unpack("!H", ip[2:4])[0]
    sport, dport, ulen = struct.unpack("!HHH", ip[ihl:ihl + 6])
    return sport, dport, bytes(ip[ihl + 8:min(total, ihl + ulen)])


def watch(ports, seconds, own_ports):
    """Yields (time, destination port, payload) of the datagrams to `ports`."""
    tap = open_tap()
    end = time.monotonic() + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return
        r, _, _ = select.select([tap], [], [], min(left, 0.05))
        if not r:
            yield None
            continue
        frame, addr = tap.recvfrom(65600)
        if addr[2] != PACKET_HOST:
            continue
        u = udp_of(frame)
        if u and u[1] in ports and u[0] not in own_ports:
            yield time.monotonic(), u[1], u[2]


def delay(args):
    ports = {int(p) for p in args.ports.split(",")}
    out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    out.bind(("127.0.0.1", 0))
    own = {out.getsockname()[1]}
    pending = []  # (send at, order, port, payload)
    order = sent = 0
    for seen in watch(ports, args.__dict__["for"], own):
        if seen:
            t, port, payload = seen
            heapq.heappush(pending, (t + args.hold, order, port, payload))
            order += 1
        now = time.monotonic()
        while pending and pending[0][0] <= now:
            _, _, port, payload = heapq.heappop(pending)
            out.sendto(payload, ("127.0.0.1", port))
            sent += 1
    print(f"seen {order}, sent again {sent}", flush=True)


def capture(args):
    ports = {int(p) for p in args.ports.split(",")}
    got = [s for s in watch(ports, args.__dict__["for"], set()) if s]
    with open(args.out, "wb") as f:
        pickle.dump(got, f)
    print(f"captured {len(got)}", flush=True)


def replay(args):
    with open(args.__dict__["in"], "rb") as f:
        got = pickle.load(f)
    out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    out.bind(("127.0.0.1", 0))
    sent = 0
    for _ in range(args.times):
        if not got:
            break
        start, first = time.monotonic(), got[0][0]
        for t, port, payload in got:
            wait = (t - first) - (time.monotonic() - start)
            if wait > 0:
                time.sleep(wait)
            out.sendto(payload, ("127.0.0.1", port))
            sent += 1
    print(f"sent {sent}", flush=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="verb", required=True)
    d = sub.add_parser("delay")
    d.add_argument("--ports", required=True)
    d.add_argument("--hold", type=float, required=True)
    d.add_argument("--for", type=float, required=True)
    c = sub.add_parser("capture")
    c.add_argument("--ports", required=True)
    c.add_argument("--for", type=float, required=True)
    c.add_argument("--out", required=True)
    r = sub.add_parser("replay")
    r.add_argument("--in", required=True)
    r.add_argument("--times", type=int, default=1)
    args = p.parse_args()
    {"delay": delay, "capture": capture, "replay": replay}[args.verb](args)


if __name__ == "__main__":
    sys.exit(main())
