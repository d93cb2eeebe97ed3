// Arbitrary bytes through the envelope parser and every buffer read.
#include <cstddef>
#include <cstdint>

#include "message/message_info.h"
#include "src/buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SharedBytes input = SharedBytes::copyOf(ByteView(data, size));
  for (const MessageInfo& m : MessageInfoParser::parseAll(input)) {
    if (m.payload.size() != m.size) __builtin_trap();
    BufferReader r(m.payload);
    for (int i = 0; i < 64 && r.remaining() > 0; ++i) {
      switch ((m.id + i) % 6) {
        case 0: (void)r.readString(); break;
        case 1: (void)r.readBytes(); break;
        case 2: (void)r.readFloat32(); break;
        case 3: (void)r.readInt64(); break;
        case 4: (void)r.readUint16(); break;
        default: r.advance(m.id); break;
      }
      if (r.position() > m.payload.size()) __builtin_trap();
    }
  }
  return 0;
}
