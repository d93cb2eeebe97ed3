/*
 * Seals and opens byte blocks with AES-GCM through OpenSSL. A key, given as raw bytes or
 * hexadecimal text, goes once into two contexts, one for each direction; after that a call sets
 * just the nonce, passes the associated data, then the content, and finally fetches or checks the
 * tag. Sealing and opening are const but change their context, so two calls of the same direction
 * on one object must not overlap. GCM requires the caller never to seal twice with one nonce under
 * the same key.
 */
#include "varsk_transport/src/aes_cipher.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <exception>

namespace {

std::string opensslErrorText(const char* what) {
  std::string text = what;
  unsigned long code = ERR_get_error();
  if (code != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    text += ": ";
    text += buf;
  }
  // ERR_get_error took the oldest entry of this thread's queue; the rest are dropped so that a
  // later failure does not report them.
  ERR_clear_error();
  return text;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const EVP_CIPHER* cipherFor(size_t keySize) {
  switch (keySize) {
    case 16: return EVP_aes_128_gcm();
    case 24: return EVP_aes_192_gcm();
    case 32: return EVP_aes_256_gcm();
    default: return nullptr;
  }
}

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

}  // namespace

// Empty text decodes to no bytes without an error; fromKey then rejects that length.
Result<Bytes> decodeHexStrict(std::string_view text) {
  if (text.size() % 2 != 0) return makeInternalError("Invalid hexadecimal text: odd number of digits");
  Bytes out(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = hexValue(text[i]);
    int lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) {
      size_t bad = hi < 0 ? i : i + 1;
      // The digits decoded so far may belong to a key, so they are wiped before the buffer is
      // freed.
      OPENSSL_cleanse(out.data(), out.size());
      return makeInternalError("Invalid hexadecimal text: no hexadecimal digit at position " + std::to_string(bad));
    }
    // "7f" gives 7 * 16 + 15 = 127.
    out[i / 2] = uint8_t(hi * 16 + lo);
  }
  return out;
}

struct AesGcmCipher::Contexts {
  CtxPtr enc;
  CtxPtr dec;
};

AesGcmCipher::AesGcmCipher(std::unique_ptr<Contexts> ctx, size_t keySize) : _ctx(std::move(ctx)), _keySize(keySize) {}
AesGcmCipher::~AesGcmCipher() = default;

Result<std::shared_ptr<AesGcmCipher>> AesGcmCipher::fromKey(ByteView key) {
  const EVP_CIPHER* cipher = cipherFor(key.size());
  if (!cipher) return makeInternalError("Invalid AES key length");
  auto ctx = std::make_unique<Contexts>();
  ctx->enc.reset(EVP_CIPHER_CTX_new());
  ctx->dec.reset(EVP_CIPHER_CTX_new());
  if (!ctx->enc || !ctx->dec) return makeInternalError(opensslErrorText("Failed to create AES-GCM context"));
  // The cipher comes first because the nonce length is a setting of the chosen cipher; the key
  // follows without a nonce, which each call supplies later. The first step that fails ends the
  // chain.
  if (EVP_EncryptInit_ex(ctx->enc.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx->enc.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceSize), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx->enc.get(), nullptr, nullptr, key.data(), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx->dec.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx->dec.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceSize), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx->dec.get(), nullptr, nullptr, key.data(), nullptr) != 1) {
    return makeInternalError(opensslErrorText("Failed to set up AES-GCM"));
  }
  return std::shared_ptr<AesGcmCipher>(new AesGcmCipher(std::move(ctx), key.size()));
}

Result<std::shared_ptr<AesGcmCipher>> AesGcmCipher::fromHexKey(std::string_view hexText) {
  try {
    Result<Bytes> key = decodeHexStrict(hexText);
    if (!key) return makeInternalError(static_cast<const InternalError&>(*key.error()).message());
    auto cipher = fromKey(*key);
    // The decoded copy is no longer needed and is wiped, also when fromKey returned an error.
    OPENSSL_cleanse(key->data(), key->size());
    return cipher;
  } catch (const std::exception& e) {
    return makeInternalError(e.what());
  }
}

