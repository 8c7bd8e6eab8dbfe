/*
 * Lists the preventive plans by due day and starts the recording of an execution from the current
 * row. prepare fills the two filter boxes and calls RefreshClick, which passes the filters to
 * DueList::compute and then reopens the record set on PM_DUE that the grid shows.
 * RecordExecutionClick hands the row to the execution dialog through m_runner, ends the
 * transaction according to the outcome and refreshes the list. The row colours are worked out
 * while painting, so a change of the highlighted days needs only a repaint, whereas the other
 * filters count from the next refresh.
 */
#include "TPMDueDlg.h"

#include "DueList.h"
#include "MaintenanceSets.h"
#include "TPMExecDlg.h"

#include "app/DatePicker.h"
#include "app/Messages.h"
#include "app/RecordGrid.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "workorders/WorkOrderInput.h"
#include "data/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

// The execution dialog is kept as a plain pointer and may be null, in which case
// RecordExecutionClick does nothing. The default runner calls its Execute; setExecutionRunner puts
// another in its place.
TPMDueDlg::TPMDueDlg(TPMExecDlg *execution, QWidget *parent)
    : CmmsDialog(parent), m_execution(execution),
      m_runner([](TPMExecDlg &d, int plan, int occurrence, const QDate &due) { return d.Execute(plan, occurrence, due); })
{
    m_dm = DataModule1;
    setObjectName(QStringLiteral("PMDueDlg"));
    setWindowTitle(QStringLiteral("Scadenzario manutenzione preventiva"));
    // Plans without a due date go to the end of the list, and plans due on the same day are sorted
    // by machine and then by title.
    m_due = MaintenanceSets::make(this, QStringLiteral("ZQueryPM_DUE"),
                                  QStringLiteral("select * from PM_DUE order by \"due_date\" nulls last, \"machine\", \"title\""),
                                  QStringLiteral("PM_DUE"), false);
    m_due->fieldDef(QStringLiteral("hours_left")).format = DisplayFormat::Decimals;
    m_due->fieldDef(QStringLiteral("hours_left")).digits = 1;

    Machine = new QComboBox(this);
    Machine->setObjectName(QStringLiteral("Machine"));
    Machine->setAccessibleName(QStringLiteral("Macchina"));
    Machine->setMinimumWidth(200);
    Skill = new QComboBox(this);
    Skill->setObjectName(QStringLiteral("Skill"));
    Skill->setAccessibleName(QStringLiteral("Specializzazione"));
    Skill->setMinimumWidth(150);
    // The list first reaches 30 days ahead: opened on 1 June, it goes up to 1 July.
    Until = newDatePicker(this, QDateTime(Clock::today().addDays(30), QTime()));
    Until->setObjectName(QStringLiteral("Until"));
    Until->setAccessibleName(QStringLiteral("Scadenze fino al"));
    WithinDays = new QSpinBox(this);
    WithinDays->setObjectName(QStringLiteral("WithinDays"));
    WithinDays->setAccessibleName(QStringLiteral("Evidenzia entro giorni"));
    WithinDays->setRange(0, 365);
    WithinDays->setValue(7);
    ShowSuspended = new QCheckBox(QStringLiteral("Anche i sospesi"), this);
    Refresh = new QPushButton(QStringLiteral("Aggiorna"), this);
    RecordExecution = new QPushButton(QStringLiteral("Registra esecuzione..."), this);
    RecordExecution->setObjectName(QStringLiteral("RecordExecution"));
    Close = new QPushButton(QStringLiteral("Chiudi"), this);
    for (QPushButton *b : {Refresh, RecordExecution, Close})
        b->setAutoDefault(false);
    connect(Refresh, &QPushButton::clicked, this, &TPMDueDlg::RefreshClick);
    connect(RecordExecution, &QPushButton::clicked, this, &TPMDueDlg::RecordExecutionClick);
    connect(Close, &QPushButton::clicked, this, &QDialog::reject);
    // The background hook reads the box each time it paints, so a repaint is enough and the list
    // is not computed again. The connection is made after setValue above, when Grid does not exist
    // yet, so that first change cannot reach the lambda.
    connect(WithinDays, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { Grid->viewport()->update(); });

    Grid = new RecordGrid(m_due, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->addColumn(QStringLiteral("due_date"), QStringLiteral("Scadenza"), 90);
    Grid->addColumn(QStringLiteral("days_left"), QStringLiteral("Giorni"), 60);
    Grid->addColumn(QStringLiteral("state"), QStringLiteral("Stato"), 100);
    Grid->addColumn(QStringLiteral("code_prefix"), QStringLiteral("Macchina o parte"), 130);
    Grid->addColumn(QStringLiteral("title"), QStringLiteral("Piano"), 240);
    Grid->addColumn(QStringLiteral("skill"), QStringLiteral("Specializzazione"), 120);
    Grid->addColumn(QStringLiteral("interval"), QStringLiteral("Frequenza"), 150);
    Grid->addColumn(QStringLiteral("hours_left"), QStringLiteral("Ore mancanti"), 90);
    Grid->addColumn(QStringLiteral("last_date"), QStringLiteral("Ultima esecuzione"), 110);
    Grid->setColumnRole(QStringLiteral("title"), RecordGrid::ColumnRole::Name);
    // A frequency or a state cut short says nothing: they are as wide as they need.
    Grid->setColumnRole(QStringLiteral("interval"), RecordGrid::ColumnRole::Fixed);
    Grid->setColumnRole(QStringLiteral("state"), RecordGrid::ColumnRole::Fixed);
    // Tooltip events go to the viewport, not to the grid itself, so the filter has to be installed
    // there.
    Grid->viewport()->installEventFilter(this);
    Grid->setPrintable([] { return QStringLiteral("Scadenzario manutenzione preventiva"); },
                       [this] {
                           return QStringLiteral("Scadenze fino al %1 - %2 - %3")
                               .arg(WorkOrderInput::shortDate(Until->date()), Machine->currentText(), Skill->currentText());
                       });
    RecordSet *due = m_due;
    // The state is compared with the texts DueList supplies, so a change of wording there carries
    // over to the colours. An invalid colour leaves the row with its normal one.
    Grid->setForegroundHook([due](int row, const QString &) -> QColor {
        const QString state = due->value(row, QStringLiteral("state")).toString();
        if (state == DueList::overdueText())
            return QColor(Qt::red);
        if (state == DueList::suspendedText() || state == DueList::unknownText())
            return QColor(Qt::darkGray);
        return QColor();
    });
    // Both ends are included: with 7 days chosen, plans with 0 to 7 days left are highlighted,
    // while 8 is not. Overdue plans, at -1 or less, are left to the red text, and a plan without a
    // number of days gets no highlight.
    Grid->setBackgroundHook([this, due](int row, const QString &) -> QColor {
        const QVariant left = due->value(row, QStringLiteral("days_left"));
        if (!left.isNull() && left.toInt() >= 0 && left.toInt() <= WithinDays->value())
            return QColor(255, 243, 176);
        return QColor();
    });
    // A double click does the same as the button. The clicked index is not passed on, because the
    // method works on the record set's current row.
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] { RecordExecutionClick(); });

    Summary = new QLabel(this);
    Summary->setObjectName(QStringLiteral("Summary"));

    auto *main = new QVBoxLayout(this);
    auto *filters = new QHBoxLayout;
    auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    filters->addWidget(label(QStringLiteral("&Macchina:"), Machine));
    filters->addWidget(Machine);
    filters->addWidget(label(QStringLiteral("&Specializzazione:"), Skill));
    filters->addWidget(Skill);
    filters->addStretch(1);
    // The filters on two rows, so that the window can be made as narrow as a laptop's.
    auto *more = new QHBoxLayout;
    more->addWidget(label(QStringLiteral("&Fino al:"), Until));
    more->addWidget(Until);
    more->addWidget(label(QStringLiteral("&Evidenzia entro giorni:"), WithinDays));
    more->addWidget(WithinDays);
    more->addWidget(ShowSuspended);
    more->addWidget(Refresh);
    more->addStretch(1);
    main->addLayout(filters);
    main->addLayout(more);
    main->addWidget(Grid, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Summary, 1);
    bottom->addWidget(RecordExecution);
    bottom->addWidget(Close);
    main->addLayout(bottom);
    QWidget::setTabOrder(Machine, Skill);
    QWidget::setTabOrder(Skill, Until);
    QWidget::setTabOrder(Until, WithinDays);
    QWidget::setTabOrder(WithinDays, ShowSuspended);
    QWidget::setTabOrder(ShowSuspended, Refresh);
    QWidget::setTabOrder(Refresh, Grid);
    QWidget::setTabOrder(Grid, RecordExecution);
    QWidget::setTabOrder(RecordExecution, Close);
    resize(1340, 660);   // every column uncut on a laptop's screen
}

