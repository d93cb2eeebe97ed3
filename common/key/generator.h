#pragma once
// Pairing keys: 16 bytes from the platform's cryptographically secure random source,
// written as 32 upper-case hexadecimal digits, first byte first. A failing random
// source is an InternalError; there is no weaker fallback.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "common/errors/result.h"

Result<std::string> generateKey();

// Fills the bytes with secure random data; false when it cannot.
using SecureRandomFill = std::function<bool(std::span<uint8_t>)>;

// The same key text drawn from the given source (tests give a fixed or failing one).
Result<std::string> generateKey(const SecureRandomFill& fill);
