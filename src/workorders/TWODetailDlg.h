#pragma once

#include "app/BoundFields.h"
#include "app/EditorDialog.h"

class CheckedEdit;
class LookupListModel;
class PageKeys;
class QComboBox;
class DatePicker;
class QLabel;
class QPushButton;
class QTabWidget;
class TDataModule1;

// "Dettagli modulo guasto": the costs booked on one work order and its closure, on four tabs, each
// an editor page of its own (EditorPage: list, navigator, fields and the page's rules): the spare
// parts are the dialog's own page, the others are added to it.
//
// "Parti di ricambio" (ZQuerySPP_C), "Manodopera interna utilizzata" (ZQueryOPE_C) and
// "Manodopera esterna utilizzata" (ZQuery_SUP_C) book the costs: a spare part's cost is its
// quantity at the part's unit cost when posted, an operator's is the hours at the operator's
// rates when posted, a supplier's is typed. "Chiusura" (ZQueryWO_CL) closes the work order and
// reopens it (WorkOrderClosure). A closed work order's costs can only be looked at: a booking is
// refused once the work order is closed, here or on another desk (WorkOrderBooking).
//
// The dialog commits nothing: the register commits when it closes with OK and rolls back
// otherwise. It opens first on the suppliers, afterwards on the page shown last, the focus in
// the page's list; the pages change by Ctrl+Tab, Ctrl+PgGiù and Ctrl+PgSu anywhere in it.
class TWODetailDlg : public EditorDialog {
    Q_OBJECT
public:
    explicit TWODetailDlg(QWidget *parent = nullptr, TDataModule1 *dataModule = nullptr);

    using CmmsDialog::Execute;
    // Binds the dialog to the work order, shows it modally; true when it closed with OK.
    bool Execute(int workOrderId);
    // Binds the dialog to the work order: the cost lists, the look-up lists, the closure, the
    // navigators and the header. False when a database error stopped it (shown).
    bool prepareFor(int workOrderId);
    bool prepare() override { return prepareFor(WorkOrderId); }

    int WorkOrderId = 0;

    // The navigator buttons of the cost lists of a closed work order.
    static Navigator::Buttons movingButtons();

    // Components.
    QLabel *LabelStart;          // "Dettagli del Modulo di Guasto aperto il " ... "ore" ...
    QLabel *LabelShortDescr;     // "Breve descrizione:" ...
    QLabel *LabelCode;           // "Codice parte guastata:" ...
    QTabWidget *PageControl1;
    QWidget *TabSpareParts, *TabLabour, *TabSuppliers, *TabClosure;

    RecordGrid *DBGrid1;
    Navigator *DBNavigator1;
    QComboBox *DBLC_type;
    DBLookupComboBox *DBLC_SPP;
    CheckedEdit *DBEdit2;        // quantity
    DBEdit *DBEditUnitCost, *DBEditSppCost, *DBEditModel;

    RecordGrid *DBGrid2;
    Navigator *DBNavigator2;
    DBLookupComboBox *DBLC_OPE;
    CheckedEdit *DBEdit4;        // ordinary hours
    CheckedEdit *DBEdit5;        // overtime hours
    DBEdit *DBEditHourCost, *DBEditExtraCost, *DBEditOpeCost;

    RecordGrid *DBGrid3;
    Navigator *DBNavigator3;
    DBLookupComboBox *DBLC_SUP;
    CheckedEdit *DBcost;
    DBMemo *DBMemoSupNotes;
    DBEdit *DBEditPhone, *DBEditMobile, *DBEditFax, *DBEditEmail;

    Navigator *DBNavigator4;
    DBEdit *DBresult;
    DatePicker *DateTimePicker1;  // "Data di chiusura"
    CheckedEdit *DBtime;         // "Ora di chiusura:"
    DBMemo *DBMemoNotes;
    QPushButton *PrintBtn;       // "Stampa…" (also Ctrl+P): the work order's sheet

public slots:
    void Button1Click() { OKBtnClick(); }
    void PrintBtnClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The pages, in the order of the tabs; each returns its tab.
    QWidget *sparePartsPage();
    QWidget *labourPage();
    QWidget *suppliersPage();
    QWidget *closurePage();

    // The pages' handlers: the post checks of a booking, the closing and the reopening.
    bool DBNavigator1BeforeAction(Navigator::Button button);
    bool DBNavigator2BeforeAction(Navigator::Button button);
    bool DBNavigator3BeforeAction(Navigator::Button button);
    bool DBNavigator4BeforeAction(Navigator::Button button);
    void DSSPP_CDataChange(bool force = false);
    void DSSPP_TPDataChange();
    void DSWO_CLStateChange();
    void FormShow();

    bool closurePost();
    bool closureDelete();
    // Delete of a booking: the question, then the work order held for this desk.
    bool bookingDelete();
    // The work order held for this desk before a booking is written; false (shown) when refused.
    bool holdWorkOrder();
    bool hasClosure();
    void setCostButtons(bool closed);
    void requerySpareParts(const QVariant &type);

    TDataModule1 *m_dm;
    LookupListModel *m_typeModel;
    QVariant m_shownType;
    PageKeys *m_pageKeys;
};