// Takes over the tooltips of the grid's cells and passes other events to the base class. Returning
// true ends the handling, so no other tooltip appears in the list.
bool TPMDueDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != Grid->viewport() || event->type() != QEvent::ToolTip)
        return CmmsDialog::eventFilter(watched, event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = Grid->indexAt(help->pos());
    const QString text = index.data().toString();
    const QRect cell = Grid->visualRect(index);
    // This is the space the style leaves at the two sides of a cell's text. With a frame margin of
    // 2 it is 2 * (2 + 1) = 6, so in a cell 90 pixels wide a text longer than 84 counts as cut.
    const int margins = 2 * (Grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Grid) + 1);
    if (index.isValid() && Grid->fontMetrics().horizontalAdvance(text) > cell.width() - margins)
        QToolTip::showText(help->globalPos(), QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()), Grid->viewport(), cell);
    else
        QToolTip::hideText();
    return true;
}

bool TPMDueDlg::prepare()
{
    if (!MaintenanceSets::available(m_dm, this))
        return false;
    // The choices are saved before the boxes are cleared, so that preparing the window again keeps
    // them. An empty box gives 0, the value of the entry for all.
    const int machine = Machine->currentData().toInt(), skill = Skill->currentData().toInt();
    const bool ok = Messages::guard([this] {
        Connection &c = m_dm->ZConnection();
        for (QComboBox *box : {Machine, Skill}) {
            // Keeps the boxes from signalling a change of choice while they are emptied and given
            // their first entry.
            const QSignalBlocker block(box);
            box->clear();
            box->addItem(QStringLiteral("(tutte)"), 0);
        }
        Query machines(c, QStringLiteral("select ID_MCHN, \"code\", \"name\" from MACHINE order by \"code\""));
        machines.exec();
        while (machines.next())
            Machine->addItem(machines.value(1).toString() + QStringLiteral(" - ") + machines.value(2).toString(),
                             machines.value(0));
        Query skills(c, QStringLiteral("select ID_SK, \"name\" from SKILL order by \"name\""));
        skills.exec();
        while (skills.next())
            Skill->addItem(skills.value(1).toString(), skills.value(0));
    }, this);
    if (!ok)
        return false;
    // The saved choice is looked up by id, since its position may have moved. If it is gone,
    // findData gives -1 and max turns that into 0, the entry for all.
    Machine->setCurrentIndex(std::max(0, Machine->findData(machine)));
    Skill->setCurrentIndex(std::max(0, Skill->findData(skill)));
    if (!RefreshClick())
        return false;
    Grid->setFocus();
    return true;
}

