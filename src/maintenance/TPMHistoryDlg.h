#pragma once

#include "app/CmmsDialog.h"

#include <functional>

class QLabel;
class QPushButton;
class RecordGrid;
class RecordSet;
class TFLselectDlg;

class TDataModule1;

// "Storico macchina o parte": the failures (work orders) and the preventive executions of a
// machine or functional part and everything below it, in one list, newest first, with their
// costs. The asset is chosen with the failed-part selector. It only reads.
class TPMHistoryDlg : public CmmsDialog {
    Q_OBJECT
public:
    explicit TPMHistoryDlg(TFLselectDlg *selector, QWidget *parent = nullptr);

    bool prepare() override;
    bool commitsAfterwards() const override { return false; }
    RecordSet *history() const { return m_history; }

    // Shows the history of the machine or part with this full code.
    bool showAsset(const QString &code);

    // The history list's record set (on the current data module), and reading it for an asset.
    static RecordSet *newHistorySet(QObject *owner);
    static void readHistory(RecordSet *history, const QString &code);
    void setSelectorRunner(std::function<void(TFLselectDlg &)> runner) { m_selectorRunner = std::move(runner); }

    QLabel *Asset, *Summary;
    QPushButton *Choose, *Close;
    RecordGrid *Grid;

private:
    TDataModule1 *m_dm;
    TFLselectDlg *m_selector;
    std::function<void(TFLselectDlg &)> m_selectorRunner;
    RecordSet *m_history;
    QString m_code;
};
