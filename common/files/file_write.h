#pragma once
// Writing to a file and saying why a write failed, as the pilot can act on it.
//
// A disk that fills up cuts a write short: the system takes what fits and reports no
// error, and only the next write fails (ENOSPC). QFileDevice::write passes the short
// count on with no error set, so its errorString() is "Unknown error". writeToFile tries
// the rest once more, which either goes in or leaves the device saying why it did not.

#include <string>

#include <QFileDevice>

#include "common/errors/error_types.h"

// Writes the bytes; gives how many the file took (size when all, -1 when none). After
// less than size the device's error says why.
qint64 writeToFile(QFileDevice& file, const char* data, qint64 size);

// The device's last error is a full disk (no space, or the user's quota used up).
bool fileDiskFull(const QFileDevice& file);

// The reason of the device's last error: "the disk is full" for a full disk (the words
// the database's errors use), else the system's own text.
std::string fileProblemText(const QFileDevice& file);

// The reason the pilot reads for the device's last error, under the failed action's
// headline: "the disk is full" for a full disk, else none (the system's text is for the
// log, where fileProblemText puts it).
std::string fileProblemReason(const QFileDevice& file);

// A file that could not be written. Its user message, the reason the pilot reads under
// the failed action's headline, is "the disk is full" for a full disk and nothing
// otherwise (the internal text keeps the system's words and the path).
class FileWriteError : public InternalError {
 public:
  FileWriteError(std::string message, bool diskFull) : InternalError(std::move(message)), _diskFull(diskFull) {}
  bool diskFull() const { return _diskFull; }
  std::string userMessage() const override;

 private:
  bool _diskFull;
};

// "<what>: <fileProblemText>", with the device's verdict on a full disk.
ErrorPtr makeFileWriteError(const std::string& what, const QFileDevice& file);
