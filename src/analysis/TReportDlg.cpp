/*
 * Shows four linked lists, machines and three levels below them, where the current row of one
 * decides the rows of the next. A row change runs the handler of its list, which reads the lower
 * lists again from the top down, while a shared flag keeps the changes this causes from starting
 * further runs. The record sets belong to the data module, so the chart dialogs opened by the
 * buttons work on the same lists. prepare() loads the lists, and the calculate button only stores
 * a new period in the data module.
 */
#include "analysis/TReportDlg.h"

#include "analysis/TChartmoneydlg.h"
#include "analysis/TCharttimedlg.h"
#include "app/DatePicker.h"
#include "app/GridPrinter.h"
#include "app/Messages.h"
#include "app/Navigator.h"
#include "app/RecordGrid.h"
#include "app/TextLimit.h"
#include "data/DataModule.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {

// The query parameter through which requery gives a level list the ID of the row above it.
const QString PARENT = QStringLiteral("PARENT");

// False also for an open list with rows that is not in Browse state, for instance one being
// edited. The handlers therefore test isEmpty separately: such a list neither reads the lists
// below it again nor closes them.
bool browsingWithRows(const RecordSet *set)
{
    return set->isActive() && !set->isEmpty() && set->state() == RecordSet::Browse;
}

// The period a list's figures cover: the indicator period as it was when the list was last
// read ("Calcola" alone reads nothing again, so the dates shown may be newer than the figures).
struct ReadPeriod {
    QDate start, end;
    QString text() const
    {
        // Before the first read both dates are null, and the start passed on is null too, just as
        // when both equal zeroDate.
        const bool chosen = !(start == TDataModule1::zeroDate() && end == TDataModule1::zeroDate());
        return GridPrinter::periodSubtitle(chosen ? start : QDate(), end);
    }
};

const QString ReportName = QStringLiteral("Indicatori delle Macchine");

} // namespace

