#pragma once
// DataProtector: seals and unseals small secrets (a paired aircraft's link key) for
// storage at rest, with a per-user key the database never holds.
//
// Stored forms start with "sealed:" (hexadecimal text never does). The file form is
// "sealed:v1:" followed by Base64 of nonce (12 bytes) || ciphertext || tag
// (16 bytes), AES-256-GCM with the marker as additional data. Any other text is not
// sealed. unsealStoredKey() reads both: a sealed value is opened, a plain hexadecimal
// text (rows written before keys were sealed) is the key itself.
//
// FileDataProtector keeps the master key (32 random bytes) in a file readable only by
// the user (mode 0600), made by the first seal(): written whole into a temporary file
// (0600 from its creation) and then put in place, so that a crash never leaves a key file
// without its key. An empty key file (left by a crash before keys were written so) holds
// no key and is replaced by the next seal(). unseal() never makes a key: without the key
// file it fails, and the file put back opens the values again. A key file that others may
// read or write, or one of any other length, is refused rather than used or replaced.
// Neither the master key, a secret nor a sealed value appears in an error text or a log
// line.

#include <memory>

#include <QByteArray>
#include <QString>

#include "common/errors/result.h"

class DataProtector {
 public:
  virtual ~DataProtector() = default;
  // The stored form of the secret.
  virtual Result<QString> seal(const QByteArray& secret) const = 0;
  // The secret of a stored form made by seal(); fails for anything else, a tampered or
  // foreign value included.
  virtual Result<QByteArray> unseal(const QString& stored) const = 0;

  static bool isSealed(const QString& stored);
};

class FileDataProtector : public DataProtector {
 public:
  // keyFilePath: where the master key lives (made by the first seal).
  explicit FileDataProtector(QString keyFilePath);

  Result<QString> seal(const QByteArray& secret) const override;
  Result<QByteArray> unseal(const QString& stored) const override;

  const QString& keyFilePath() const { return _keyFilePath; }

 private:
  // The key, read once; create: make the key file when there is none (or it is empty).
  Result<QByteArray> masterKey(bool create) const;

  QString _keyFilePath;
  mutable QByteArray _key;  // loaded once
};

#ifdef _WIN32
// The Windows data protection API (CryptProtectData, current user): "sealed:dpapi:"
// followed by Base64 of the protected blob.
class WindowsDataProtector : public DataProtector {
 public:
  Result<QString> seal(const QByteArray& secret) const override;
  Result<QByteArray> unseal(const QString& stored) const override;
};
#endif

// The protector of this platform for the user's application support folder: on Windows
// the system's data protection; elsewhere the file form,
// "<folder>/data-protection.key". (A desktop keyring is not used.)
std::shared_ptr<DataProtector> makePlatformDataProtector(const QString& appSupportFolder);

// A stored link key as text: sealed values are unsealed, plain hexadecimal text is
// taken as it is, anything else fails.
Result<QString> unsealStoredKey(const DataProtector& protector, const QString& stored);
