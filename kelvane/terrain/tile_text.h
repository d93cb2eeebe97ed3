#pragma once
// Small conversions shared by the tile caches.

#include <QByteArray>

#include "common/bytes/shared_bytes.h"
#include "common/errors/error_types.h"

inline ByteView byteViewOf(const QByteArray& bytes) {
  return ByteView(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
}

// The text of an error as the log lines quote it: an InternalError's own message,
// otherwise the formatted error.
inline std::string errorText(const ErrorPtr& error) {
  if (!error) return {};
  if (auto* internal = dynamic_cast<const InternalError*>(error.get())) return internal->message();
  return error->format();
}
