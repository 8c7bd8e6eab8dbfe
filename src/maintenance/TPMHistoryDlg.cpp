/*
 * Lists the work orders and plan executions of one asset from a single union query, totals them in
 * a line below and prints the sheet of a selected execution. The chooser button runs the selector,
 * whose handler calls showAsset; that fills the set through readHistory and keeps the code in
 * m_code, from which prepare reloads at the next opening. The set's signals and selectedExecution
 * decide whether Print is enabled, and the grid's event filter obeys that same state.
 * newHistorySet and readHistory are static, so a history can be made and read without the window,
 * in that order.
 */
#include "TPMHistoryDlg.h"

#include "ExecutionSheet.h"
#include "MaintenanceSets.h"

#include "app/Messages.h"
#include "app/RecordGrid.h"
#include "assets/TFLselectDlg.h"
#include "data/AssetRule.h"
#include "data/DataModule.h"
#include "data/SafeSums.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The columns of the history list.
const TableDef &historyLayout()
{
    static const TableDef layout = [] {
        TableDef t;
        t.name = QStringLiteral("PM_HISTORY");
        // The names are the aliases of the first select in historySql, which name the columns of
        // the whole union. The texts fit the sizes: "Preventiva" takes 10 of 12 and "CON MODULO
        // GUASTO" 17 of 30.
        t.columns = {{QStringLiteral("A_date"), FieldType::Date, 0, false},
                     {QStringLiteral("time"), FieldType::Time, 0, false},
                     {QStringLiteral("kind"), FieldType::String, 12, false},
                     {QStringLiteral("code_prefix"), FieldType::String, 50, false},
                     {QStringLiteral("text"), FieldType::String, 255, false},
                     {QStringLiteral("state"), FieldType::String, 30, false},
                     {QStringLiteral("cost"), FieldType::Double, 0, false},
                     {QStringLiteral("ref"), FieldType::Integer, 0, false}};
        return t;
    }();
    return layout;
}

// Work orders by the asset rule (the asset's own code, or below it), executions of the plans on
// the asset or below it; both through the indexes on code_prefix ("+ 0" keeps the optimizer on the
// plans first, then their executions, instead of scanning every execution).
QString historySql()
{
    // "ref" holds ID_WO in the first half and ID_EXEC in the second, so it means something only
    // together with "kind". The coalesce calls keep one missing cost from making the sum null:
    // 120, null and 30 give 150. A status other than 'O' reads as CHIUSO. The sort goes by column
    // position, date and then time, because it applies to the union as a whole. Both conditions
    // are built on the same CODE parameter, so one code drives both halves.
    return QStringLiteral(
               "select w.\"start_date\" as \"A_date\", w.\"start_time\" as \"time\", 'Guasto' as \"kind\", "
               "w.\"code_prefix\", w.\"short_descr\" as \"text\", iif(w.STATUS = 'O', 'APERTO', 'CHIUSO') as \"state\", "
               "coalesce(w.SUPCOST, 0) + coalesce(w.OPECOST, 0) + coalesce(w.SPPCOST, 0) as \"cost\", w.ID_WO as \"ref\" "
               "from WORK_ORDER w where %1 "
               "union all "
               "select e.\"A_date\", e.\"time\", 'Preventiva', p.\"code_prefix\", p.\"title\", "
               "iif(e.ID_WO is null, 'ESEGUITA', 'CON MODULO GUASTO'), e.OPECOST + e.SPPCOST, e.ID_EXEC "
               "from PM_PLAN p join PM_EXECUTION e on e.ID_PLAN = p.ID_PLAN + 0 "
               "where %2 "
               "order by 1 desc, 2 desc")
        .arg(AssetRule::condition(QStringLiteral("w.\"code_prefix\""), QStringLiteral("CODE")),
             AssetRule::condition(QStringLiteral("p.\"code_prefix\""), QStringLiteral("CODE")));
}

} // namespace

