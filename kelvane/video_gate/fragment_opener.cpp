/*
 * Decrypts AES-GCM pieces under one key: fromKey() prepares an OpenSSL context with cipher and
 * key, and openInto() reuses it, supplying a nonce each time. Although openInto() is const, it
 * changes that shared context, so calls on one opener must not overlap.
 */
#include "kelvane/video_gate/fragment_opener.h"

#include <openssl/evp.h>

struct FragmentOpener::Ctx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~Ctx() { EVP_CIPHER_CTX_free(ctx); }
};

FragmentOpener::~FragmentOpener() = default;

Result<std::shared_ptr<FragmentOpener>> FragmentOpener::fromKey(ByteView key) {
  const EVP_CIPHER* algo = key.size() == 16   ? EVP_aes_128_gcm()
                           : key.size() == 24 ? EVP_aes_192_gcm()
                           : key.size() == 32 ? EVP_aes_256_gcm()
                                              : nullptr;
  if (!algo) return makeInternalError("Invalid AES key length");
  std::shared_ptr<FragmentOpener> o(new FragmentOpener());
  o->_ctx = std::make_unique<Ctx>();
  EVP_CIPHER_CTX* c = o->_ctx->ctx;
  // The cipher comes first because the nonce length is set on it; the key follows in a call of its
  // own, with the nonce left for openInto().
  if (!c || EVP_DecryptInit_ex(c, algo, nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) != 1 ||
      EVP_DecryptInit_ex(c, nullptr, nullptr, key.data(), nullptr) != 1)
    return makeInternalError("Failed to set up AES-GCM");
  return o;
}

Status FragmentOpener::openInto(ByteView sealed, ByteView nonce, ByteView aad, Bytes& out) const {
  if (nonce.size() != 12) return makeInternalError("Wrong nonce size");
  if (sealed.size() < 16) return makeInternalError("Ciphertext too short");
  // The tag is the last 16 bytes: 100 sealed bytes are 84 of ciphertext, then the tag at offset
  // 84.
  const size_t n = sealed.size() - 16;
  EVP_CIPHER_CTX* c = _ctx->ctx;
  out.resize(n);
  int len = 0;
  // Null cipher and key keep those already set; the null output in the next call feeds the
  // additional data to authentication only.
  if (EVP_DecryptInit_ex(c, nullptr, nullptr, nullptr, nonce.data()) != 1 ||
      EVP_DecryptUpdate(c, nullptr, &len, aad.data(), int(aad.size())) != 1 ||
      EVP_DecryptUpdate(c, out.data(), &len, sealed.data(), int(n)) != 1 ||
      EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_TAG, 16, const_cast<uint8_t*>(sealed.data() + n)) != 1) {
    out.clear();
    return makeInternalError("AES-GCM decryption failed");
  }
  // The tag is checked only here, so the plaintext already in out is unverified until this
  // succeeds and is dropped on failure.
  if (EVP_DecryptFinal_ex(c, out.data() + len, &len) != 1) {
    out.clear();
    return makeInternalError("AES-GCM authentication failed");
  }
  return {};
}
