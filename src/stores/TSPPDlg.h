#pragma once

#include "app/BoundFields.h"
#include "app/EditorDialog.h"

#include <functional>

class CheckedEdit;
class TSPPadvDlg;

// "Parti di Ricambio": the spare-part catalogue (table SPARE_PART), one part edited at a time,
// with the characteristic variables and the suppliers of the current part shown read-only below
// it. "Dettagli" opens TSPPadvDlg for the current part and ends the transaction after it.
//
// The stock and the current price are never typed here: a new part starts with stock 0 and
// only stock movements change either (TADD_PICKDlg).
class TSPPDlg : public EditorDialog {
    Q_OBJECT
public:
    explicit TSPPDlg(TSPPadvDlg *details, QWidget *parent = nullptr);

    bool prepare() override;

    // How the details dialog is run (tests drive it without a modal loop).
    using DetailsRunner = std::function<bool(TSPPadvDlg &, int partId)>;
    void setDetailsRunner(DetailsRunner runner) { m_runDetails = std::move(runner); }
    TSPPadvDlg *details() const { return m_details; }

    DBEdit *Code;
    DBEdit *Name;
    DBLookupComboBox *Type;
    DBEdit *Model;
    DBEdit *Serial;
    DBEdit *BuildCode;
    DBRadioGroup *ElectricMechanic;
    DBEdit *UnitCost;
    DBEdit *AverageCost;
    DBEdit *Quantity;
    CheckedEdit *MinReorder;
    CheckedEdit *ReorderPoint;
    DBEdit *Position;
    RecordGrid *DBGrid2;        // variables of the current part
    Navigator *DBNavigator2;
    RecordGrid *DBGrid3;        // suppliers of the current part
    Navigator *DBNavigator3;
    QPushButton *Button1;       // "Dettagli"
    QPushButton *LabelsBtn;     // "Stampa etichette…", the current part ticked

    void DataSourceDataChange();
    void Button1Click();
    void LabelsBtnClick();

    // The next opening stands on this part (a code scanned in the main window opens its card).
    void showPartAtOpening(const QVariant &partKey) { m_openAt = partKey; }

    static QString noTypeMessage();
    static QString noKindMessage();
    static QString noPartMessage();

protected:
    bool beforeAction(Navigator::Button button) override;   // DBNavigator1BeforeAction
    bool postChecks() override;

private:
    TSPPadvDlg *m_details;
    DetailsRunner m_runDetails;
    bool m_quiet = false;
    QVariant m_openAt;
};