// The two chart dialogs are created elsewhere and only their pointers are kept, so they must exist
// for as long as their buttons can be clicked.
TReportDlg::TReportDlg(TCharttimedlg *timeChart, TChartmoneydlg *moneyChart, QWidget *parent)
    : CmmsDialog(parent), m_time(timeChart), m_money(moneyChart)
{
    setWindowTitle(QStringLiteral("Statistiche Macchine"));
    setSizeGripEnabled(true);
    resize(1180, 860);

    // Heading and period.
    auto *heading = new QHBoxLayout;
    auto *reportFor = new QLabel(QStringLiteral("Report per :"));
    auto *reportName = new QLabel(QStringLiteral("\"Indicatori delle Macchine\""));
    QFont big = reportFor->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    reportFor->setFont(big);
    reportName->setFont(big);
    heading->addWidget(reportFor);
    heading->addWidget(reportName);
    heading->addStretch();

    auto *period = new QHBoxLayout;
    auto *fromLabel = new QLabel(QStringLiteral("&Periodo dal"));
    DateTimePicker1 = new DatePicker(QDate(2005, 3, 16));
    fromLabel->setBuddy(DateTimePicker1);
    auto *toLabel = new QLabel(QStringLiteral("a&l"));
    DateTimePicker2 = new DatePicker(QDate(2005, 3, 16));
    toLabel->setBuddy(DateTimePicker2);
    auto *hoursLabel = new QLabel(QStringLiteral("&Ore di Lavoro"));
    Edit1 = new QLineEdit(QStringLiteral("0"));
    TextLimit::apply(Edit1, 10);
    Edit1->setFixedWidth(80);
    hoursLabel->setBuddy(Edit1);
    Button1 = new QPushButton(QStringLiteral("&Calcola"));
    // In a dialog, Enter would otherwise press an auto-default button, so typing the hours and
    // pressing Enter could start the calculation. The chart buttons below are set the same way.
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TReportDlg::Button1Click);
    // The casts give the list one element type; without them the loop could not deduce it from
    // labels and date pickers.
    for (QWidget *w : {static_cast<QWidget *>(fromLabel), static_cast<QWidget *>(DateTimePicker1),
                       static_cast<QWidget *>(toLabel), static_cast<QWidget *>(DateTimePicker2)})
        period->addWidget(w);
    period->addSpacing(24);
    period->addWidget(hoursLabel);
    period->addWidget(Edit1);
    period->addSpacing(24);
    period->addWidget(Button1);
    period->addStretch();

    // The four lists.
    RecordGrid **grids[] = {&DBGrid1, &DBGrid2, &DBGrid3, &DBGrid4};
    Navigator **navigators[] = {&DBNavigator1, &DBNavigator2, &DBNavigator3, &DBNavigator4};
    RecordSet *sets[] = {DataModule1->ZQuery_Machine, DataModule1->ZQuery_LEVEL1, DataModule1->ZQuery_LEVEL2,
                         DataModule1->ZQuery_LEVEL3};
    // Only the first row's button has a mnemonic: the same letter on all four would make the
    // shortcut ambiguous, and Qt would not click any of them directly.
    Button2 = new QPushButton(QStringLiteral("&Indic."));
    Button3 = new QPushButton(QStringLiteral("$$$"));
    Button4 = new QPushButton(QStringLiteral("Indic."));
    Button5 = new QPushButton(QStringLiteral("$$$"));
    Button6 = new QPushButton(QStringLiteral("Indic."));
    Button7 = new QPushButton(QStringLiteral("$$$"));
    Button9 = new QPushButton(QStringLiteral("Indic."));
    Button8 = new QPushButton(QStringLiteral("$$$"));
    // The last row breaks the numbering: Button9 opens the time chart and Button8 the cost chart.
    QPushButton *timeButtons[] = {Button2, Button4, Button6, Button9};
    QPushButton *moneyButtons[] = {Button3, Button5, Button7, Button8};
    const QStringList titles[] = {{QStringLiteral("Macchina")},
                                  {QStringLiteral("1°"), QStringLiteral("Livello")},
                                  {QStringLiteral("2°"), QStringLiteral("Livello")},
                                  {QStringLiteral("3°"), QStringLiteral("Livello")}};
    auto *lists = new QGridLayout;
    lists->setColumnStretch(1, 1);
    for (int level = 0; level < 4; ++level) {
        auto *title = new QVBoxLayout;
        for (const QString &t : titles[level]) {
            auto *label = new QLabel(t);
            QFont f = label->font();
            f.setBold(true);
            label->setFont(f);
            label->setAlignment(Qt::AlignCenter);
            title->addWidget(label);
        }
        title->addStretch();
        auto *grid = new RecordGrid(sets[level]);
        *grids[level] = grid;
        buildGrid(grid, level);
        // "Stampa…": the list with the period of its figures; a level list names its parent.
        auto period = std::make_shared<ReadPeriod>();
        RecordSet *set = sets[level];
        // With the grid as context the connection ends when the grid is destroyed. A reset of a
        // closed list leaves the last period in place.
        connect(set, &RecordSet::rowsReset, grid, [set, period] {
            if (set->isActive())
                *period = {DataModule1->indicatorStart(), DataModule1->indicatorEnd()};
        });
        RecordSet *above = level > 0 ? sets[level - 1] : nullptr;
        const QString levelName = level > 0 ? QStringLiteral("%1° Livello").arg(level) : QString();
        // Both texts are built when asked for, so they follow the row then current above. For
        // level 2 with a level 1 row "A1", "Pump" the title is "Indicatori delle Macchine – 2°
        // Livello di A1 Pump"; trimmed drops the stray space if the code or the name is blank.
        grid->setPrintable(
            [above, levelName] {
                if (!above)
                    return ReportName;
                QString title = ReportName + QStringLiteral(" – ") + levelName;
                if (above->isActive() && above->currentRow() >= 0)
                    title += QStringLiteral(" di ")
                        + QStringList{above->displayText(QStringLiteral("code")), above->displayText(QStringLiteral("name"))}
                              .join(QLatin1Char(' '))
                              .trimmed();
                return title;
            },
            [period] { return period->text(); });
        auto *nav = new Navigator(sets[level]);
        *navigators[level] = nav;
        if (level == 0)
            nav->setVisibleButtons({Navigator::First, Navigator::Prior, Navigator::Next, Navigator::Last,
                                    Navigator::Refresh});
        else
            nav->setVisibleButtons({Navigator::First, Navigator::Prior, Navigator::Next, Navigator::Last,
                                    Navigator::Cancel, Navigator::Refresh});
        auto *column = new QVBoxLayout;
        column->addWidget(grid, 1);
        auto *navRow = new QHBoxLayout;
        navRow->addWidget(nav);
        navRow->addStretch();
        column->addLayout(navRow);
        auto *buttons = new QVBoxLayout;
        for (QPushButton *b : {timeButtons[level], moneyButtons[level]}) {
            b->setAutoDefault(false);
            b->setMinimumWidth(70);
            buttons->addWidget(b);
        }
        buttons->addStretch();
        lists->addLayout(title, level, 0);
        lists->addLayout(column, level, 1);
        lists->addLayout(buttons, level, 2);
        // Spare height is shared 3:2:2:2, so the machine list gets three ninths of it.
        lists->setRowStretch(level, level == 0 ? 3 : 2);
    }

    connect(Button2, &QPushButton::clicked, this, [this] { m_time->ShowMachines(); });
    connect(Button3, &QPushButton::clicked, this, [this] { m_money->ShowMachines(); });
    connect(Button4, &QPushButton::clicked, this, [this] { m_time->ShowLevel1(); });
    connect(Button5, &QPushButton::clicked, this, [this] { m_money->ShowLevel1(); });
    connect(Button6, &QPushButton::clicked, this, [this] { m_time->ShowLevel2(); });
    connect(Button7, &QPushButton::clicked, this, [this] { m_money->ShowLevel2(); });
    connect(Button9, &QPushButton::clicked, this, [this] { m_time->ShowLevel3(); });
    connect(Button8, &QPushButton::clicked, this, [this] { m_money->ShowLevel3(); });

    // A list is changed when it is opened or its current row moves; a list read again without
    // rows says so only by its reset.
    const std::function<void()> handlers[] = {[this] { DS_machineDataChange(); },
                                              [this] { DS_level1DataChange(); },
                                              [this] { DS_level2DataChange(); }};
    for (int level = 0; level < 3; ++level) {
        RecordSet *set = sets[level];
        const auto handler = handlers[level];
        // The active test keeps a change announced by a closed list from reaching the handler.
        connect(set, &RecordSet::currentChanged, this, [set, handler] {
            if (set->isActive())
                handler();
        });
        connect(set, &RecordSet::rowsReset, this, [set, handler] {
            if (set->isActive() && set->isEmpty())
                handler();
        });
    }

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(heading);
    layout->addLayout(period);
    layout->addLayout(lists, 1);

    // Qt links only widgets of the same window, so the tab order is set after the layouts have
    // given the controls this dialog as parent.
    setTabOrder(DateTimePicker1, DateTimePicker2);
    setTabOrder(DateTimePicker2, Edit1);
    setTabOrder(Edit1, Button1);
    // Each call links just one pair, so the chain carries the last widget along: grid, navigator,
    // time button, cost button, then the next row's grid.
    QWidget *previous = Button1;
    for (int level = 0; level < 4; ++level) {
        for (QWidget *w : {static_cast<QWidget *>(*grids[level]), static_cast<QWidget *>(*navigators[level]),
                           static_cast<QWidget *>(timeButtons[level]), static_cast<QWidget *>(moneyButtons[level])}) {
            setTabOrder(previous, w);
            previous = w;
        }
    }
}

