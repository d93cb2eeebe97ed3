/*
 * Encrypts and decrypts byte buffers with AES-GCM through OpenSSL's EVP calls. The factory puts
 * the key into two contexts, one per direction, and each later call passes only a nonce, which
 * restarts the message state and keeps the key schedule. The sealing and opening methods are const
 * yet change these contexts, so calls in the same direction on one object must not overlap.
 */
#include "video_cipher.h"

#include <openssl/evp.h>

// Owns one OpenSSL context. The allocation may give null, which fromKey checks; freeing null does
// nothing.
struct VideoCipher::Ctx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~Ctx() { EVP_CIPHER_CTX_free(ctx); }
};

namespace {
const EVP_CIPHER* cipherFor(size_t keyLength) {
  switch (keyLength) {
    case 16: return EVP_aes_128_gcm();
    case 24: return EVP_aes_192_gcm();
    case 32: return EVP_aes_256_gcm();
    default: return nullptr;
  }
}
}  // namespace

// Defined here because unique_ptr needs the complete Ctx to delete it, and the header only
// declares it.
VideoCipher::~VideoCipher() = default;

Result<std::shared_ptr<const VideoCipher>> VideoCipher::fromKey(ByteView key) {
  const EVP_CIPHER* algo = cipherFor(key.size());
  if (!algo) return makeInternalError("Invalid AES key length");
  // The constructor is private, so make_shared cannot reach it.
  std::shared_ptr<VideoCipher> c(new VideoCipher());
  c->_enc = std::make_unique<Ctx>();
  c->_dec = std::make_unique<Ctx>();
  if (!c->_enc->ctx || !c->_dec->ctx) return makeInternalError("Failed to create AES-GCM context");
  // The order matters: the algorithm first, then the nonce length, which needs a chosen cipher,
  // then the key.
  if (EVP_EncryptInit_ex(c->_enc->ctx, algo, nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c->_enc->ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonceSize), nullptr) != 1 ||
      EVP_EncryptInit_ex(c->_enc->ctx, nullptr, nullptr, key.data(), nullptr) != 1 ||
      EVP_DecryptInit_ex(c->_dec->ctx, algo, nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c->_dec->ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonceSize), nullptr) != 1 ||
      EVP_DecryptInit_ex(c->_dec->ctx, nullptr, nullptr, key.data(), nullptr) != 1)
    return makeInternalError("Failed to set up AES-GCM");
  return std::shared_ptr<const VideoCipher>(std::move(c));
}

Result<Bytes> VideoCipher::seal(ByteView plain, ByteView nonce, ByteView aad) const {
  if (nonce.size() != nonceSize) return makeInternalError("Wrong nonce size");
  EVP_CIPHER_CTX* ctx = _enc->ctx;
  Bytes out(plain.size() + tagSize);
  int len = 0;
  // GCM's final step writes no bytes but sets len to 0, so the tag's place comes from
  // plain.size(): 24 plain bytes give 40, with the tag at offset 24.
  if (EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce.data()) != 1 ||
      EVP_EncryptUpdate(ctx, nullptr, &len, aad.data(), int(aad.size())) != 1 ||
      EVP_EncryptUpdate(ctx, out.data(), &len, plain.data(), int(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx, out.data() + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, int(tagSize), out.data() + plain.size()) != 1)
    return makeInternalError("AES-GCM encryption failed");
  return out;
}

Status VideoCipher::openInto(ByteView sealed, ByteView nonce, ByteView aad, Bytes& out) const {
  if (nonce.size() != nonceSize) return makeInternalError("Wrong nonce size");
  // Exactly 16 bytes pass: a tag over an empty message.
  if (sealed.size() < tagSize) return makeInternalError("Ciphertext too short");
  const size_t n = sealed.size() - tagSize;
  EVP_CIPHER_CTX* ctx = _dec->ctx;
  out.resize(n);
  int len = 0;
  if (EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce.data()) != 1 ||
      EVP_DecryptUpdate(ctx, nullptr, &len, aad.data(), int(aad.size())) != 1 ||
      EVP_DecryptUpdate(ctx, out.data(), &len, sealed.data(), int(n)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, int(tagSize), const_cast<uint8_t*>(sealed.data() + n)) != 1)
    return makeInternalError("AES-GCM decryption failed");
  // The tag is compared only here, after the update has written plain bytes to out, so a mismatch
  // clears them.
  if (EVP_DecryptFinal_ex(ctx, out.data() + len, &len) != 1) {
    out.clear();
    return makeInternalError("AES-GCM authentication failed");
  }
  return {};
}

Result<Bytes> VideoCipher::open(ByteView sealed, ByteView nonce, ByteView aad) const {
  Bytes out;
  if (Status s = openInto(sealed, nonce, aad, out); !s) return s.error();
  return out;
}
