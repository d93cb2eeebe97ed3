/*
 * Turns secrets into text that can be stored, and back. Outside Windows it encrypts with
 * AES-256-GCM under a random key kept in a file that only the user may access; on Windows it
 * leaves both key and cipher to the system's data protection calls. Sealing may create the key
 * file, while unsealing only reads it, and the key is then kept in memory. The text's prefix tells
 * the two forms apart, and unsealStoredKey() also accepts unsealed hexadecimal text.
 */
#include "kelvane/storage/data_protector.h"

#include <cerrno>
#include <cstring>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#include <dpapi.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

// The beginning shared by both forms, "sealed:v1:" and "sealed:dpapi:", so isSealed() recognises
// either without saying which protector can open it.
constexpr char kSealedPrefix[] = "sealed:";
// Besides leading the stored text, the marker is authenticated with each value, so values sealed
// under one marker do not open under another.
constexpr char kMarker[] = "sealed:v1:";
constexpr int kKeyBytes = 32;
// A sealed value is nonce, ciphertext and tag in that order, before base64. A 5-byte secret gives
// 12 + 5 + 16 = 33 bytes, which is 44 base64 characters.
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

// Frees the context on every return path. The allocation can fail, so users test ctx before the
// first call.
struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

#ifndef _WIN32
ErrorPtr keyFileError(const QString& path, const std::string& what) {
  return makeInternalError("Data protection key file " + path.toStdString() + ": " + what);
}

// Opens the file once and checks it through the descriptor, so the file that was checked is the
// one that is read, even if the path is replaced meanwhile.
Result<QByteArray> readKeyFile(const QString& path) {
  QByteArray native = QFile::encodeName(path);
  // O_NOFOLLOW makes the open fail when the key file itself is a symbolic link.
  int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return keyFileError(path, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // close() may overwrite errno, so it is saved first.
    int e = errno;
    ::close(fd);
    return keyFileError(path, std::strerror(e));
  }
  // Any permission bit for group or others is enough to refuse: 0640 fails, while 0600 and 0400
  // pass.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    return keyFileError(path, "refused: it must be a regular file of this user readable by nobody else (mode 0600)");
  }
  // One byte more than a key, so a file that is too long shows itself: it reads as 33 bytes and is
  // refused, where a 32-byte buffer would silently take its beginning.
  QByteArray key(kKeyBytes + 1, '\0');
  ssize_t n = ::read(fd, key.data(), static_cast<size_t>(key.size()));
  ::close(fd);
  if (n != kKeyBytes) return keyFileError(path, "corrupt (wrong length)");
  key.resize(kKeyBytes);
  return key;
}

// Makes the folder's entries durable (a created or renamed key file survives a crash).
void syncFolder(const QString& folder) {
  int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// How the key file is to be put in place: beside nothing, or over an empty file.
enum class Placing { newFile, overEmptyFile };

// Writes a fresh key into a temporary file beside the key file (mode 0600 from its
// creation, flushed) and only then puts it in place, so that the key file is never seen
// holding less than a whole key, whenever the process stops. A new file is linked in
// (never replacing one another process made first: *exists is set and that one is to be
// read); an empty one is renamed over.
Result<QByteArray> writeKeyFile(const QString& path, Placing placing, bool* exists) {
  *exists = false;
  const QString folder = QFileInfo(path).absolutePath();
  QDir().mkpath(folder);
  QByteArray key(kKeyBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeyBytes) != 1)
    return makeInternalError("No random bytes for the data protection key");
  QByteArray native = QFile::encodeName(path);
  QByteArray temporary = native + ".new-XXXXXX";
  int fd = ::mkstemp(temporary.data());  // 0600, O_EXCL
  if (fd < 0) return keyFileError(path, std::string("cannot be written: ") + std::strerror(errno));
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  // A short write counts as a failure. The flush comes before the file gets its final name, so
  // that name does not appear ahead of the contents.
  bool written = ::write(fd, key.constData(), kKeyBytes) == kKeyBytes && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) {
    ::unlink(temporary.constData());
    return keyFileError(path, "cannot be written");
  }
  int placed = 0;
  int error = 0;
  if (placing == Placing::newFile) {
    // link() fails with EEXIST when the name is taken, which is what keeps a key made by another
    // process from being replaced.
    placed = ::link(temporary.constData(), native.constData());
    error = errno;
    if (placed != 0 && error != EEXIST) {
      // A file system without hard links: rename, after looking once more.
      struct stat st {};
      // Reports a taken name as EEXIST, so that it ends in the same branch below as a refused
      // link.
      if (::lstat(native.constData(), &st) == 0) {
        error = EEXIST;
      } else {
        placed = ::rename(temporary.constData(), native.constData());
        error = errno;
      }
    }
  } else {
    placed = ::rename(temporary.constData(), native.constData());
    error = errno;
  }
  ::unlink(temporary.constData());  // after link or a failure; gone already after rename
  if (placed != 0) {
    if (error == EEXIST) {
      *exists = true;
      // The text is not meant for the user: masterKey() sees the exists flag and goes on to read
      // the file instead of returning this error.
      return makeInternalError("exists");
    }
    return keyFileError(path, std::string("cannot be written: ") + std::strerror(error));
  }
  syncFolder(folder);
  return key;
}

