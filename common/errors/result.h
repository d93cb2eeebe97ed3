#pragma once
// Failures are values: Result<T> holds either a value or the error that replaced it;
// Status is the "error or none" of operations without a result. Callers test ok() first.

#include <cassert>
#include <optional>
#include <utility>

#include "common/errors/error_types.h"

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : _value(std::move(value)) {}  // NOLINT: implicit on purpose
  Result(ErrorPtr error) : _error(std::move(error)) { assert(_error); }  // NOLINT

  static Result failure(ErrorPtr error) { return Result(std::move(error)); }

  bool ok() const { return !_error; }
  explicit operator bool() const { return ok(); }

  const ErrorPtr& error() const { return _error; }
  T& value() & { assert(ok()); return *_value; }
  const T& value() const& { assert(ok()); return *_value; }
  T&& value() && { assert(ok()); return std::move(*_value); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  T valueOr(T fallback) const { return ok() ? *_value : std::move(fallback); }

 private:
  std::optional<T> _value;
  ErrorPtr _error;
};

// Error or none. A default-made Status is success.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(ErrorPtr error) : _error(std::move(error)) {}  // NOLINT: implicit on purpose

  static Status success() { return {}; }

  bool ok() const { return !_error; }
  explicit operator bool() const { return ok(); }
  const ErrorPtr& error() const { return _error; }

 private:
  ErrorPtr _error;
};
