#pragma once
// The on-screen keyboard's input method (Qt Virtual Keyboard).
//
// Qt picks a process's input method once, when the QGuiApplication is made, from
// QT_IM_MODULE. The stored on-screen keyboard flag is read from app.db only later, during
// the services' start-up, and the pilot can switch it at any time on the controls mapping
// page, so the choice cannot wait for the flag: the station always runs the keyboard's
// input method when it is installed, and the window shows the keyboard's panel only while
// the flag is on (the physical keyboard types through the same input method either way).

#include <QString>

// Before the QGuiApplication is made: selects the keyboard's input method when its plugin
// is installed. Whether it was selected.
bool chooseOnscreenKeyboardInputMethod();
// The process's input method is the on-screen keyboard's.
bool onscreenKeyboardInputMethodChosen();
// The keyboard layout of a station language code: "ar" Arabic, "es" Spanish, English
// for every other code.
QString onscreenKeyboardLocale(const QString& languageCode);
