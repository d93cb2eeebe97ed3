#include "common/files/file_write.h"

#include <cerrno>

namespace {

constexpr const char* kDiskFullText = "the disk is full";

}  // namespace

qint64 writeToFile(QFileDevice& file, const char* data, qint64 size) {
  const qint64 first = file.write(data, size);
  if (first < 0 || first >= size) return first;
  // Cut short: the rest either fits now or fails with the reason.
  const qint64 rest = file.write(data + first, size - first);
  return rest > 0 ? first + rest : (first > 0 ? first : -1);
}

bool fileDiskFull(const QFileDevice& file) {
  // Qt keeps the system's text, not its number (its ResourceError also stands for too
  // many open files): the texts of ENOSPC and EDQUOT are told apart by Qt's own words.
  if (file.error() == QFileDevice::NoError) return false;
  const QString text = file.errorString();
  if (text == qt_error_string(ENOSPC)) return true;
#ifdef EDQUOT
  if (text == qt_error_string(EDQUOT)) return true;
#endif
  return false;
}

std::string fileProblemText(const QFileDevice& file) {
  if (fileDiskFull(file)) return kDiskFullText;
  return file.errorString().toStdString();
}

std::string fileProblemReason(const QFileDevice& file) { return fileDiskFull(file) ? kDiskFullText : std::string(); }

std::string FileWriteError::userMessage() const { return _diskFull ? kDiskFullText : std::string(); }

ErrorPtr makeFileWriteError(const std::string& what, const QFileDevice& file) {
  return std::make_shared<FileWriteError>(what + ": " + fileProblemText(file), fileDiskFull(file));
}
