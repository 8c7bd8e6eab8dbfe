#pragma once

#include "app/BoundFields.h"
#include "app/EditorDialog.h"

class QComboBox;

class TDataModule1;

// "Letture contaore": the running-hour readings of one machine at a time, in date order, each
// with the counter's hours as read, whether the counter had been replaced, and the machine's
// total running hours it gives. A new reading comes after the machine's last one and shows no
// fewer hours unless "Contatore sostituito" is ticked; only the last reading can be deleted.
// Both permissions record readings.
class TPMReadingDlg : public EditorDialog {
    Q_OBJECT
public:
    explicit TPMReadingDlg(QWidget *parent = nullptr);

    bool prepare() override;
    // Shows the readings of the machine with this code; false when there is none.
    bool chooseMachine(const QString &code);
    int machineId() const;

    QComboBox *Machine;
    DBDateEdit *ReadingDate;
    DBEdit *Hours, *Total;
    DBCheckBox *Replaced;

protected:
    bool beforeAction(Navigator::Button button) override;
    bool postChecks() override;

private:
    TDataModule1 *m_dm;
    void showMachine();
};
