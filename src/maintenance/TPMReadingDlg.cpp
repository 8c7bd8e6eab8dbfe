/*
 * Shows and records the hour-counter readings of one machine at a time. The Machine box supplies
 * the :ID_MCHN parameter of the reading set, so prepare() and showMachine() set it before the rows
 * are opened. The user enters the date, the hours and whether the counter was replaced;
 * postChecks() has RunningHours work out the total and stores it with the reading. Since later
 * totals build on earlier readings, beforeAction() lets only the last one be deleted.
 */
#include "TPMReadingDlg.h"

#include "MaintenanceSets.h"
#include "RunningHours.h"

#include "app/Messages.h"
#include "app/RecordCounter.h"
#include "app/RecordGrid.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/Clock.h"

#include <QComboBox>
#include <QFormLayout>
#include <optional>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TPMReadingDlg::TPMReadingDlg(QWidget *parent) : EditorDialog(parent)
{
    m_dm = DataModule1;
    setObjectName(QStringLiteral("PMReadingDlg"));
    setWindowTitle(QStringLiteral("Letture contaore"));
    setHeading(QStringLiteral("Le ore di moto lette sul contaore delle macchine"));
    RecordSet *set = MaintenanceSets::make(this, QStringLiteral("ZQueryPM_READING"),
                                           QStringLiteral("select * from PM_READING where ID_MCHN = :ID_MCHN order by \"A_date\""),
                                           QStringLiteral("PM_READING"), true);
    // Counters read to a tenth of an hour: one decimal in every row.
    for (const char *f : {"hours", "total_hours"}) {
        set->fieldDef(QLatin1String(f)).format = DisplayFormat::Decimals;
        set->fieldDef(QLatin1String(f)).digits = 1;
    }
    set->addCalculated(QStringLiteral("CalcReplaced"), FieldType::String, 2);
    // The column stays blank unless the reading is marked "S", so that replaced counters stand out
    // in the list.
    set->setCalcHandler([](RecordSet &s, int row) {
        s.setCalculatedValue(row, QStringLiteral("CalcReplaced"),
                             s.value(row, QStringLiteral("REPLACED")).toString() == QLatin1String("S") ? QStringLiteral("Sì")
                                                                                                      : QString());
    });
    setRecordSet(set);
    setReReadBeforeEdit(false);
    setInsertDefault(QStringLiteral("REPLACED"), QStringLiteral("N"));
    setInsertDefault(QStringLiteral("A_date"), [] { return QVariant(Clock::today()); });
    // Edit is left out on purpose of the totals: each reading's total_hours is stored, and later
    // ones count from it. To correct a reading, delete it while it is the last and insert it
    // again.
    navigator()->setVisibleButtons({Navigator::First, Navigator::Prior, Navigator::Next, Navigator::Last,
                                    Navigator::Insert, Navigator::Delete, Navigator::Post, Navigator::Cancel,
                                    Navigator::Refresh});

    grid()->addColumn(QStringLiteral("A_date"), QStringLiteral("Data"), 90);
    grid()->addColumn(QStringLiteral("hours"), QStringLiteral("Contaore"), 100);
    grid()->addColumn(QStringLiteral("CalcReplaced"), QStringLiteral("Sostituito"), 80);
    grid()->addColumn(QStringLiteral("total_hours"), QStringLiteral("Ore di moto totali"), 130);
    // The box is created only further down. That is fine because the function reads it when the
    // title is wanted, not here.
    grid()->setPrintable([this] { return QStringLiteral("Letture contaore di ") + Machine->currentText(); });

    Machine = new QComboBox(this);
    Machine->setObjectName(QStringLiteral("Machine"));
    Machine->setAccessibleName(QStringLiteral("Macchina"));
    Machine->setMinimumWidth(320);
    // Qt emits activated() when the user picks an item, not when code sets the index. Code that
    // changes the machine must therefore reload the readings itself, as chooseMachine() does.
    connect(Machine, QOverload<int>::of(&QComboBox::activated), this, [this] { showMachine(); });
    ReadingDate = new DBDateEdit(set, QStringLiteral("A_date"), this);
    ReadingDate->setMaximumWidth(140);
    Hours = new DBEdit(set, QStringLiteral("hours"), this);
    Hours->setMaximumWidth(140);
    Replaced = new DBCheckBox(set, QStringLiteral("REPLACED"), QStringLiteral("Contatore sostituito"), this);
    Replaced->setValues(QStringLiteral("S"), QStringLiteral("N"));
    Total = new DBEdit(set, QStringLiteral("total_hours"), this);
    // The total is calculated in postChecks(), so it is shown but cannot be typed.
    Total->setAlwaysReadOnly(true);
    Total->setFocusPolicy(Qt::ClickFocus);
    Total->setMaximumWidth(140);

    auto *main = new QVBoxLayout(this);
    main->addWidget(heading());
    auto *top = new QFormLayout;
    top->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addRow(QStringLiteral("Macchina:"), Machine);
    main->addLayout(top);
    main->addWidget(grid(), 1);
    auto *bar = new QHBoxLayout;
    bar->addWidget(navigator());
    bar->addStretch(1);
    bar->addWidget(counter());
    main->addLayout(bar);
    auto *fields = new QFormLayout;
    fields->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fields->addRow(QStringLiteral("Data della lettura:"), ReadingDate);
    fields->addRow(QStringLiteral("Ore del contaore:"), Hours);
    fields->addRow(QString(), Replaced);
    fields->addRow(QStringLiteral("Ore di moto totali:"), Total);
    main->addLayout(fields);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton());
    buttons->addWidget(cancelButton());
    main->addLayout(buttons);

    setTabChain({Machine, grid(), navigator(), ReadingDate, Hours, Replaced, okButton(), cancelButton()});
    keepInOrder(navigator());
    setInsertFocus(ReadingDate);
    resize(620, 600);
}

