#pragma once
// The texts that the maintenance pages' C++ state shows or reports, in the active
// language. Each is looked up in the translation context of the page that shows it
// ("ParameterSettingsDialog", "CalibrationWidget"); the English source is the text.

#include <QString>

inline constexpr const char* kParameterPageContext = "ParameterSettingsDialog";
inline constexpr const char* kCalibrationPageContext = "CalibrationWidget";

QString maintenanceText(const char* context, const char* sourceText);
