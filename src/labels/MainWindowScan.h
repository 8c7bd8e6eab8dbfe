#pragma once

#include <QObject>
#include <QVariant>
#include <functional>

class ScanDetector;
class TMAINdlg;

// A code scanned in the main window (someone logged in, no window open over it): a machine's or
// a functional part's opens the work order register on its work orders, a spare part's opens its
// card in the catalogue (administrators; a plain user is told that the catalogue is not his).
// A code that names nothing is told. A machine and a spare part with the same code: the user
// chooses.
//
// The areas that own those windows tell, at start-up, how to open them at a code:
//     MainWindowScan::of(mainWindow)->setAssetOpener([](const QString &fullCode) { ... });
class MainWindowScan : public QObject {
    Q_OBJECT
public:
    // The one of the main window, made on first use.
    static MainWindowScan *of(TMAINdlg &mainWindow);

    using AssetOpener = std::function<void(const QString &fullCode)>;
    using SparePartOpener = std::function<void(const QVariant &partKey)>;
    void setAssetOpener(AssetOpener opener) { m_openAsset = std::move(opener); }
    void setSparePartOpener(SparePartOpener opener) { m_openSparePart = std::move(opener); }

    ScanDetector *detector() const { return m_detector; }

    // What a scanned code does.
    void open(const QString &code);

    static QString onlyAdministratorsText(const QString &code);
    static QString bothText(const QString &code, const QString &asset, const QString &part);

private:
    explicit MainWindowScan(TMAINdlg &mainWindow);

    TMAINdlg &m_main;
    ScanDetector *m_detector;
    AssetOpener m_openAsset;
    SparePartOpener m_openSparePart;
};