// Gives 0 when no machine is selected, which beforeAction() uses to refuse an insertion.
int TPMReadingDlg::machineId() const
{
    return Machine->currentIndex() < 0 ? 0 : Machine->currentData().toInt();
}

// Fills the machine box again, restores the choice, and only then lets the base class prepare the
// readings, which depend on the chosen machine.
bool TPMReadingDlg::prepare()
{
    if (!MaintenanceSets::available(m_dm, this))
        return false;
    // Taken before the box is cleared, since clearing it loses the selection.
    const int previous = machineId();
    bool ok = Messages::guard([this] {
        const QSignalBlocker block(Machine);
        Machine->clear();
        Query q(m_dm->ZConnection(), QStringLiteral("select ID_MCHN, \"code\", \"name\" from MACHINE order by \"code\""));
        q.exec();
        while (q.next())
            Machine->addItem(q.value(1).toString() + QStringLiteral(" - ") + q.value(2).toString(), q.value(0));
    }, this);
    if (!ok)
        return false;
    // The machine shown before is kept if it is still in the list; otherwise the first one is
    // taken. On the first call the previous id is 0, which normally matches no item, so the first
    // machine is shown. An empty list gives index -1 and so machine id 0.
    const int at = Machine->findData(previous);
    Machine->setCurrentIndex(at >= 0 ? at : (Machine->count() > 0 ? 0 : -1));
    recordSet()->setParam(QStringLiteral("ID_MCHN"), machineId());
    ok = EditorDialog::prepare();
    // Rows are ordered by date, so the last one is the most recent reading.
    if (ok)
        recordSet()->last();
    return ok;
}

// Selects the machine with this code and loads its readings. The code is the part of the item text
// before the first " - ": "M01 - Pressa - Linea 2" matches "M01". If none matches, it returns
// false and the selection stays as it was.
bool TPMReadingDlg::chooseMachine(const QString &code)
{
    for (int i = 0; i < Machine->count(); ++i) {
        if (Machine->itemText(i).section(QStringLiteral(" - "), 0, 0) == code) {
            Machine->setCurrentIndex(i);
            showMachine();
            return true;
        }
    }
    return false;
}

void TPMReadingDlg::showMachine()
{
    RecordSet *set = recordSet();
    // An unposted reading is dropped when the machine changes. postChecks() takes the machine from
    // the box at the time of posting, so a reading kept open would be saved under the new machine.
    if (set->isEditing())
        set->cancel();
    const int id = machineId();
    Messages::guard([set, id] {
        set->close();
        set->setParam(QStringLiteral("ID_MCHN"), id);
        set->open();
        set->last();
    }, this);
}

bool TPMReadingDlg::beforeAction(Navigator::Button button)
{
    if (button == Navigator::Insert && machineId() == 0) {
        Messages::warning(QStringLiteral("Scegliere prima la macchina!"), this);
        return false;
    }
    // An empty list has no reading id to check, so that case is left to the base class.
    if (button == Navigator::Delete && !recordSet()->isEmpty()) {
        bool last = false;
        const int id = recordSet()->asInt(QStringLiteral("ID_READING"));
        // When the check itself fails, the deletion is refused, because the reading may have
        // others after it.
        if (!Messages::guard([&] { last = RunningHours::isLast(recordSet()->connection(), id); }, this))
            return false;
        if (!last) {
            Messages::warning(QStringLiteral("Si può eliminare solo l'ultima lettura della macchina: le ore di moto delle "
                                             "letture successive contano da questa."),
                              this);
            return false;
        }
    }
    return EditorDialog::beforeAction(button);
}

// Checks that date and hours are present, then has RunningHours::checkNew() judge them against the
// machine and return the total to store. A refusal arrives as a DbError.
bool TPMReadingDlg::postChecks()
{
    RecordSet *set = recordSet();
    if (set->isNull(QStringLiteral("A_date")))
        return checkFailure(ReadingDate, QStringLiteral("Inserire la data della lettura!"));
    if (set->isNull(QStringLiteral("hours")))
        return checkFailure(Hours, QStringLiteral("Inserire le ore lette sul contaore!"));
    double total = 0;
    std::optional<DbError> refused;
    try {
        total = RunningHours::checkNew(set->connection(), machineId(), set->asDate(QStringLiteral("A_date")),
                                       set->asDouble(QStringLiteral("hours")),
                                       set->asString(QStringLiteral("REPLACED")) == QLatin1String("S"));
    } catch (const DbError &e) {
        refused = e;
    }
    // The field to point at is chosen from the wording: a message beginning with "Le ore" concerns
    // the hours, any other the date. Changing the start of those messages in RunningHours would
    // send the user to the wrong field.
    if (refused)
        return checkFailure(refused->text().startsWith(QLatin1String("Le ore")) ? static_cast<QWidget *>(Hours)
                                                                                : static_cast<QWidget *>(ReadingDate),
                            *refused);
    const int machine = machineId();
    // The machine and the total are written only after every check has passed, so a refused
    // reading keeps just what the user typed.
    return Messages::guard([set, machine, total] {
        set->setValue(QStringLiteral("ID_MCHN"), machine);
        set->setValue(QStringLiteral("total_hours"), total);
    }, this);
}
