// Arbitrary bytes through the envelope parser and every buffer read. Whatever a read
// accepts must write back to the same bytes, and no read may move past the end.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/message/message_info.h"
#include "quelmo/src/buffer.h"
#include "quelmo/src/interfaces.h"

namespace {

// Writes a length-prefixed field back and compares it with the bytes it was read from.
void checkWriteBack(ByteView consumed, ByteView payload, bool asString) {
  Bytes out(consumed.size());
  BufferWriter w(out);
  Status s = asString ? w.writeString(std::string(reinterpret_cast<const char*>(payload.data()), payload.size()))
                      : w.writeBytes(payload);
  if (!s.ok() || w.position() != consumed.size() || std::memcmp(out.data(), consumed.data(), out.size()) != 0)
    __builtin_trap();
}

struct Raw : Serializable {
  ByteView bytes;
  size_t serializedSize() const override { return bytes.size(); }
  Status serialize(std::span<uint8_t> target) const override {
    if (!bytes.empty()) std::memcpy(target.data(), bytes.data(), bytes.size());
    return {};
  }
  std::string toString() const override { return "Raw"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SharedBytes input = SharedBytes::copyOf(ByteView(data, size));
  size_t offset = 0;
  for (const MessageInfo& m : MessageInfoParser::parseAll(input)) {
    if (m.payload.size() != m.size) __builtin_trap();
    // The envelope rebuilt around the payload is the bytes it was parsed from.
    Raw raw;
    raw.bytes = m.payload.view();
    Bytes again = QuelmoProtocolMessage(m.id, std::make_shared<Raw>(raw)).serialize();
    if (again.size() != m.size + size_t(5) || std::memcmp(again.data(), data + offset, again.size()) != 0)
      __builtin_trap();
    offset += again.size();

    BufferReader r(m.payload);
    for (int i = 0; i < 64 && r.remaining() > 0; ++i) {
      const size_t before = r.position();
      switch ((m.id + i) % 6) {
        case 0: {
          auto s = r.readString();
          if (s.ok()) {
            ByteView text(reinterpret_cast<const uint8_t*>(s->data()), s->size());
            checkWriteBack(m.payload.view().subspan(before, r.position() - before), text, true);
          }
          break;
        }
        case 1: {
          auto b = r.readBytes();
          if (b.ok()) checkWriteBack(m.payload.view().subspan(before, r.position() - before), *b, false);
          break;
        }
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
