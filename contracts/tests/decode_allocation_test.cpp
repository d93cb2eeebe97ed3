// Decoding a fixed-size message through the id table allocates the message and nothing
// else; variable-size messages allocate only for what they hold.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "proto/zelkora/proto/manet/proto_gen.h"

namespace {
std::atomic<long> allocations{0};
}

// The replacements pair malloc with free. With the sanitizers gcc inlines them into
// callers of `new` and then takes free() for a mismatch, which it is not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t size) {
  ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

long allocationsDuring(uint8_t id, const Bytes& payload) {
  (void)ManetProtocol::decode(id, payload);  // first use builds the static tables
  long before = allocations.load();
  DecodedMessage decoded = ManetProtocol::decode(id, payload);
  long after = allocations.load();
  EXPECT_TRUE(decoded.ok());
  return after - before;
}

TEST(DecodeAllocations, FixedSizeMessagesAllocateOnlyTheMessage) {
  struct Case {
    uint8_t id;
    size_t size;
  };
  for (Case c : {Case{VehiclePosition::messageId, 56}, Case{GimbalCameraStatus::messageId, 37},
                 Case{StationBatteryInfo::messageId, 117}, Case{Heartbeat::messageId, 8}}) {
    EXPECT_EQ(allocationsDuring(c.id, Bytes(c.size, 0)), 1) << int(c.id);
  }
}

TEST(DecodeAllocations, ListsAllocateTheirElementsOnce) {
  VehicleStatus status;
  status.motors_throttle = {1, 2, 3, 4};
  // The message and the one reserved block of motor values.
  EXPECT_EQ(allocationsDuring(VehicleStatus::messageId, serializeToBytes(status)), 2);
}

}  // namespace