// The field names are the same for all four lists and match those the charts read, so one builder
// serves them; the level changes only the heading texts.
void TReportDlg::buildGrid(RecordGrid *grid, int level)
{
    grid->addColumn(QStringLiteral("code"), QStringLiteral("Codice"));
    grid->addColumn(QStringLiteral("name"), QStringLiteral("Nome"));
    grid->addColumn(QStringLiteral("MTBF"), level == 3 ? QStringLiteral("MTBF") : QStringLiteral(" MTBF (ore)"));
    grid->addColumn(QStringLiteral("MTTR"), level == 2 ? QStringLiteral("  MTTR (ore)") : QStringLiteral(" MTTR (ore)"));
    grid->addColumn(QStringLiteral("AVAIBILITY"), QStringLiteral("DISPONIBILITA'"));
    grid->addColumn(QStringLiteral("TOTALCOST"), QStringLiteral("Totale"));
    grid->addColumn(QStringLiteral("SUPCOST"), QStringLiteral("Costo Fornitori EST."));
    grid->addColumn(QStringLiteral("OPECOST"), QStringLiteral("Costo Operatori"));
    grid->addColumn(QStringLiteral("SPPCOST"), QStringLiteral("Costo Ricambi"));
}

// In screen order, time before cost in each row, which is why Button9 precedes Button8.
QList<QPushButton *> TReportDlg::chartButtons() const
{
    return {Button2, Button3, Button4, Button5, Button6, Button7, Button9, Button8};
}