#endif  // !_WIN32

}  // namespace

bool DataProtector::isSealed(const QString& stored) { return stored.startsWith(QLatin1String(kSealedPrefix)); }

FileDataProtector::FileDataProtector(QString keyFilePath) : _keyFilePath(std::move(keyFilePath)) {}

#ifndef _WIN32
// Returns the cached key, or finds it in the file. With create false a missing or empty file is an
// error, because a fresh key could not open anything sealed earlier. Only a success is cached, so
// a failed call is tried again from the start next time.
Result<QByteArray> FileDataProtector::masterKey(bool create) const {
  if (!_key.isEmpty()) return _key;
  QByteArray native = QFile::encodeName(_keyFilePath);
  struct stat st {};
  std::optional<Placing> placing;
  // lstat() looks at a link itself, not its target. A link therefore counts as an existing file
  // and is left for readKeyFile() to refuse.
  if (::lstat(native.constData(), &st) != 0) {
    if (errno != ENOENT) return keyFileError(_keyFilePath, std::strerror(errno));
    if (!create) return keyFileError(_keyFilePath, "missing");
    placing = Placing::newFile;
  } else if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size == 0) {
    // Left by a crash between making the file and writing it (before keys were written
    // through a temporary file). It holds no key, so nothing sealed can need it.
    if (!create) return keyFileError(_keyFilePath, "empty");
    placing = Placing::overEmptyFile;
  }
  // Any other existing file, whatever its owner, mode or length, skips this block and is judged by
  // readKeyFile().
  if (placing) {
    bool exists = false;
    Result<QByteArray> made = writeKeyFile(_keyFilePath, *placing, &exists);
    // Only a key placed as a new file is returned directly. After replacing an empty file, another
    // process may have renamed its own key over this one, so the file is read back.
    if (made.ok() && *placing == Placing::newFile) {
      _key = made.value();
      return _key;
    }
    if (!made.ok() && !exists) return made.error();
    // Another process made the file first, or the empty file was replaced: what is in
    // the file now is the key (when two replaced it at once, the later one's).
  }
  Result<QByteArray> read = readKeyFile(_keyFilePath);
  if (!read.ok()) return read.error();
  _key = read.value();
  return _key;
}

#else
Result<QByteArray> FileDataProtector::masterKey(bool) const {
  return makeInternalError("The file form of data protection is not used on Windows");
}
#endif

// Creates the key file on first use. Sealing the same secret twice gives different text, since
// each call draws a new nonce.
Result<QString> FileDataProtector::seal(const QByteArray& secret) const {
  Result<QByteArray> key = masterKey(true);
  if (!key.ok()) return key.error();
  unsigned char nonce[kNonceBytes];
  // GCM loses its protection when a nonce repeats under one key, so the nonce is random for every
  // value and travels with it.
  if (RAND_bytes(nonce, kNonceBytes) != 1) return makeInternalError("No random bytes for sealing");
  CipherCtx c;
  QByteArray out(kNonceBytes + secret.size() + kTagBytes, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  std::memcpy(o, nonce, kNonceBytes);
  int len = 0, total = 0;
  const auto* aad = reinterpret_cast<const unsigned char*>(kMarker);
  // The order matters: cipher, nonce length, then key and nonce, then the marker, then the secret.
  // An update with a null output takes its input as authenticated data and produces no ciphertext.
  bool ok = c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
            EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key->constData()),
                               nonce) == 1 &&
            EVP_EncryptUpdate(c.ctx, nullptr, &len, aad, static_cast<int>(std::strlen(kMarker))) == 1 &&
            EVP_EncryptUpdate(c.ctx, o + kNonceBytes, &len, reinterpret_cast<const unsigned char*>(secret.constData()),
                              static_cast<int>(secret.size())) == 1;
  total = len;
  // The tag exists only after the final step. GCM ciphertext is as long as the secret, so the tag
  // lands directly behind it, at 12 + secret.size().
  ok = ok && EVP_EncryptFinal_ex(c.ctx, o + kNonceBytes + total, &len) == 1 &&
       EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, o + kNonceBytes + secret.size()) == 1;
  if (!ok) return makeInternalError("Sealing failed");
  return QString::fromLatin1(kMarker) + QString::fromLatin1(out.toBase64());
}

