#pragma once
// AES-GCM (12-byte nonce, 16-byte tag) over OpenSSL for the video datagrams: the gate
// opens, the test peer seals. Keys of 16, 24 or 32 bytes. Not thread-safe (one event
// loop); the key schedule is set up once per cipher.

#include <memory>

#include "bytes/shared_bytes.h"
#include "errors/result.h"

class VideoCipher {
 public:
  static constexpr size_t nonceSize = 12;
  static constexpr size_t tagSize = 16;

  // "Invalid AES key length" for any other length than 16, 24 or 32.
  static Result<std::shared_ptr<const VideoCipher>> fromKey(ByteView key);
  ~VideoCipher();
  VideoCipher(const VideoCipher&) = delete;
  VideoCipher& operator=(const VideoCipher&) = delete;

  // Ciphertext followed by the tag.
  Result<Bytes> seal(ByteView plain, ByteView nonce, ByteView aad) const;
  // Plain bytes; an authentication failure is an InternalError.
  Result<Bytes> open(ByteView sealed, ByteView nonce, ByteView aad) const;
  // As open, into `out` (resized, its storage reused).
  Status openInto(ByteView sealed, ByteView nonce, ByteView aad, Bytes& out) const;

 private:
  VideoCipher() = default;
  struct Ctx;
  std::unique_ptr<Ctx> _enc, _dec;
};
