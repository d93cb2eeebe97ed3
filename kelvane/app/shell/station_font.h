#pragma once
// The station's typeface, for every text of the window: Noto Sans (Debian's
// fonts-noto-core, which scripts/install-deps.sh installs) for Latin, Noto Sans Arabic for
// Arabic, the Noto symbol faces for the arrows, ticks and signs the screens use, and
// DejaVu Sans last. A character the first face lacks is drawn by the next that has it, in
// every weight and slant the screens use (an italic Arabic hint is drawn by Noto Sans
// Arabic, slanted), so no text draws the missing-glyph box.
//
// The generic face that the on-screen keyboard's own style names ("Sans") takes the same
// faces after its own, for the characters it lacks.

#include <QFont>
#include <QStringList>

// The faces in the order they are asked for a character.
QStringList stationFontFamilies();
// The application's font: the faces above, at the platform's default size.
QFont stationFont();
// Makes stationFont() the application's font (every text item and control made after it
// takes it) and adds the station's faces after the generic ones. GUI thread, before the
// window is loaded; calling it again changes nothing.
void installStationFont();
