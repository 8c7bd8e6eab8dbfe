/*
 * Turns a scanned code into the window it belongs to. The detector's signal reaches open(), which
 * looks the code up in the database, reduces the matches to at most one asset and one spare part,
 * and calls the opener set for the one that remains. The openers are set from outside after
 * construction; a match whose opener is not set counts as unknown.
 */
#include "labels/MainWindowScan.h"

#include "labels/CodeLookup.h"
#include "labels/ScanDetector.h"

#include "app/Messages.h"
#include "app/TMAINdlg.h"
#include "data/DataModule.h"

MainWindowScan *MainWindowScan::of(TMAINdlg &mainWindow)
{
    // The constructor makes the window the parent, so the instance is found again among its direct
    // children and dies with it.
    if (auto *existing = mainWindow.findChild<MainWindowScan *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new MainWindowScan(mainWindow);
}

MainWindowScan::MainWindowScan(TMAINdlg &mainWindow) : QObject(&mainWindow), m_main(mainWindow)
{
    setObjectName(QStringLiteral("MainWindowScan"));
    m_detector = new ScanDetector(&mainWindow);
    m_detector->setAccepting([this] { return m_main.permission() != TMAINdlg::LoggedOut; });
    connect(m_detector, &ScanDetector::scanned, this, &MainWindowScan::open);
}

QString MainWindowScan::onlyAdministratorsText(const QString &code)
{
    return QStringLiteral("Il codice letto \"%1\" è di una parte di ricambio: la sua scheda si apre solo per gli "
                          "amministratori.")
        .arg(code);
}

QString MainWindowScan::bothText(const QString &code, const QString &asset, const QString &part)
{
    return QStringLiteral("Il codice letto \"%1\" è sia della macchina \"%2\" sia della parte di ricambio \"%3\".\n\n"
                          "Sì: i Moduli Guasto della macchina. No: la scheda della parte di ricambio.")
        .arg(code, asset, part);
}

void MainWindowScan::open(const QString &code)
{
    // The scan arrives queued, so the user may have logged out since the detector accepted its
    // first key.
    if (m_main.permission() == TMAINdlg::LoggedOut || !DataModule1)
        return;
    Connection &connection = DataModule1->ZConnection();
    // Noted before the look-up, so that the rollback never discards a transaction that was already
    // open.
    const bool idle = !connection.inTransaction();
    QList<CodeLookup::Match> found;
    const bool read = Messages::guard([&] {
        found = CodeLookup::find(connection, code, CodeLookup::Machine | CodeLookup::Part | CodeLookup::SparePart);
        // A desk on its main window holds no transaction: the look-up only read.
        if (idle)
            connection.rollback();
    }, &m_main);
    if (!read)
        return;
    // Both point into found, which must stay unchanged until the end. The first match of each kind
    // wins; machines and functional parts share asset.
    const CodeLookup::Match *asset = nullptr, *part = nullptr;
    for (const CodeLookup::Match &m : std::as_const(found)) {
        if (m.kind == CodeLookup::SparePart) {
            if (!part)
                part = &m;
        } else if (!asset) {
            asset = &m;
        }
    }
    // Calling an empty std::function would throw.
    if (!m_openAsset)
        asset = nullptr;
    if (!m_openSparePart)
        part = nullptr;
    if (!asset && !part) {
        Messages::warning(CodeLookup::unknownText(code, CodeLookup::Machine | CodeLookup::Part | CodeLookup::SparePart),
                          &m_main);
        return;
    }
    const bool administrator = m_main.permission() == TMAINdlg::Administrator;
    // Only administrators are asked; for others the asset wins, as the spare part's card is closed
    // to them. A "No" clears asset and leads to the last branch.
    if (asset && part && administrator)
        asset = Messages::confirm(bothText(code.trimmed(), asset->name, part->name), &m_main) ? asset : nullptr;
    if (asset) {
        m_openAsset(asset->code);
    } else if (!administrator) {
        Messages::warning(onlyAdministratorsText(part->code), &m_main);
    } else {
        m_openSparePart(part->key);
    }
}
