/*
 * Decodes one raw parameter record into a typed Parameter. The record's value_type selects the
 * number type, readPair reads the current and the default value with it, and readLittleEndian
 * copies the leading bytes out. An empty result from either read passes up to the caller, so one
 * short value rejects the whole record.
 */
#include "kelvane/drone_controller/parameter.h"

#include <bit>
#include <cstring>

namespace {

template <typename U>
std::optional<U> readLittleEndian(const Bytes& bytes) {
  if (bytes.size() < sizeof(U)) return std::nullopt;
  U value{};
  // A copy, not a pointer cast, because the bytes need not be aligned for U.
  std::memcpy(&value, bytes.data(), sizeof(U));
  static_assert(std::endian::native == std::endian::little, "the station runs on little-endian hosts");
  return value;
}

template <typename U>
std::optional<std::pair<ParameterNumber, ParameterNumber>> readPair(const ParameterValue& record) {
  auto value = readLittleEndian<U>(record.value);
  auto defaultValue = readLittleEndian<U>(record.default_value);
  if (!value || !defaultValue) return std::nullopt;
  // The cast picks the variant's alternative: int32 bytes FF FF FF FF become int64_t -1, float 0.5
  // becomes double 0.5.
  if constexpr (std::is_integral_v<U>) {
    return std::pair<ParameterNumber, ParameterNumber>{int64_t(*value), int64_t(*defaultValue)};
  } else {
    return std::pair<ParameterNumber, ParameterNumber>{double(*value), double(*defaultValue)};
  }
}

}  // namespace

std::optional<Parameter> fromParameterValue(const ParameterValue& record) {
  std::optional<std::pair<ParameterNumber, ParameterNumber>> numbers;
  switch (record.value_type) {
    case ParameterValueType::int32:
      numbers = readPair<int32_t>(record);
      break;
    case ParameterValueType::float32:
      numbers = readPair<float>(record);
      break;
    case ParameterValueType::float64:
      numbers = readPair<double>(record);
      break;
    default:
      return std::nullopt;
  }
  if (!numbers) return std::nullopt;
  return Parameter{record.name, numbers->first, numbers->second, record.value_type, record.parameter_space};
}
