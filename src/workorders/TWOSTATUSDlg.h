#pragma once

#include "app/CmmsDialog.h"

class DBEdit;
class DBMemo;
class DBRadioGroup;
class Navigator;
class QLabel;
class RecordGrid;
class RecordSet;

// "Status Dettagli": the open work orders of one machine (its own and those of every part
// below it), oldest first, with their descriptions, severity and machine state, and the three
// lists of what was booked on the current one (internal labour, spare parts, external
// suppliers). Everything is read only; the window has no OK or Cancel and is closed by its
// frame (or Esc). Opened by the status board with the machine's code.
class TWOSTATUSDlg : public CmmsDialog {
    Q_OBJECT
public:
    explicit TWOSTATUSDlg(QWidget *parent = nullptr);
    ~TWOSTATUSDlg() override;

    // Reads the open work orders of the machine and binds the booking lists to the first.
    bool prepareFor(const QString &machineCode);
    // prepareFor(), then the window modally.
    void Execute(const QString &machineCode);
    bool commitsAfterwards() const override { return false; }

    // The current open work order changed: the booking lists follow it.
    void DataSourceDataChange();

    RecordSet *openOrders() const { return OpenOrders; }
    QString machineCode() const { return m_code; }

    QLabel *Heading;
    RecordGrid *DBGrid1;            // open work orders
    Navigator *DBNavigator1;
    DBEdit *ShortDescr;
    DBMemo *Description;
    DBRadioGroup *Priority, *MachineStatus;
    RecordGrid *GridOPE, *GridSPP, *GridSUP;
    Navigator *NavOPE, *NavSPP, *NavSUP;

private:
    // Binds the three booking lists to the current open work order; unless `again`, a list
    // already showing that work order is left as it is.
    void bindBookings(bool again);

    RecordSet *OpenOrders;
    QString m_code;
    bool m_preparing = false;
};
