#pragma once
// Parameter: one record of the aircraft's parameter table decoded for the editor.

#include <optional>
#include <string>
#include <variant>

#include "zelkora/types/manet/parameter_value_gen.h"

// An int32 record holds integers, float32 and float64 records real numbers.
using ParameterNumber = std::variant<int64_t, double>;

struct Parameter {
  std::string name;
  ParameterNumber value;
  ParameterNumber defaultValue;
  ParameterValueType valueType{};
  ParameterSpace parameterSpace{};

  bool operator==(const Parameter&) const = default;
};

// The record decoded by its type: int32 as little-endian signed 32-bit integers, float32
// as little-endian IEEE singles (widened), float64 as little-endian doubles, each from
// the first bytes of value and default_value. None for another type, and none when
// either value is shorter than its type: such a record is hidden, never read past its end.
std::optional<Parameter> fromParameterValue(const ParameterValue& record);