// Returns false when the computation or the reopening fails, and the summary then keeps its former
// text.
bool TPMDueDlg::RefreshClick()
{
    DueList::Filter filter;
    filter.machineId = Machine->currentData().toInt();
    filter.skillId = Skill->currentData().toInt();
    filter.until = Until->date();
    filter.suspended = ShowSuspended->isChecked();
    int rows = 0;
    RecordSet *due = m_due;
    const bool ok = Messages::guard([&] {
        // The computation comes first, so that the select on PM_DUE runs after it and shows its
        // result.
        rows = DueList::compute(m_dm->ZConnection(), filter);
        due->close();
        due->open();
    }, this);
    if (!ok)
        return false;
    int overdue = 0;
    due->fetchAll();   // every plan counted: until its count comes a list counts one row more
    for (int r = 0; r < due->recordCount(); ++r)
        overdue += due->value(r, QStringLiteral("state")).toString() == DueList::overdueText() ? 1 : 0;
    Summary->setText(QStringLiteral("%1 piani elencati, %2 scaduti").arg(rows).arg(overdue));
    return true;
}

void TPMDueDlg::RecordExecutionClick()
{
    RecordSet *due = m_due;
    // Without an execution dialog, an open list or a row there is nothing to record, so the button
    // does nothing.
    if (!m_execution || !due->isActive() || due->isEmpty())
        return;
    if (due->asString(QStringLiteral("state")) == DueList::suspendedText()) {
        Messages::warning(QStringLiteral("Il piano è sospeso: riprenderlo prima di registrarne un'esecuzione."), this);
        return;
    }
    // The plan's id is kept in a variable because the refresh below reopens the set, and the
    // current row is lost with it.
    const int plan = due->asInt(QStringLiteral("ID_PLAN"));
    const bool ok = m_runner(*m_execution, plan, due->asInt(QStringLiteral("occurrence")),
                             due->asDate(QStringLiteral("due_date")));
    TDataModule1 *dm = m_dm;
    // The transaction is ended whatever the dialog's outcome: a recorded execution is committed,
    // and any other result is rolled back. This comes before the refresh, so the list is computed
    // from the settled data.
    Messages::guard([dm, ok] {
        if (ok)
            dm->commit();
        else
            dm->rollback();
    }, this);
    RefreshClick();
    // Goes back to the same plan, which may now stand elsewhere in the list with its next due day,
    // or be absent if that day is past the chosen limit.
    due->locate(QStringLiteral("ID_PLAN"), plan);
    RecordExecution->setFocus();
}
