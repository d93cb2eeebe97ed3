#pragma once
// Opens video datagrams in place: AES-GCM (12-byte nonce, 16-byte tag) into a buffer the
// caller reuses, so that a fragment costs no allocation. The stream's AesGcmCipher stays
// the authority on keys (its fromKey validates and reports); this keeps a second OpenSSL
// context under the same key, only inside OpenSSL. Event loop only (one context).

#include <memory>

#include "common/bytes/shared_bytes.h"
#include "common/errors/result.h"

class FragmentOpener {
 public:
  static Result<std::shared_ptr<FragmentOpener>> fromKey(ByteView key);
  ~FragmentOpener();
  FragmentOpener(const FragmentOpener&) = delete;
  FragmentOpener& operator=(const FragmentOpener&) = delete;

  // Ciphertext followed by the tag, into `out` (resized; its storage reused). On failure
  // `out` is emptied.
  Status openInto(ByteView sealed, ByteView nonce, ByteView aad, Bytes& out) const;

 private:
  FragmentOpener() = default;
  struct Ctx;
  std::unique_ptr<Ctx> _ctx;
};
