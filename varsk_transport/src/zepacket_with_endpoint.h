#pragma once
// A received packet with the endpoint it came from: what the router's streams carry.

#include "varsk_transport/records/entities.h"
#include "varsk_transport/src/zepacket.h"

struct ZEPacketWithEndpoint {
  ZEPacket packet;
  Endpoint endpoint;
};
