#pragma once
// A received packet with the endpoint it came from: what the router's streams carry.

#include "entities.h"
#include "zepacket.h"

struct ZEPacketWithEndpoint {
  ZEPacket packet;
  Endpoint endpoint;
};
