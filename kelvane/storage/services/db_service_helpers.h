#pragma once
// Shared steps of the database services: reading at most one row into a record, and
// turning an insert's row id into success. Free coroutines with plain parameters.

#include <optional>
#include <utility>

#include "common/async/completer.h"
#include "kelvane/storage/sqlite_database.h"

template <typename T>
Task<Result<std::optional<T>>> readOne(Task<Result<SqlRows>> query, Result<T> (*convert)(const SqlRow&)) {
  Result<SqlRows> rows = co_await std::move(query);
  if (!rows.ok()) co_return rows.error();
  if (rows->isEmpty()) co_return std::optional<T>();
  Result<T> record = convert(rows->front());
  if (!record.ok()) co_return record.error();
  co_return std::optional<T>(std::move(record).value());
}

inline Task<Status> written(Task<Result<qint64>> insert) {
  Result<qint64> r = co_await std::move(insert);
  if (!r.ok()) co_return r.error();
  co_return Status::success();
}