void TReportDlg::setButtons(std::initializer_list<QPushButton *> buttons, bool enabled)
{
    for (QPushButton *b : buttons)
        b->setEnabled(enabled);
}

// All chart buttons go off before anything is read, so a failed read does not leave one enabled
// from an earlier showing. Opening the machine list then announces a change, and
// DS_machineDataChange turns on those whose lists have rows. The result is the one guard gives.
bool TReportDlg::prepare()
{
    setButtons({Button2, Button3, Button4, Button5, Button6, Button7, Button8, Button9}, false);
    return Messages::guard([this] {
        RecordSet *machines = DataModule1->ZQuery_Machine;
        machines->close();
        machines->open();
        // The level lists that the machine list leaves open are read again with the parent
        // they were given; a closed one has no parent worth reading.
        for (RecordSet *set : {DataModule1->ZQuery_LEVEL1, DataModule1->ZQuery_LEVEL2, DataModule1->ZQuery_LEVEL3}) {
            if (!set->isActive())
                continue;
            set->close();
            set->open();
        }
    }, this);
}

// The parent is set between close and open so that the rows read belong to it. Callers run this
// inside follow, as the reopened list announces a change of its own.
void TReportDlg::requery(RecordSet *set, const QVariant &parent)
{
    set->close();
    set->setParam(PARENT, parent);
    set->open();
}

// Runs one cascade at a time. When a new machine row makes DS_machineDataChange read level 1
// again, level 1's own handler arrives here, finds the flag set and returns, so level 2 is read
// once by the outer run and not twice. The flag must be cleared afterwards, or later row changes
// would be ignored.
template <typename F>
void TReportDlg::follow(F &&action)
{
    // The lists re-queried here announce their own changes: this run already leads them.
    if (m_following)
        return;
    m_following = true;
    Messages::guard(action, this);
    m_following = false;
}

