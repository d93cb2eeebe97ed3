/*
 * Compile-time constants in two namespaces, one for each page. Some names and values occur in
 * both, but they are separate constants, so a change for one page leaves the other as it is. Being
 * inline, each has a single definition however many sources include the header.
 */
#pragma once
// Sizes and colours of the parameter editor and calibration pages, for the QML pages
// (logical pixels, ARGB). Layout only: nothing here decides behaviour.

#include <cstdint>

namespace parameter_page_layout {
inline constexpr uint32_t kAccent = 0xFF00AAFF;
inline constexpr uint32_t kPageBackground = 0xFF0E0E0E;
inline constexpr uint32_t kSurface = 0xFF161616;
inline constexpr uint32_t kRule = 0xFF555555;
inline constexpr double kTopBarHeight = 52;
inline constexpr double kHeaderHeight = 40;
inline constexpr double kRowHeight = 48;
// An edited row is 16 pixels taller than a plain one, 64 against 48.
inline constexpr double kEditedRowHeight = 64;
inline constexpr int kRowHeightAnimationMs = 150;
inline constexpr double kRowMargin = 16;
inline constexpr double kActionColumnWidth = 150;
// The three shares add up to 8. A width divided in these proportions gives 3/8, 3/8 and 2/8, so
// 800 pixels become 300, 300 and 200.
inline constexpr int kNameShares = 3;
inline constexpr int kValueShares = 3;
inline constexpr int kDefaultShares = 2;
inline constexpr double kNameFontSize = 12.5;
inline constexpr double kEditorFontSize = 13;
inline constexpr double kProgressBarHeight = 2;
inline constexpr double kActionIconSize = 25;
inline constexpr double kActionIconRadius = 4;
inline constexpr double kEditorRightGap = 30;
inline constexpr int kScrollAnimationMs = 300;  // ease-out
// Row marks (see ParameterRowMark).
inline constexpr uint32_t kHighlightedBackground = 0x1F00FF00;  // green at 12 %
inline constexpr uint32_t kEditingBackground = 0x1A00AAFF;      // accent at 10 %
// The top byte is the alpha: 0x33 is 51 of 255, exactly 20 %. The three tints above the row
// colours are translucent, while the row and bar colours are opaque with 0xFF.
inline constexpr uint32_t kModifiedBackground = 0x33FF0000;     // red at 20 %
inline constexpr uint32_t kOddRowBackground = 0xFF1C1C1C;
// Equal to kSurface but not derived from it, so changing one does not change the other.
inline constexpr uint32_t kEvenRowBackground = 0xFF161616;
inline constexpr uint32_t kHighlightBar = 0xFF00FF00;
inline constexpr double kHighlightBarWidth = 3;
inline constexpr double kEditingBarWidth = 2;
inline constexpr uint32_t kModifiedBar = 0xFFFF6B00;
inline constexpr double kModifiedBarWidth = 3;
inline constexpr uint32_t kDimmedText = 0xFF888888;
inline constexpr uint32_t kValueText = 0xFF00AAFF;
inline constexpr double kPencilOpacityGreen = 0.7;
inline constexpr double kPencilOpacityBlue = 0.5;
inline constexpr uint32_t kErrorText = 0xFFE84040;
// The confirmation snack bar.
inline constexpr uint32_t kToastBackground = 0xFF00FF00;
inline constexpr double kToastMargin = 16;
inline constexpr double kToastRadius = 8;
}  // namespace parameter_page_layout

namespace calibration_page_layout {
inline constexpr uint32_t kPageBackground = 0xFF0E0E0E;
inline constexpr uint32_t kLogBorder = 0xFF00AAFF;
inline constexpr uint32_t kLogText = 0xFF00FF00;
inline constexpr double kButtonFontSize = 14;
// Matches the 300 ms that CalibrationState names for scrollLogToEndRequested; keep the two in
// step.
inline constexpr int kLogScrollAnimationMs = 300;  // ease-out
}  // namespace calibration_page_layout
