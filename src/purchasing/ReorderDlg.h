#pragma once

#include "app/CmmsDialog.h"

#include <functional>

class QLabel;
class QPushButton;
class RecordGrid;
class RecordSet;
class TDataModule1;

// "Ricambi da riordinare": the spare parts at or below their reorder level (ReorderList), grouped
// by supplier, with the quantity to order and what it costs at the latest price paid. The list
// is read when the window opens and again with "Aggiorna"; its menu exports it as CSV; "Stampa…"
// (and Ctrl+P) prints it with one section per supplier. The summary and the printed sheet cover
// the whole list in its own order, whatever the user sorted or filtered on screen. It only reads:
// the main window neither commits nor rolls back after it.
class ReorderDlg : public CmmsDialog {
    Q_OBJECT
public:
    explicit ReorderDlg(QWidget *parent = nullptr, TDataModule1 *dataModule = nullptr);

    bool prepare() override;
    bool commitsAfterwards() const override { return false; }

    RecordSet *list() const { return m_list; }

    QLabel *Summary;        // how many parts, from how many suppliers, for what amount
    RecordGrid *Grid;
    QPushButton *RefreshBtn;   // "Aggiorna"
    QPushButton *PrintBtn;     // "Stampa…"
    QPushButton *CloseBtn;     // "Chiudi"

public slots:
    void RefreshBtnClick();
    void PrintBtnClick();

private:
    void showSummary();
    static QString summaryOf(RecordSet &rows);
    void useWholeList(const std::function<void(RecordSet &)> &use);

    TDataModule1 *m_dm;
    RecordSet *m_list;
};
