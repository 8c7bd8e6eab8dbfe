#pragma once

#include <QLocale>

class QApplication;

// What the program sets up before its first window: its names, the formats of numbers, dates
// and times, and Qt's own texts (the buttons of message boxes, the print and file dialogs).
class DesktopSetup {
public:
    // Names for settings and the window system. No application display name is set: the window
    // system would append it to every dialog's title, cutting the captions.
    static void apply(QApplication &app);

    // The locale the program works in: the system's, except the bare C/POSIX one (no language
    // chosen at all), for which the Italian formats of the interface are used ("2,53").
    static QLocale workingLocale(const QLocale &system);

    // Loads Qt's own Italian texts (the interface is Italian whatever the system's language);
    // false when they are not installed (package qt6-translations-l10n), and Qt's English stays.
    static bool installQtTranslations(QApplication &app);
};
