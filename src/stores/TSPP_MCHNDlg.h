#pragma once

#include "app/BoundFields.h"
#include "app/EditorDialog.h"

class KeyLookupBox;
class CheckedEdit;

// "Ricambi Installati": which spare parts are installed, and how many, on a machine or on a
// functional part of level 1, 2 or 3 (tables SPP_MCHN, SPP_LV1, SPP_LV2, SPP_LV3).
//
// Four cascading boxes choose a machine and the parts below it; the box chosen last is the
// target: its table is the one the grid lists and the editing controls change, filtered by the
// key the box holds. The target stays until another box is chosen, across showings too. Choosing
// a box reads its table again (dropping an unposted change there); an unposted change in
// another table stays pending, and keeps OK refusing, until its box is chosen again. A box whose
// parent changed is emptied with the boxes below it, so no box ever holds a part of another
// machine than the one chosen.
class TSPP_MCHNDlg : public EditorDialog {
    Q_OBJECT
public:
    enum Target { None = -1, Machine = 0, Level1, Level2, Level3 };

    explicit TSPP_MCHNDlg(QWidget *parent = nullptr);

    bool prepare() override;

    Target target() const { return m_target; }
    RecordSet *installed(int level) const;      // ZQuerySPP_MCHN .. ZQueryspp_lv3
    RecordSet *assetList(int level) const;      // ZQueryMM, ZQueryLV11, ZQueryLV22, ZQueryLV33
    KeyLookupBox *box(int level) const { return m_boxes[level]; }
    static QString tableName(int level);
    static QString parentColumn(int level);

    KeyLookupBox *DBLookupComboBox1, *DBLookupComboBox2, *DBLookupComboBox3, *DBLookupComboBox4;
    KeyLookupBox *TypeBox;            // "Tipologia:", not bound
    DBLookupComboBox *Part;           // "Ricambio:", ID_SPP of the target
    CheckedEdit *Quantity;            // "Quantità installata:"
    CheckedEdit *Criticality;         // "Livello di criticità:"
    DBMemo *Note;                     // "Note:"
    Navigator *DBNav1;                // moving through the grid
    Navigator *DBNav2;                // editing

    // Handlers.
    void DBLookupComboBox1Click() { chooseTarget(Machine); }
    void DBLookupComboBox2Click() { chooseTarget(Level1); }
    void DBLookupComboBox3Click() { chooseTarget(Level2); }
    void DBLookupComboBox4Click() { chooseTarget(Level3); }
    void DataMachineDataChange() { cascade(Machine); }
    void DataLevel1DataChange() { cascade(Level1); }
    void DataLevel2DataChange() { cascade(Level2); }
    void DataSPP_TYPEDataChange();
    void installedRowChanged(int level);   // DataSourceMDataChange .. DataSourceLV3DataChange

    static QString noAssetMessage();
    static QString noPartMessage();

protected:
    bool beforeAction(Navigator::Button button) override;   // DBNav2BeforeAction
    void hideEvent(QHideEvent *event) override;              // FormClose

private:
    void chooseTarget(int level);
    void bindTarget(int level);
    void cascade(int level);
    bool postRules();

    KeyLookupBox *m_boxes[4];
    Target m_target = None;
};
