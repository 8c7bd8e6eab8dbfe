#pragma once

#include "app/BoundFields.h"
#include "app/EditorDialog.h"

#include <QVariant>
#include <memory>

class KeyLookupBox;
class CheckedEdit;
class PartLists;
class QDateEdit;

// "Inserisci / Preleva Parte di Ricambio": every stock movement, and new receipts and
// withdrawals (table ADD_PICK). Movements are only appended: a wrong one is corrected by an
// opposite one. Posting a movement changes its part in the same step (StockMovement): a
// withdrawal lowers the stock and is refused below zero, a receipt raises it and sets the
// current price.
class TADD_PICKDlg : public EditorDialog {
    Q_OBJECT
public:
    explicit TADD_PICKDlg(QWidget *parent = nullptr);
    ~TADD_PICKDlg() override;

    bool prepare() override;

    KeyLookupBox *Tipologia;          // part types, not bound: narrows "Modello:"
    DBLookupComboBox *Modello;        // ID_SPP, the parts of the chosen type
    DBRadioGroup *DBRG1;              // ADDPICK: "Prelievo" P, "Inserimento" A
    DBEdit *StockQuantity;            // "Quantità in magazzino:", read-only
    CheckedEdit *Quantity;            // QUANTITY
    CheckedEdit *Price;               // PRICE, enabled for a receipt only
    DBEdit *CurrentPrice;             // "Prezzo corrente:", read-only
    DBLookupComboBox *Operator;       // ID_OP
    ::DatePicker *DatePicker;         // "Data:", not bound
    DBEdit *Time;                     // "Ora:"

    // Handlers.
    void DSADD_PICKDataChange(const QString &field = QString());
    void DS_SPP_TYPEDataChange();
    void DBRG1Change();
    // A code scanned while a movement is being inserted: the spare part it names is chosen, with
    // its type (an unknown code is told).
    void partScanned(const QString &code);

    static QString notANumberMessage();
    static QString priceNotANumberMessage();
    static QString negativePriceMessage();
    static QString partMissingMessage();

protected:
    bool beforeAction(Navigator::Button button) override;

private:
    bool postRules();
    void showMovement();

    std::unique_ptr<PartLists> m_parts;
    bool m_timeTyped = false;   // the user wrote "Ora:" during this insert
    QVariant m_posted;          // the part of the movement just posted here, until the browse step after it
    bool m_settingTime = false;
    bool m_quiet = false;       // the lists are being opened
    bool m_justOpened = false;  // no movement made current since the window opened
};