// The selector comes from the caller and may be null, in which case "Scegli" does nothing. The
// runner calls its Execute unless setSelectorRunner puts something else in its place.
TPMHistoryDlg::TPMHistoryDlg(TFLselectDlg *selector, QWidget *parent)
    : CmmsDialog(parent), m_selector(selector), m_selectorRunner([](TFLselectDlg &d) { d.Execute(); })
{
    m_dm = DataModule1;
    setObjectName(QStringLiteral("PMHistoryDlg"));
    setWindowTitle(QStringLiteral("Storico macchina o parte"));
    m_history = newHistorySet(this);

    Asset = new QLabel(QStringLiteral("Scegliere una macchina o una parte."), this);
    Asset->setObjectName(QStringLiteral("Asset"));
    QFont bold = Asset->font();
    bold.setBold(true);
    Asset->setFont(bold);
    Choose = new QPushButton(QStringLiteral("Scegli macchina o parte..."), this);
    Choose->setObjectName(QStringLiteral("Choose"));
    Close = new QPushButton(QStringLiteral("Chiudi"), this);
    Print = new QPushButton(QStringLiteral("Stampa…"), this);
    Print->setObjectName(QStringLiteral("Print"));
    Print->setShortcut(QKeySequence::Print);
    Print->setToolTip(QStringLiteral("Stampa il foglio dell'esecuzione preventiva selezionata (Ctrl+P)"));
    Print->setEnabled(false);
    connect(Print, &QPushButton::clicked, this, &TPMHistoryDlg::PrintClick);
    for (QPushButton *b : {Choose, Close, Print})
        b->setAutoDefault(false);
    connect(Close, &QPushButton::clicked, this, &QDialog::reject);
    connect(Choose, &QPushButton::clicked, this, [this] {
        if (!m_selector)
            return;
        // The handler has to be in place before the selector runs, or the choice would not reach
        // showAsset.
        m_selector->setFailedPartHandler([this](const QString &code) { showAsset(code); });
        m_selectorRunner(*m_selector);
        Grid->setFocus();
    });
    Grid = new RecordGrid(m_history, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->addColumn(QStringLiteral("A_date"), QStringLiteral("Data"), 90);
    Grid->addColumn(QStringLiteral("time"), QStringLiteral("Ora"), 50);
    Grid->addColumn(QStringLiteral("kind"), QStringLiteral("Tipo"), 80);
    Grid->addColumn(QStringLiteral("code_prefix"), QStringLiteral("Macchina o parte"), 130);
    Grid->addColumn(QStringLiteral("text"), QStringLiteral("Descrizione"), 300);
    Grid->addColumn(QStringLiteral("state"), QStringLiteral("Stato"), 120);
    Grid->addColumn(QStringLiteral("cost"), QStringLiteral("Costo"), 100);
    // Given as a function because m_code is still empty here; the title is put together when it is
    // asked for and names the asset then shown.
    Grid->setPrintable([this] { return QStringLiteral("Storico di ") + m_code; });
    RecordSet *history = m_history;
    // Executions are dark green; work orders get an unset QColor, which names no colour of its
    // own.
    Grid->setForegroundHook([history](int row, const QString &) -> QColor {
        return history->value(row, QStringLiteral("kind")).toString() == QLatin1String("Preventiva") ? QColor(0, 100, 0)
                                                                                                     : QColor();
    });
    // With an execution selected, Ctrl+P in the list prints its sheet (the button's shortcut) rather
    // than the list.
    Grid->installEventFilter(this);
    // Both signals are needed: one follows the user moving through the list, the other a reload
    // that replaces the rows beneath the selection.
    connect(history, &RecordSet::currentChanged, this, [this] { Print->setEnabled(selectedExecution() != 0); });
    connect(history, &RecordSet::rowsReset, this, [this] { Print->setEnabled(selectedExecution() != 0); });
    Summary = new QLabel(this);
    Summary->setObjectName(QStringLiteral("Summary"));

    auto *main = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(Asset, 1);
    top->addWidget(Choose);
    main->addLayout(top);
    main->addWidget(Grid, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Summary, 1);
    bottom->addWidget(Print);
    bottom->addWidget(Close);
    main->addLayout(bottom);
    QWidget::setTabOrder(Choose, Grid);
    QWidget::setTabOrder(Grid, Print);
    QWidget::setTabOrder(Print, Close);
    resize(1300, 640);   // descriptions uncut on a laptop's screen
}

// The set is not opened here, because its query needs the asset's code first; readHistory supplies
// that. Money and hour formats are set on the fields, so the values themselves stay numbers and
// times.
RecordSet *TPMHistoryDlg::newHistorySet(QObject *owner)
{
    RecordSet *set = MaintenanceSets::make(owner, QStringLiteral("ZQueryPM_HISTORY"), historySql(),
                                           historyLayout());
    set->fieldDef(QStringLiteral("cost")).format = DisplayFormat::Money;
    set->fieldDef(QStringLiteral("time")).format = DisplayFormat::HourMinute;
    return set;
}

// The set is closed first so that the new parameters apply to the next opening. CODE matches the
// asset itself and CODE_BELOW what lies under it, so the two have to be set together. Errors are
// left to the caller; showAsset wraps the call in a guard.
void TPMHistoryDlg::readHistory(RecordSet *history, const QString &code)
{
    history->close();
    history->setParam(QStringLiteral("CODE"), code);
    history->setParam(QStringLiteral("CODE_BELOW"), AssetRule::below(code));
    history->open();
}

bool TPMHistoryDlg::prepare()
{
    if (!MaintenanceSets::available(m_dm, this))
        return false;
    // On a later opening the last asset is read again, to show what was recorded in the meantime.
    // With no asset chosen yet, the focus goes to the button that chooses one.
    if (!m_code.isEmpty())
        return showAsset(m_code);
    Choose->setFocus();
    return true;
}

bool TPMHistoryDlg::showAsset(const QString &code)
{
    RecordSet *history = m_history;
    const bool ok = Messages::guard([history, &code] { readHistory(history, code); }, this);
    if (!ok)
        return false;
    // Set only after a successful read, so a failure leaves the heading, the totals and the
    // remembered code on the previous asset.
    m_code = code;
    Asset->setText(QStringLiteral("Storico di %1").arg(code));
    int failures = 0, executions = 0;
    SafeSums::Money cost;
    history->fetchAll();   // every row summed: until its count comes a list counts one row more
    // The query yields two kinds, so whatever is not "Guasto" counts as an execution. Failures
    // costing 100 and 50 and an execution costing 30 give 2, 1 and a total of 180.
    for (int r = 0; r < history->recordCount(); ++r) {
        (history->value(r, QStringLiteral("kind")).toString() == QLatin1String("Guasto") ? failures : executions)++;
        cost += history->value(r, QStringLiteral("cost")).toDouble();
    }
    Summary->setText(QStringLiteral("%1 guasti, %2 esecuzioni preventive; costo totale %3")
                         .arg(failures)
                         .arg(executions)
                         .arg(QLocale().toCurrencyString(SafeSums::cents(cost.value()))));
    return true;
}

// Gives 0 for no execution: a set not yet opened, an empty list or a work order selected. The kind
// is checked before "ref" is read, as a work order's number could otherwise be taken for an
// execution's.
int TPMHistoryDlg::selectedExecution() const
{
    RecordSet *h = m_history;
    if (!h->isActive() || h->isEmpty() || h->asString(QStringLiteral("kind")) != QLatin1String("Preventiva"))
        return 0;
    return h->asInt(QStringLiteral("ref"));
}

void TPMHistoryDlg::PrintClick()
{
    const int execution = selectedExecution();
    if (execution)
        ExecutionSheet::print(m_dm->ZConnection(), execution, this);
    // The focus returns to the list even when nothing was printed, so the arrow keys go on from
    // the same row.
    Grid->setFocus();
}

bool TPMHistoryDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends ShortcutOverride before it treats a key as a shortcut. Accepting it makes the key
    // arrive as an ordinary KeyPress, and printing waits for that second event so that the sheet
    // comes out once. The type is tested before the cast, which is valid only for key events.
    // While Print is disabled the key goes on to the grid.
    if (watched == Grid && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Print) && Print->isEnabled()) {
        event->accept();
        if (event->type() == QEvent::KeyPress)
            PrintClick();
        return true;
    }
    return CmmsDialog::eventFilter(watched, event);
}
