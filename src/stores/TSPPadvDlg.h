#pragma once

#include "app/BoundFields.h"
#include "app/EditorDialog.h"

class QLabel;

// "Fornitori e Variabili caratteristiche": the characteristic variables of one spare part with
// their values (PART_VAR) and the suppliers that sell it with their own codes (PART_SUPPLY).
// Opened by the catalogue for its current part; the key of that part is kept for the showing.
class TSPPadvDlg : public EditorDialog {
    Q_OBJECT
public:
    explicit TSPPadvDlg(QWidget *parent = nullptr);

    // Shows the dialog for the part `partId`; true when it closed with OK.
    bool Execute(int partId);
    bool Execute() override { return Execute(m_partId); }
    // Execute's preparation, for a part.
    bool prepareFor(int partId);
    bool prepare() override { return prepareFor(m_partId); }
    int partId() const { return m_partId; }

    QLabel *PartName;                 // "Parte di ricambio:" and the part's name
    RecordGrid *DBGrid1;              // variables
    Navigator *DBNavigator1;
    DBLookupComboBox *Variable;       // "Variabile:" ID_VAR
    DBEdit *Value;                    // "Valore:" a_value
    RecordGrid *DBGrid2;              // suppliers
    Navigator *DBNavigator2;
    DBLookupComboBox *Supplier;       // "Fornitore" ID_SUP
    DBEdit *SupplierCode;             // "Codice"

    bool DBNavigator1BeforeAction(Navigator::Button button);
    bool DBNavigator2BeforeAction(Navigator::Button button);

    static QString noVariableMessage();
    static QString noSupplierMessage();

protected:
    bool beforeAction(Navigator::Button button) override { return DBNavigator1BeforeAction(button); }

private:
    bool exists(const QString &sql, const QVariant &key, bool *found);   // false: error shown

    int m_partId = 0;
};