Status AesGcmCipher::sealInto(ByteView plain, ByteView nonce, ByteView aad, std::span<uint8_t> out) const {
  if (nonce.size() != kNonceSize) return makeInternalError("Wrong nonce size");
  if (out.size() < plain.size() + kTagSize) return makeInternalError("Output buffer too small for sealed bytes");
  EVP_CIPHER_CTX* c = _ctx->enc.get();
  int len = 0;
  // Null cipher and key keep what fromKey set; the new nonce alone restarts the context, whatever
  // state the previous call left.
  if (EVP_EncryptInit_ex(c, nullptr, nullptr, nullptr, nonce.data()) != 1)
    return makeInternalError(opensslErrorText("AES-GCM encryption failed"));
  // A null output marks the bytes as associated data, covered by the tag but not written out; GCM
  // takes them before the content.
  if (!aad.empty() && EVP_EncryptUpdate(c, nullptr, &len, aad.data(), int(aad.size())) != 1)
    return makeInternalError(opensslErrorText("AES-GCM encryption failed"));
  int written = 0;
  if (!plain.empty()) {
    if (EVP_EncryptUpdate(c, out.data(), &len, plain.data(), int(plain.size())) != 1)
      return makeInternalError(opensslErrorText("AES-GCM encryption failed"));
    written = len;
  }
  // GCM adds no padding, so this writes no bytes, but it completes the tag, which can be fetched
  // only afterwards.
  if (EVP_EncryptFinal_ex(c, out.data() + written, &len) != 1)
    return makeInternalError(opensslErrorText("AES-GCM encryption failed"));
  written += len;
  if (size_t(written) != plain.size()) return makeInternalError("AES-GCM encryption failed: short output");
  if (EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, int(kTagSize), out.data() + written) != 1)
    return makeInternalError("Unexpected GCM tag length");
  return {};
}

Result<Bytes> AesGcmCipher::seal(ByteView plain, ByteView nonce, ByteView aad) const {
  Bytes out(plain.size() + kTagSize);
  if (Status s = sealInto(plain, nonce, aad, out); !s) return s.error();
  return out;
}

Result<Bytes> AesGcmCipher::open(ByteView sealed, ByteView nonce, ByteView aad) const {
  if (nonce.size() != kNonceSize) return makeInternalError("Wrong nonce size");
  // Checked here as well as in openInto, because the subtraction below would wrap around for fewer
  // than 16 bytes. Exactly 16 bytes are a tag with empty content.
  if (sealed.size() < kTagSize) return makeInternalError("Ciphertext too short");
  Bytes out(sealed.size() - kTagSize);
  if (Status s = openInto(sealed, nonce, aad, out); !s) return s.error();
  return out;
}

// Decryption writes to out before the tag is checked, so the bytes in out count only when the
// status is ok.
Status AesGcmCipher::openInto(ByteView sealed, ByteView nonce, ByteView aad, std::span<uint8_t> out) const {
  if (nonce.size() != kNonceSize) return makeInternalError("Wrong nonce size");
  if (sealed.size() < kTagSize) return makeInternalError("Ciphertext too short");
  const size_t n = sealed.size() - kTagSize;
  if (out.size() < n) return makeInternalError("Output buffer too small for plain bytes");
  EVP_CIPHER_CTX* c = _ctx->dec.get();
  int len = 0;
  if (EVP_DecryptInit_ex(c, nullptr, nullptr, nullptr, nonce.data()) != 1)
    return makeInternalError(opensslErrorText("AES-GCM decryption failed"));
  if (!aad.empty() && EVP_DecryptUpdate(c, nullptr, &len, aad.data(), int(aad.size())) != 1)
    return makeInternalError(opensslErrorText("AES-GCM decryption failed"));
  int written = 0;
  if (n > 0) {
    if (EVP_DecryptUpdate(c, out.data(), &len, sealed.data(), int(n)) != 1)
      return makeInternalError(opensslErrorText("AES-GCM decryption failed"));
    written = len;
  }
  // The tag is copied: OpenSSL's control call takes a non-const pointer.
  uint8_t tag[kTagSize];
  std::copy(sealed.begin() + n, sealed.end(), tag);
  if (EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag) != 1)
    return makeInternalError(opensslErrorText("AES-GCM decryption failed"));
  // The final call compares the tag set above and fails if the key, nonce, associated data or
  // ciphertext differ from those sealed. opensslErrorText is not used here, so the error queue is
  // cleared by hand.
  if (EVP_DecryptFinal_ex(c, out.data() + written, &len) != 1) {
    OPENSSL_cleanse(out.data(), n);
    ERR_clear_error();
    return makeInternalError("AES-GCM authentication failed");
  }
  return {};
}
