#pragma once

#include "app/CmmsDialog.h"

#include <QColor>
#include <QPointer>

class Navigator;
class QLabel;
class QPushButton;
class RecordGrid;
class TWOSTATUSDlg;

// "Stato Macchine e Guasti": every machine with its state according to its open work orders
// ("FUNZIONANTE", "PARZIALMENTE", "NON FUNZIONANTE"), how many are open ("Guasti") and their
// criticality, each line in the colour of its state (black, maroon, red; the selected line keeps
// it, framed). The board first opens as tall as its machines need. A double click (or
// Return) on a machine opens the failure details; "Andamento Guasti" opens the failure trend
// chart. It only reads: the main window neither commits nor rolls back after it.
class TStatusDlg : public CmmsDialog {
    Q_OBJECT
public:
    explicit TStatusDlg(QWidget *parent = nullptr);

    // The dialogs the board opens, handed over at start-up.
    void setDetailsDialog(TWOSTATUSDlg *details) { m_details = details; }
    void setTrendDialog(CmmsDialog *trend) { m_trend = trend; }

    bool prepare() override;
    bool commitsAfterwards() const override { return false; }

    // The failure details of the current machine.
    void DBGrid1DblClick();
    // The failure trend chart.
    void BitBtn1Click();

    // The text colour of a machine's line by its state.
    static QColor statusColour(const QString &status);

    QLabel *Heading;
    QPushButton *BitBtn1;
    RecordGrid *DBGrid1;
    Navigator *DBNavigator1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<TWOSTATUSDlg> m_details;
    QPointer<CmmsDialog> m_trend;
    bool m_heightFitted = false;
};
