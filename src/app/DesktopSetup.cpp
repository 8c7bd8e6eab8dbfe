/*
 * Fixes the application's names, then the default locale, then Qt's Italian texts, in one call for
 * start-up.
 */
#include "DesktopSetup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

void DesktopSetup::apply(QApplication &app)
{
    QApplication::setOrganizationName(QStringLiteral("cmms"));
    QApplication::setApplicationName(QStringLiteral("cmms"));
    // Later default-constructed QLocale objects take this locale, so it is set before they are
    // made.
    QLocale::setDefault(workingLocale(QLocale::system()));
    installQtTranslations(app);
}

QLocale DesktopSetup::workingLocale(const QLocale &system)
{
    if (system.language() == QLocale::C)
        return QLocale(QLocale::Italian, QLocale::Italy);
    return system;
}

bool DesktopSetup::installQtTranslations(QApplication &app)
{
    // Owned by the application, since an installed translator must stay alive; a failed load
    // deletes it at once.
    auto *translator = new QTranslator(&app);
    // "qt" gathers the catalogues of every Qt module that has Italian texts.
    if (!translator->load(QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QApplication::installTranslator(translator);
    return true;
}