// Goes down one level at a time, because each ID comes from the current row of the list just read.
// Buttons are enabled on the way down, and the first empty list turns off its own and those below
// it and closes the lower lists, which would otherwise keep showing rows of the former parent.
void TReportDlg::DS_machineDataChange()
{
    follow([this] {
        RecordSet *m = DataModule1->ZQuery_Machine, *l1 = DataModule1->ZQuery_LEVEL1,
                  *l2 = DataModule1->ZQuery_LEVEL2, *l3 = DataModule1->ZQuery_LEVEL3;
        if (browsingWithRows(m)) {
            setButtons({Button2, Button3}, true);
            requery(l1, m->value(QStringLiteral("ID_MCHN")));
            if (browsingWithRows(l1)) {
                setButtons({Button4, Button5}, true);
                requery(l2, l1->value(QStringLiteral("ID_LV1")));
                if (browsingWithRows(l2)) {
                    setButtons({Button6, Button7}, true);
                    requery(l3, l2->value(QStringLiteral("ID_LV2")));
                }
                // Level 3 may still be open here with rows of an earlier parent. If level 2 has
                // just come back empty while level 3 still holds 5 rows, this line enables the
                // buttons and the block below disables them and closes the list, so the two must
                // stay in this order.
                setButtons({Button9, Button8}, l3->isActive() && !l3->isEmpty());
                if (l2->isEmpty()) {
                    setButtons({Button6, Button7, Button9, Button8}, false);
                    l3->close();
                }
            }
            if (l1->isEmpty()) {
                setButtons({Button4, Button5, Button6, Button7, Button9, Button8}, false);
                l2->close();
                l3->close();
            }
        } else if (m->isEmpty()) {
            setButtons({Button2, Button3, Button4, Button5, Button6, Button7, Button9, Button8}, false);
            l1->close();
            l2->close();
            l3->close();
        }
    });
}

// Does its work when the user moves within level 1; during a machine change follow turns it away.
// Level 2 is read for the new ID_LV1, then level 3 for the row level 2 now stands on, or closed if
// level 2 has none.
void TReportDlg::DS_level1DataChange()
{
    follow([] {
        RecordSet *l1 = DataModule1->ZQuery_LEVEL1, *l2 = DataModule1->ZQuery_LEVEL2, *l3 = DataModule1->ZQuery_LEVEL3;
        if (browsingWithRows(l1)) {
            requery(l2, l1->value(QStringLiteral("ID_LV1")));
            if (browsingWithRows(l2))
                requery(l3, l2->value(QStringLiteral("ID_LV2")));
            else if (l2->isEmpty())
                l3->close();
        } else if (l1->isEmpty()) {
            l2->close();
            l3->close();
        }
    });
}

// The last link of the chain: only level 3 depends on this row, and it is closed when level 2 is
// empty so that no rows without a parent remain on view.
void TReportDlg::DS_level2DataChange()
{
    follow([] {
        RecordSet *l2 = DataModule1->ZQuery_LEVEL2, *l3 = DataModule1->ZQuery_LEVEL3;
        if (browsingWithRows(l2))
            requery(l3, l2->value(QStringLiteral("ID_LV2")));
        else if (l2->isEmpty())
            l3->close();
    });
}

// The result is written only after a successful read, so on failure the caller's variable keeps
// its value. A null pointer is accepted and makes this a mere check of the text.
bool TReportDlg::parseHours(const QString &text, int *hours)
{
    int value = 0;
    if (!TypedInput::readInteger(text, &value))
        return false;
    if (hours)
        *hours = value;
    return true;
}

void TReportDlg::Button1Click()
{
    if (Edit1->text().isEmpty()) {
        Messages::message(QStringLiteral("Inserisci le ore di lavoro per la macchina selezionata!"), this);
        return;
    }
    const QDate start = DateTimePicker1->date(), end = DateTimePicker2->date();
    // The end must be strictly later than the start: 01/03/2005 to 31/03/2005 is accepted.
    if (end > start) {
        int hours = 0;
        // Checked before the period is stored, so rejected hours leave the earlier period in
        // force. The field gets the focus with its text selected, and typing replaces the entry.
        if (!parseHours(Edit1->text(), &hours)) {
            Messages::warning(QStringLiteral("Le ore di lavoro devono essere un numero intero (ad esempio 8)."), this);
            Edit1->setFocus();
            Edit1->selectAll();
            return;
        }
        DataModule1->SetIndicatorPeriod(start, end);
    } else if (end < start) {
        Messages::message(QStringLiteral("Inserisci La data dell'inizio inferiore a quella di fine"), this);
    }
}
