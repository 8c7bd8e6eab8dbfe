#pragma once

#include "app/CmmsDialog.h"

#include <functional>

class AssetLists;
class AssetSearch;
class QLabel;
class QPushButton;
class RecordGrid;

// "Selezione della macchina o sua parte funzionale guastata": the user picks the failed machine
// or functional part of a work order. Four lists side by side - machines, then the parts of
// levels 1, 2 and 3 - each showing the children of the current row of the list to its left.
//
// A double click on a row hands back that row's full code - a machine's `code`, a part's
// `code_prefix` - to the failed-part handler and closes the window (Execute returns true).
// Closing it by the window frame hands nothing back. It edits nothing.
//
// The work order register installs the handler, which writes the code into the work order
// being edited:
//     selector->setFailedPartHandler([this](const QString &code) { SetFailedPart(code); });
//     selector->Execute();
class TFLselectDlg : public CmmsDialog {
    Q_OBJECT
public:
    using FailedPartHandler = std::function<void(const QString &code)>;

    explicit TFLselectDlg(QWidget *parent = nullptr);

    void setFailedPartHandler(FailedPartHandler handler) { m_handler = std::move(handler); }

    bool prepare() override;
    bool commitsAfterwards() const override { return false; }

    AssetLists *lists() const { return m_lists; }
    RecordGrid *levelGrid(int level) const { return m_grids[level]; }

    // A double click on the list of machines, level-1, level-2 or level-3 parts: the code of
    // the list's current row goes to the handler and the window closes. A list without rows
    // hands nothing back and the window stays open.
    void DBGrid1DblClick() { pick(0); }
    void DBGrid2DblClick() { pick(1); }
    void DBGrid3DblClick() { pick(2); }
    void DBGrid4DblClick() { pick(3); }

    QLabel *Heading;
    QLabel *Hint;
    // Finds a machine or part by code or name at any level and opens the lists at it.
    AssetSearch *Search;
    RecordGrid *DBGrid1, *DBGrid2, *DBGrid3, *DBGrid4;
    // "Stampa etichette…": opens the label window with the current row of the list last used
    // ticked.
    QPushButton *LabelsBtn;
    void LabelsBtnClick();

protected:
    // Invio on a row of a list chooses it, as the double click does.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void pick(int level);

    AssetLists *m_lists;
    RecordGrid *m_grids[4];
    int m_lastLevel = 0;   // the list last entered
    FailedPartHandler m_handler;
};
