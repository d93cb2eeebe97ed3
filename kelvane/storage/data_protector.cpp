#include "data_protector.h"

#include <cerrno>
#include <cstring>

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

constexpr char kSealedPrefix[] = "sealed:";
constexpr char kMarker[] = "sealed:v1:";
constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

#ifndef _WIN32
ErrorPtr keyFileError(const QString& path, const std::string& what) {
  return makeInternalError("Data protection key file " + path.toStdString() + ": " + what);
}

Result<QByteArray> readKeyFile(const QString& path) {
  QByteArray native = QFile::encodeName(path);
  int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return keyFileError(path, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return keyFileError(path, std::strerror(e));
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    return keyFileError(path, "refused: it must be a regular file of this user readable by nobody else (mode 0600)");
  }
  QByteArray key(kKeyBytes + 1, '\0');
  ssize_t n = ::read(fd, key.data(), static_cast<size_t>(key.size()));
  ::close(fd);
  if (n != kKeyBytes) return keyFileError(path, "corrupt (wrong length)");
  key.resize(kKeyBytes);
  return key;
}

// Creates the key file with a fresh key; EEXIST when another process made it first.
Result<QByteArray> createKeyFile(const QString& path, bool* exists) {
  *exists = false;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QByteArray key(kKeyBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeyBytes) != 1)
    return makeInternalError("No random bytes for the data protection key");
  QByteArray native = QFile::encodeName(path);
  int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    if (errno == EEXIST) {
      *exists = true;
      return makeInternalError("exists");
    }
    return keyFileError(path, std::strerror(errno));
  }
  ::fchmod(fd, S_IRUSR | S_IWUSR);  // whatever the umask
  bool ok = ::write(fd, key.constData(), kKeyBytes) == kKeyBytes && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) {
    ::unlink(native.constData());
    return keyFileError(path, "cannot be written");
  }
  return key;
}

#endif  // !_WIN32

}  // namespace

bool DataProtector::isSealed(const QString& stored) { return stored.startsWith(QLatin1String(kSealedPrefix)); }

FileDataProtector::FileDataProtector(QString keyFilePath) : _keyFilePath(std::move(keyFilePath)) {}

#ifndef _WIN32
Result<QByteArray> FileDataProtector::masterKey() const {
  if (!_key.isEmpty()) return _key;
  if (!QFileInfo::exists(_keyFilePath)) {
    bool exists = false;
    Result<QByteArray> made = createKeyFile(_keyFilePath, &exists);
    if (made.ok()) {
      _key = made.value();
      return _key;
    }
    if (!exists) return made.error();
  }
  Result<QByteArray> read = readKeyFile(_keyFilePath);
  if (!read.ok()) return read.error();
  _key = read.value();
  return _key;
}

#else
Result<QByteArray> FileDataProtector::masterKey() const {
  return makeInternalError("The file form of data protection is not used on Windows");
}
#endif

Result<QString> FileDataProtector::seal(const QByteArray& secret) const {
  Result<QByteArray> key = masterKey();
  if (!key.ok()) return key.error();
  unsigned char nonce[kNonceBytes];
  if (RAND_bytes(nonce, kNonceBytes) != 1) return makeInternalError("No random bytes for sealing");
  CipherCtx c;
  QByteArray out(kNonceBytes + secret.size() + kTagBytes, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  std::memcpy(o, nonce, kNonceBytes);
  int len = 0, total = 0;
  const auto* aad = reinterpret_cast<const unsigned char*>(kMarker);
  bool ok = c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
            EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key->constData()),
                               nonce) == 1 &&
            EVP_EncryptUpdate(c.ctx, nullptr, &len, aad, static_cast<int>(std::strlen(kMarker))) == 1 &&
            EVP_EncryptUpdate(c.ctx, o + kNonceBytes, &len, reinterpret_cast<const unsigned char*>(secret.constData()),
                              static_cast<int>(secret.size())) == 1;
  total = len;
  ok = ok && EVP_EncryptFinal_ex(c.ctx, o + kNonceBytes + total, &len) == 1 &&
       EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, o + kNonceBytes + secret.size()) == 1;
  if (!ok) return makeInternalError("Sealing failed");
  return QString::fromLatin1(kMarker) + QString::fromLatin1(out.toBase64());
}

Result<QByteArray> FileDataProtector::unseal(const QString& stored) const {
  if (!stored.startsWith(QLatin1String(kMarker))) return makeInternalError("Value is not sealed in the file form");
  auto decoded = QByteArray::fromBase64Encoding(stored.mid(int(std::strlen(kMarker))).toLatin1(),
                                                QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() < kNonceBytes + kTagBytes)
    return makeInternalError("Sealed value is malformed");
  Result<QByteArray> key = masterKey();
  if (!key.ok()) return key.error();
  const QByteArray& in = decoded.decoded;
  const auto* i = reinterpret_cast<const unsigned char*>(in.constData());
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
  ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) == 1 &&
       EVP_DecryptFinal_ex(c.ctx, p + total, &len) == 1;
  if (!ok) return makeInternalError("Sealed value cannot be opened with this user's key");
  plain.resize(total + len);
  return plain;
}

#ifdef _WIN32
Result<QString> WindowsDataProtector::seal(const QByteArray& secret) const {
  DATA_BLOB in{static_cast<DWORD>(secret.size()), reinterpret_cast<BYTE*>(const_cast<char*>(secret.constData()))};
  DATA_BLOB out{};
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return makeInternalError("Sealing failed (error " + std::to_string(GetLastError()) + ")");
  QByteArray blob(reinterpret_cast<const char*>(out.pbData), static_cast<qsizetype>(out.cbData));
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
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return plain;
}
#endif

std::shared_ptr<DataProtector> makePlatformDataProtector(const QString& appSupportFolder) {
#ifdef _WIN32
  (void)appSupportFolder;
  return std::make_shared<WindowsDataProtector>();
#endif
  return std::make_shared<FileDataProtector>(QDir(appSupportFolder).filePath(QStringLiteral("data-protection.key")));
}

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