Result<QByteArray> FileDataProtector::unseal(const QString& stored) const {
  // A value in the Windows form is refused here, before the key file is touched.
  if (!stored.startsWith(QLatin1String(kMarker))) return makeInternalError("Value is not sealed in the file form");
  auto decoded = QByteArray::fromBase64Encoding(stored.mid(int(std::strlen(kMarker))).toLatin1(),
                                                QByteArray::AbortOnBase64DecodingErrors);
  // 28 bytes, nonce and tag alone, is the smallest valid value and stands for an empty secret.
  // Anything shorter would make cipherLen negative.
  if (!decoded || decoded.decoded.size() < kNonceBytes + kTagBytes)
    return makeInternalError("Sealed value is malformed");
  Result<QByteArray> key = masterKey(false);
  if (!key.ok()) return key.error();
  const QByteArray& in = decoded.decoded;
  const auto* i = reinterpret_cast<const unsigned char*>(in.constData());
  // The reverse of the layout made by seal(): 33 bytes in leave 33 - 12 - 16 = 5 bytes of
  // ciphertext.
  int cipherLen = static_cast<int>(in.size()) - kNonceBytes - kTagBytes;
  QByteArray plain(cipherLen + kTagBytes, '\0');
  auto* p = reinterpret_cast<unsigned char*>(plain.data());
  CipherCtx c;
  int len = 0;
  const auto* aad = reinterpret_cast<const unsigned char*>(kMarker);
  unsigned char tag[kTagBytes];
  std::memcpy(tag, i + kNonceBytes + cipherLen, kTagBytes);
  bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
            EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key->constData()), i) ==
                1 &&
            EVP_DecryptUpdate(c.ctx, nullptr, &len, aad, static_cast<int>(std::strlen(kMarker))) == 1 &&
            EVP_DecryptUpdate(c.ctx, p, &len, i + kNonceBytes, cipherLen) == 1;
  int total = len;
  // The final step compares the tag, so the tag must be set before it. Until it succeeds the bytes
  // in plain are unverified, and on failure they are not returned.
  ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) == 1 &&
       EVP_DecryptFinal_ex(c.ctx, p + total, &len) == 1;
  if (!ok) return makeInternalError("Sealed value cannot be opened with this user's key");
  // Drops the spare tag-sized room at the end of the buffer.
  plain.resize(total + len);
  return plain;
}

#ifdef _WIN32
// DATA_BLOB has no const form, hence the cast; the call only reads its input. Forbidding UI makes
// it fail where it would otherwise show a prompt.
Result<QString> WindowsDataProtector::seal(const QByteArray& secret) const {
  DATA_BLOB in{static_cast<DWORD>(secret.size()), reinterpret_cast<BYTE*>(const_cast<char*>(secret.constData()))};
  DATA_BLOB out{};
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return makeInternalError("Sealing failed (error " + std::to_string(GetLastError()) + ")");
  QByteArray blob(reinterpret_cast<const char*>(out.pbData), static_cast<qsizetype>(out.cbData));
  // The system allocated this buffer and the caller must release it with LocalFree, after the
  // bytes have been copied out.
  LocalFree(out.pbData);
  return QStringLiteral("sealed:dpapi:") + QString::fromLatin1(blob.toBase64());
}

Result<QByteArray> WindowsDataProtector::unseal(const QString& stored) const {
  const QString prefix = QStringLiteral("sealed:dpapi:");
  if (!stored.startsWith(prefix)) return makeInternalError("Value is not sealed by this system");
  auto decoded =
      QByteArray::fromBase64Encoding(stored.mid(prefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return makeInternalError("Sealed value is malformed");
  DATA_BLOB in{static_cast<DWORD>(decoded.decoded.size()), reinterpret_cast<BYTE*>(decoded.decoded.data())};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return makeInternalError("Sealed value cannot be opened by this user");
  QByteArray plain(reinterpret_cast<const char*>(out.pbData), static_cast<qsizetype>(out.cbData));
  // Wipes the system's copy of the secret before its memory is released.
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return plain;
}
#endif

// The folder matters only for the file form. Making the protector touches no file; the key file is
// first looked for when something is sealed or unsealed.
std::shared_ptr<DataProtector> makePlatformDataProtector(const QString& appSupportFolder) {
#ifdef _WIN32
  (void)appSupportFolder;
  return std::make_shared<WindowsDataProtector>();
#endif
  return std::make_shared<FileDataProtector>(QDir(appSupportFolder).filePath(QStringLiteral("data-protection.key")));
}

// Takes a stored key in either shape. Hexadecimal text comes back unchanged, not decoded to bytes:
// "0aF3" returns "0aF3". An empty string, or one such as "0xAF" with a character outside the
// digits, is an error. Unsealed text is not checked for being hexadecimal.
Result<QString> unsealStoredKey(const DataProtector& protector, const QString& stored) {
  if (DataProtector::isSealed(stored)) {
    Result<QByteArray> plain = protector.unseal(stored);
    if (!plain.ok()) return plain.error();
    return QString::fromUtf8(plain.value());
  }
  static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]+$"));
  if (hex.match(stored).hasMatch()) return stored;
  return makeInternalError("Stored encryption key is neither sealed nor hexadecimal text");
}
