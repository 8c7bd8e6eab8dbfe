#pragma once

#include "TWODetailDlg.h"

#include "app/BoundFields.h"
#include "app/EditorDialog.h"
#include "assets/TFLselectDlg.h"

#include <QPointer>
#include <functional>

class CheckedEdit;
class QComboBox;
class SearchLine;
class DatePicker;
class QLabel;
class QPushButton;
class TDataModule1;

// "Modulo Guasto": the work order register. It lists the work orders opened in a period (one
// month back from today when it opens, both days included), inserts and edits them through its
// navigator, refuses a second open work order for the same failed machine or part, takes the
// failed part from the selector and opens the details, after which it commits (details closed
// with OK) or rolls back everything pending.
//
// The list is the shared ZQuery_WORK_ORDER, whose statement the period replaces: the details and
// the other users of the record set see the same filtered list.
class TWOdlg : public EditorDialog {
    Q_OBJECT
public:
    explicit TWOdlg(QWidget *parent = nullptr, TDataModule1 *dataModule = nullptr);

    // The failed-part selector that "SCEGLI LA PARTE GUASTATA" opens, and the details dialog.
    void setSelector(TFLselectDlg *selector) { m_selector = selector; }
    void setDetails(TWODetailDlg *details) { m_details = details; }
    TFLselectDlg *selector() const { return m_selector; }
    TWODetailDlg *details() const { return m_details; }

    // How the selector and the details are run: by default their Execute; tests drive them
    // without a modal loop.
    using SelectorRunner = std::function<void(TFLselectDlg &)>;
    using DetailsRunner = std::function<bool(TWODetailDlg &, int workOrderId)>;
    void setSelectorRunner(SelectorRunner runner) { m_selectorRunner = std::move(runner); }
    void setDetailsRunner(DetailsRunner runner) { m_detailsRunner = std::move(runner); }

    bool prepare() override;

    // The selector hands the chosen machine's or part's full code back here; it goes into the
    // work order being inserted or edited.
    void SetFailedPart(const QString &code);
    // A code scanned while a work order is being inserted or edited: the machine or part it
    // names is the failed part (an unknown code is told).
    void failedPartScanned(const QString &code);
    // The next opening shows the work orders of this machine or part and everything below it,
    // all of them (from its first one), the open ones first: a code scanned in the main window.
    void showAssetAtOpening(const QString &fullCode) { m_openAsset = fullCode; }

    // The statement of the period list, and with the filters of the bar under the totals
    // (state, priority, a machine or part and everything below it).
    static QString periodSql();
    static QString listSql(bool byState, bool byPriority, bool byAsset);

    // Components.
    DBEdit *DBEditShortDescr;                 // "Breve descrizione:"
    DatePicker *DateTimePicker1;               // "Data d'apertura:" (written into start_date at Post)
    CheckedEdit *DBtime;                      // "Ora d'apertura:"
    QLabel *Status;                           // "APERTO" / "CHIUSO"
    QPushButton *Button4;                     // "SCEGLI LA PARTE GUASTATA"
    DBLookupComboBox *DBLookupComboBoxOP;     // "Richiesto da:"
    DBEdit *DBcodeprefix;                     // "Parte guastata:" (read only)
    DBMemo *DBMemoDescription;                // "Descrizione:"
    DBRadioGroup *RadioGroupPriority;         // "Gravità del guasto"
    DBRadioGroup *RadioGroupMachine;          // "Stato macchina"
    QPushButton *DetailBtn;                   // "DETTAGLI"
    QPushButton *PrintBtn;                    // "Stampa…" (also Ctrl+P): the current work order's sheet
    RecordGrid *TotalsGrid;
    DatePicker *DateTimePicker3;               // the period's first day
    DatePicker *DateTimePicker2;               // the period's last day
    Navigator *DBNavigator1;
    RecordCounter *Records;
    // The list's filters beside its period; forgotten when the window closes.
    QComboBox *StateFilter;                   // "Tutti", "Aperti", "Chiusi"
    QComboBox *PriorityFilter;                // "Tutte", "Alta", "Media", "Bassa"
    SearchLine *AssetFilter;                  // full code of a machine or part
    QPushButton *AssetFilterBtn;              // picks it with the selector

public slots:
    void Button4Click();
    void DetailBtnClick();
    void PrintBtnClick();
    void DateTimePicker2Change();
    void DateTimePicker3Change();
    // Chooses with the selector the machine or part whose work orders the list shows.
    void AssetFilterBtnClick();

protected:
    bool beforeAction(Navigator::Button button) override;   // DBNavigator1BeforeAction
    bool postChecks() override;

private:
    void DataSourceStateChange();
    void DataSourceDataChange();
    void requeryPeriod();
    void resetFilters();
    QString m_assetFilter;   // the code in force (the line may hold one being typed)
    QString m_openAsset;     // the asset of the next opening
    void openAtAsset(const QString &code);
    void updateButtons();

    TDataModule1 *m_dm;
    QPointer<TFLselectDlg> m_selector;
    QPointer<TWODetailDlg> m_details;
    SelectorRunner m_selectorRunner;
    DetailsRunner m_detailsRunner;
};
