/*
 * Builds and runs the window that keeps the rows of PM_PLAN, together with two dependent lists,
 * PM_TASK and PM_PLAN_PART, tied to the current plan by ID_PLAN. When the current plan changes, or
 * its editing ends, followPlan() reopens both lists with the id from currentPlanId(), which is 0
 * while a plan is new or being edited. The navigators ask beforeAction(), taskAction() and
 * partAction() for permission first, and a false answer refuses the action. postChecks() validates
 * a plan and then fills the fields the user does not type, the machine and its starting hours. A
 * plan therefore has to be posted before tasks or parts can be added to it.
 */
#include "TPMPlanDlg.h"

#include "MaintenanceSets.h"
#include "PlanRules.h"
#include "RunningHours.h"

#include "app/Messages.h"
#include "app/RecordCounter.h"
#include "app/RecordGrid.h"
#include "assets/TFLselectDlg.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/PreventiveSchedule.h"
#include "data/Clock.h"

#include <QFormLayout>
#include <optional>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "attachments/AttachmentButton.h"
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Longest asset code that SetAsset() accepts, in characters: 50 pass, 51 are refused.
constexpr int CodePrefixSize = 50;

} // namespace

// Creates the record sets first, then the widgets bound to them, then the layout, and connects the
// plan's signals last. The selector is not created here and may be null, in which case the choose
// button does nothing. The default runner calls Execute() on it; setSelectorRunner() replaces
// that.
TPMPlanDlg::TPMPlanDlg(TFLselectDlg *selector, QWidget *parent)
    : EditorDialog(parent), m_selector(selector),
      m_selectorRunner([](TFLselectDlg &dialog) { dialog.Execute(); })
{
    m_dm = DataModule1;
    setObjectName(QStringLiteral("PMPlanDlg"));
    setWindowTitle(QStringLiteral("Piani di manutenzione"));
    setHeading(QStringLiteral("Piani di manutenzione preventiva: per ogni macchina o parte, le attività, i ricambi e "
                              "ogni quanto vanno eseguite"));
    TDataModule1 *dm = m_dm;
    RecordSet *set = MaintenanceSets::make(this, QStringLiteral("ZQueryPM_PLAN"),
                                           QStringLiteral("select * from PM_PLAN order by \"code_prefix\", \"title\""),
                                           QStringLiteral("PM_PLAN"), true);
    set->addLookup(QStringLiteral("LookupSkill"), QStringLiteral("ID_SK"), dm->ZQuery_SKILL, QStringLiteral("ID_SK"),
                   QStringLiteral("name"));
    set->addCalculated(QStringLiteral("CalcInterval"), FieldType::String, 60);
    set->addCalculated(QStringLiteral("CalcState"), FieldType::String, 20);
    // Both texts are worked out per row from other fields and are not columns of PM_PLAN. An empty
    // "every" or "every_hours" reaches intervalText() as 0. Only "S" in SUSPENDED shows as
    // suspended; "N", null or another value shows as active.
    set->setCalcHandler([](RecordSet &s, int row) {
        s.setCalculatedValue(row, QStringLiteral("CalcInterval"),
                             PreventiveSchedule::intervalText(s.value(row, QStringLiteral("every")).toInt(),
                                                              s.value(row, QStringLiteral("unit")).toString(),
                                                              s.value(row, QStringLiteral("every_hours")).toDouble()));
        s.setCalculatedValue(row, QStringLiteral("CalcState"),
                             s.value(row, QStringLiteral("SUSPENDED")).toString() == QLatin1String("S")
                                 ? QStringLiteral("Sospeso") : QStringLiteral("Attivo"));
    });
    for (const char *f : {"duration", "every_hours", "from_hours"}) {
        set->fieldDef(QLatin1String(f)).format = DisplayFormat::Digits;
        set->fieldDef(QLatin1String(f)).digits = 10;
    }
    setRecordSet(set);
    setReopenSets({dm->ZQuery_SKILL, dm->ZQuery_SPARE_PART, set});
    setInsertDefault(QStringLiteral("SUSPENDED"), QStringLiteral("N"));
    // Given as a function and not as a value, so the date is not fixed at the day the window was
    // built.
    setInsertDefault(QStringLiteral("from_date"), [] { return QVariant(Clock::today()); });

    grid()->addColumn(QStringLiteral("code_prefix"), QStringLiteral("Macchina o parte"), 140);
    grid()->addColumn(QStringLiteral("title"), QStringLiteral("Piano"), 260);
    grid()->addColumn(QStringLiteral("LookupSkill"), QStringLiteral("Specializzazione"), 130);
    grid()->addColumn(QStringLiteral("CalcInterval"), QStringLiteral("Scadenza"), 160);
    grid()->addColumn(QStringLiteral("from_date"), QStringLiteral("Dal"), 90);
    grid()->addColumn(QStringLiteral("CalcState"), QStringLiteral("Stato"), 80);
    grid()->setColumnRole(QStringLiteral("title"), RecordGrid::ColumnRole::Name);
    grid()->setColumnRole(QStringLiteral("CalcInterval"), RecordGrid::ColumnRole::Fixed);
    grid()->setPrintable([] { return QStringLiteral("Piani di manutenzione preventiva"); });

    Asset = new DBEdit(set, QStringLiteral("code_prefix"), this);
    // The code cannot be typed: it enters the record through SetAsset(), which checks its length.
    // Click focus keeps the box out of the Tab order while its text can still be selected.
    Asset->setAlwaysReadOnly(true);
    Asset->setFocusPolicy(Qt::ClickFocus);
    ChooseAsset = new QPushButton(QStringLiteral("Scegli..."), this);
    ChooseAsset->setObjectName(QStringLiteral("ChooseAsset"));
    // Without this, Enter pressed in a field of the dialog could open the selector.
    ChooseAsset->setAutoDefault(false);
    connect(ChooseAsset, &QPushButton::clicked, this, [this] {
        // A choice has nowhere to go unless a plan is being inserted or edited, so the selector is
        // not opened at all otherwise.
        if (!m_selector || !recordSet()->isEditing())
            return;
        // The handler is set on every click, before the selector runs, so that the chosen code
        // comes back to this window's SetAsset().
        m_selector->setFailedPartHandler([this](const QString &code) { SetAsset(code); });
        m_selectorRunner(*m_selector);
        ChooseAsset->setFocus();
    });
    Title = new DBEdit(set, QStringLiteral("title"), this);
    Title->setUpperCase(true);
    Skill = new DBLookupComboBox(set, QStringLiteral("ID_SK"), dm->ZQuery_SKILL, QStringLiteral("ID_SK"),
                                 QStringLiteral("name"), this);
    Duration = new DBEdit(set, QStringLiteral("duration"), this);
    Every = new DBEdit(set, QStringLiteral("every"), this);
    // Captions and stored values are paired by position: Giorni is D, Settimane is W, Mesi is M.
    // Reordering one list without the other would change the meaning of saved plans.
    Unit = new DBRadioGroup(set, QStringLiteral("unit"),
                            {QStringLiteral("Giorni"), QStringLiteral("Settimane"), QStringLiteral("Mesi")},
                            {QStringLiteral("D"), QStringLiteral("W"), QStringLiteral("M")}, this);
    Unit->setColumns(3);
    Unit->setAccessibleName(QStringLiteral("Unità dell'intervallo"));
    EveryHours = new DBEdit(set, QStringLiteral("every_hours"), this);
    FromDate = new DBDateEdit(set, QStringLiteral("from_date"), this);
    Description = new DBMemo(set, QStringLiteral("description"), this);
    Description->setMaximumHeight(56);
    Suspend = new QPushButton(QStringLiteral("Sospendi"), this);
    Suspend->setObjectName(QStringLiteral("Suspend"));
    Suspend->setAutoDefault(false);
    connect(Suspend, &QPushButton::clicked, this, &TPMPlanDlg::SuspendClick);
    for (QWidget *w : {static_cast<QWidget *>(Duration), static_cast<QWidget *>(Every),
                       static_cast<QWidget *>(EveryHours), static_cast<QWidget *>(FromDate)})
        w->setMaximumWidth(120);

    // Tasks and parts of the current plan.
    m_tasks = MaintenanceSets::make(this, QStringLiteral("ZQueryPM_TASK"),
                                    QStringLiteral("select * from PM_TASK where ID_PLAN = :ID_PLAN order by \"position\""),
                                    QStringLiteral("PM_TASK"), true);
    // Like the task list, this set depends on the :ID_PLAN parameter, which followPlan() sets
    // before each opening.
    m_parts = MaintenanceSets::make(this, QStringLiteral("ZQueryPM_PLAN_PART"),
                                    QStringLiteral("select * from PM_PLAN_PART where ID_PLAN = :ID_PLAN"),
                                    QStringLiteral("PM_PLAN_PART"), true);
    // Code, name and stock are read from the spare parts set through ID_SPP. PM_PLAN_PART itself
    // holds the link and the quantity the plan needs, so "quantity" in this grid is the plan's
    // amount and LookupStock is the amount in the warehouse.
    m_parts->addLookup(QStringLiteral("LookupCode"), QStringLiteral("ID_SPP"), dm->ZQuery_SPARE_PART,
                       QStringLiteral("ID_SPP"), QStringLiteral("code"));
    m_parts->addLookup(QStringLiteral("LookupName"), QStringLiteral("ID_SPP"), dm->ZQuery_SPARE_PART,
                       QStringLiteral("ID_SPP"), QStringLiteral("name"));
    m_parts->addLookup(QStringLiteral("LookupStock"), QStringLiteral("ID_SPP"), dm->ZQuery_SPARE_PART,
                       QStringLiteral("ID_SPP"), QStringLiteral("quantity"));
    const Navigator::Buttons editing = {Navigator::Insert, Navigator::Delete, Navigator::Edit, Navigator::Post,
                                        Navigator::Cancel};
    TaskGrid = new RecordGrid(m_tasks, this);
    TaskGrid->setObjectName(QStringLiteral("TaskGrid"));
    TaskGrid->addColumn(QStringLiteral("position"), QStringLiteral("N."), 40);
    TaskGrid->addColumn(QStringLiteral("text"), QStringLiteral("Attività"), 300);
    TaskNavigator = new Navigator(m_tasks, this);
    TaskNavigator->setObjectName(QStringLiteral("TaskNavigator"));
    TaskNavigator->setVisibleButtons(editing);
    // The hook runs before the button takes effect: taskAction() can refuse it, and on Post it
    // also fills the plan id and the position.
    TaskNavigator->setBeforeAction([this](Navigator::Button b) { return taskAction(b); });
    TaskText = new DBEdit(m_tasks, QStringLiteral("text"), this);
    TaskText->setAccessibleName(QStringLiteral("Attività"));
    TaskText->setUpperCase(true);
    PartGrid = new RecordGrid(m_parts, this);
    PartGrid->setObjectName(QStringLiteral("PartGrid"));
    PartGrid->addColumn(QStringLiteral("LookupCode"), QStringLiteral("Codice"), 110);
    PartGrid->addColumn(QStringLiteral("LookupName"), QStringLiteral("Ricambio"), 180);
    PartGrid->addColumn(QStringLiteral("quantity"), QStringLiteral("Quantità"), 70);
    PartGrid->addColumn(QStringLiteral("LookupStock"), QStringLiteral("In magazzino"), 90);
    PartNavigator = new Navigator(m_parts, this);
    PartNavigator->setObjectName(QStringLiteral("PartNavigator"));
    PartNavigator->setVisibleButtons(editing);
    PartNavigator->setBeforeAction([this](Navigator::Button b) { return partAction(b); });
    // By name, the code beside it in the list and in the box, as the other look-up boxes of parts.
    Part = new DBLookupComboBox(m_parts, QStringLiteral("ID_SPP"), dm->ZQuery_SPARE_PART, QStringLiteral("ID_SPP"),
                                QStringLiteral("name"), this);
    LookupBoxKeys::showCodeInBox(Part);
    Part->setAccessibleName(QStringLiteral("Ricambio"));
    PartQuantity = new DBEdit(m_parts, QStringLiteral("quantity"), this);
    PartQuantity->setAccessibleName(QStringLiteral("Quantità"));
    PartQuantity->setMaximumWidth(90);

    // Layout: the plans, their navigator and counter; the plan's fields in two columns; its tasks
    // and its parts side by side; OK and Cancella.
    auto *main = new QVBoxLayout(this);
    main->addWidget(heading());
    main->addWidget(grid(), 1);
    auto *bar = new QHBoxLayout;
    bar->addWidget(navigator());
    bar->addWidget(Suspend);
    auto *attachments = new AttachmentButton(set, AttachmentOwner::Plan, this);
    bar->addWidget(attachments);
    bar->addStretch(1);
    bar->addWidget(counter());
    main->addLayout(bar);
    // Shared by the four forms of the window, so that their labels line up in the same way.
    auto newForm = [] {
        auto *f = new QFormLayout;
        f->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return f;
    };
    auto *left = newForm();
    auto *assetRow = new QHBoxLayout;
    assetRow->addWidget(Asset, 1);
    assetRow->addWidget(ChooseAsset);
    left->addRow(QStringLiteral("Macchina o parte:"), assetRow);
    left->addRow(QStringLiteral("Titolo:"), Title);
    left->addRow(QStringLiteral("Specializzazione:"), Skill);
    left->addRow(QStringLiteral("Durata stimata (ore):"), Duration);
    left->addRow(QStringLiteral("Descrizione:"), Description);
    auto *right = newForm();
    auto *everyRow = new QHBoxLayout;
    everyRow->addWidget(Every);
    everyRow->addWidget(Unit, 1);
    right->addRow(QStringLiteral("Ogni:"), everyRow);
    right->addRow(QStringLiteral("Ogni (ore di moto):"), EveryHours);
    right->addRow(QStringLiteral("A partire dal:"), FromDate);
    auto *hint = new QLabel(QStringLiteral("Con entrambi gli intervalli il piano scade al primo dei due."), this);
    hint->setWordWrap(true);
    right->addRow(QString(), hint);
    auto *fields = new QHBoxLayout;
    fields->addLayout(left, 3);
    fields->addSpacing(12);
    fields->addLayout(right, 2);
    main->addLayout(fields);
    // Stacks a bold title, the grid, its navigator and its entry form. Only the grid has a stretch
    // factor, so it takes the extra height when the window grows.
    auto list = [this](const QString &title, RecordGrid *g, Navigator *n, QFormLayout *f) {
        auto *box = new QVBoxLayout;
        auto *label = new QLabel(title, this);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        box->addWidget(label);
        box->addWidget(g, 1);
        auto *navBar = new QHBoxLayout;
        navBar->addWidget(n);
        navBar->addStretch(1);
        box->addLayout(navBar);
        box->addLayout(f);
        return box;
    };
    auto *taskForm = newForm();
    taskForm->addRow(QStringLiteral("Attività:"), TaskText);
    auto *partForm = newForm();
    auto *partRow = new QHBoxLayout;
    partRow->addWidget(Part, 1);
    partRow->addWidget(new QLabel(QStringLiteral("Quantità:"), this));
    partRow->addWidget(PartQuantity);
    partForm->addRow(QStringLiteral("Ricambio:"), partRow);
    auto *lists = new QHBoxLayout;
    lists->addLayout(list(QStringLiteral("Attività da eseguire"), TaskGrid, TaskNavigator, taskForm), 1);
    lists->addSpacing(12);
    lists->addLayout(list(QStringLiteral("Ricambi da usare"), PartGrid, PartNavigator, partForm), 1);
    main->addLayout(lists, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton());
    buttons->addWidget(cancelButton());
    main->addLayout(buttons);

    setGuardedSets({set, m_tasks, m_parts});
    // Asset is left out because it is read-only and takes focus by click alone. The three unit
    // buttons are listed one by one, since each is a widget of its own.
    setTabChain({grid(), navigator(), Suspend, attachments, ChooseAsset, Title, Skill, Duration, Description, Every, Unit->button(0),
                 Unit->button(1), Unit->button(2), EveryHours, FromDate, TaskGrid, TaskNavigator, TaskText, PartGrid,
                 PartNavigator, Part, PartQuantity, okButton(), cancelButton()});
    setInsertFocus(ChooseAsset);
    setEditFocus(Title);
    for (Navigator *n : {navigator(), TaskNavigator, PartNavigator})
        keepInOrder(n);

    // Moving to another plan must reload the tasks and parts, or they would still show those of
    // the plan before.
    connect(set, &RecordSet::currentChanged, this, [this] { followPlan(); });
    // Browse is reached when an insert or edit ends, by posting or cancelling. currentPlanId()
    // gives a real id again at that point, so the lists are reloaded for the plan now current. On
    // entering Edit or Insert only the button is refreshed.
    connect(set, &RecordSet::stateChanged, this, [this](RecordSet::State state) {
        if (state == RecordSet::Browse)
            followPlan();
        updateSuspendButton();
    });
    resize(1300, 680);
}

// The availability check comes first, so nothing is opened when it fails. The lists are loaded
// explicitly after the base class has prepared the plans, because they need the id of the current
// one.
bool TPMPlanDlg::prepare()
{
    if (!MaintenanceSets::available(m_dm, this))
        return false;
    const bool ok = EditorDialog::prepare();
    if (ok)
        followPlan();
    return ok;
}

// Returns 0 when the set is closed, empty or being edited, or when the key is null. Callers take 0
// to mean that there is no saved plan to work on, so a real plan must not have this id.
int TPMPlanDlg::currentPlanId() const
{
    RecordSet *set = recordSet();
    if (!set->isActive() || set->isEmpty() || set->isEditing() || set->isNull(QStringLiteral("ID_PLAN")))
        return 0;
    return set->asInt(QStringLiteral("ID_PLAN"));
}

void TPMPlanDlg::followPlan()
{
    const int id = currentPlanId();
    RecordSet *tasks = m_tasks, *parts = m_parts;
    // An unposted row in either list stops the reload of both, because closing the set would lose
    // what the user has typed.
    if (tasks->isEditing() || parts->isEditing())
        return;
    // The parameter is changed while the set is closed, and the query picks it up on opening. With
    // id 0 the lists are opened for plan 0, which stands for no plan. An error on the first list
    // leaves the second one untouched.
    Messages::guard([id, tasks, parts] {
        for (RecordSet *s : {tasks, parts}) {
            s->close();
            s->setParam(QStringLiteral("ID_PLAN"), id);
            s->open();
        }
    }, this);
    updateSuspendButton();
}

// The caption names what the next click will do, not the present state: a plan with SUSPENDED "S"
// offers "Riprendi". With no plan, or during editing, the button is disabled and reads "Sospendi".
void TPMPlanDlg::updateSuspendButton()
{
    RecordSet *set = recordSet();
    const bool hasPlan = set->isActive() && !set->isEmpty() && !set->isEditing();
    Suspend->setEnabled(hasPlan);
    Suspend->setText(hasPlan && set->asString(QStringLiteral("SUSPENDED")) == QLatin1String("S")
                         ? QStringLiteral("Riprendi") : QStringLiteral("Sospendi"));
}

// Takes the full code from the selector and writes it to the plan being edited. Outside editing
// the call is ignored, so a late or direct call cannot alter a saved plan.
void TPMPlanDlg::SetAsset(const QString &code)
{
    RecordSet *set = recordSet();
    if (!set->isEditing())
        return;
    // A code that is too long is refused, not cut: its first 50 characters could be the code of a
    // different asset. The plan keeps the code it had, and the user is asked to pick a higher
    // level.
    if (code.size() > CodePrefixSize) {
        Messages::warning(QStringLiteral("Il codice completo della parte scelta (%1) è più lungo di %2 caratteri: "
                                         "scegliere la macchina o una parte di livello superiore.")
                              .arg(code)
                              .arg(CodePrefixSize),
                          this);
        return;
    }
    Messages::guard([set, &code] { set->setValue(QStringLiteral("code_prefix"), code); }, this);
}

// Adds one rule to those of the base class: a plan with executions cannot be deleted. Other
// buttons go straight to the base class.
bool TPMPlanDlg::beforeAction(Navigator::Button button)
{
    if (button == Navigator::Delete) {
        const int id = currentPlanId();
        bool used = false;
        // If the query fails, the deletion is refused too, since it is not known whether
        // executions exist. With id 0 there is no saved plan to look up and the query is skipped.
        if (id && !Messages::guard([&] { used = PlanRules::hasExecutions(recordSet()->connection(), id); }, this))
            return false;
        if (used) {
            Messages::warning(QStringLiteral("Il piano ha delle esecuzioni registrate e non si può eliminare: la sua "
                                             "storia resterebbe senza piano. Sospenderlo invece."),
                              this);
            return false;
        }
    }
    return EditorDialog::beforeAction(button);
}

// Runs through the checks from the top and stops at the first failure, passing the widget
// concerned to checkFailure(). The checks on the record alone come first, and the database is
// asked only once they have passed. Derived fields are written at the very end, so a refused plan
// is not half filled.
bool TPMPlanDlg::postChecks()
{
    RecordSet *set = recordSet();
    if (set->isNull(QStringLiteral("code_prefix")))
        return checkFailure(ChooseAsset, QStringLiteral("Scegliere la macchina o la parte del piano!"));
    if (!requiredCheck(Title, QStringLiteral("Inserire il titolo del piano!")))
        return false;
    if (set->isNull(QStringLiteral("ID_SK")))
        return checkFailure(Skill, QStringLiteral("Scegliere la specializzazione richiesta!"));
    // The duration is optional and may be 0; only a negative value is refused.
    if (!set->isNull(QStringLiteral("duration")) && set->asDouble(QStringLiteral("duration")) < 0)
        return checkFailure(Duration, QStringLiteral("La durata stimata non può essere negativa!"));
    // An interval counts as given when its field is not null, whatever its value. This way a typed
    // 0 is reported as a wrong number by the checks below, not as a missing interval.
    const bool calendar = !set->isNull(QStringLiteral("every"));
    const bool hours = !set->isNull(QStringLiteral("every_hours"));
    if (calendar && set->asInt(QStringLiteral("every")) <= 0)
        return checkFailure(Every, QStringLiteral("L'intervallo deve essere un numero intero maggiore di zero!"));
    // The unit matters only together with a calendar interval. With "every" empty and
    // "every_hours" 250, the plan passes without one.
    if (calendar && set->isNull(QStringLiteral("unit")))
        return checkFailure(Unit->button(0), QStringLiteral("Scegliere se l'intervallo è in giorni, settimane o mesi!"));
    if (hours && set->asDouble(QStringLiteral("every_hours")) <= 0)
        return checkFailure(EveryHours, QStringLiteral("L'intervallo in ore di moto deve essere maggiore di zero!"));
    // At least one interval is needed. Each has already been found positive if present, so from
    // here on the plan has days, hours or both.
    if (!calendar && !hours)
        return checkFailure(Every, QStringLiteral("Indicare ogni quanto il piano scade: un intervallo di calendario, "
                                                  "di ore di moto o entrambi!"));
    if (set->isNull(QStringLiteral("from_date")))
        return checkFailure(FromDate, QStringLiteral("Inserire il giorno da cui il piano conta!"));

    // The asset must still exist; it is held until the desk commits, so that it cannot be deleted
    // in between. The machine's running hours at the start day are the start of the hours count.
    const QString code = set->asString(QStringLiteral("code_prefix"));
    int machine = 0;
    // Stays empty when totalAt() has no total for that day; from_hours is then saved as null and
    // not as 0.
    std::optional<double> startHours;
    // The error is caught here, not by Messages::guard(), so that it can be reported through
    // checkFailure() on the asset button like the other checks.
    std::optional<DbError> refused;
    try {
        // Has to come before the hours are read, because it returns the machine id that totalAt()
        // needs. The plan may be on a part, but running hours belong to its machine.
        machine = PlanRules::holdAsset(set->connection(), code);
        startHours = RunningHours::totalAt(set->connection(), machine, set->asDate(QStringLiteral("from_date")));
    } catch (const DbError &e) {
        refused = e;
    }
    if (refused)
        return checkFailure(ChooseAsset, *refused);
    return Messages::guard([&] {
        // A unit left selected without a calendar interval is cleared. For example, "every" empty,
        // unit W and "every_hours" 500 are saved with a null unit.
        if (!calendar)
            set->setValue(QStringLiteral("unit"), QVariant());
        set->setValue(QStringLiteral("ID_MCHN"), machine);
        set->setValue(QStringLiteral("from_hours"), startHours ? QVariant(*startHours) : QVariant());
    }, this);
}

// Switches SUSPENDED between "S" and "N" on the saved current plan and posts at once, without
// leaving the row open for editing. Suspending changes that field alone; resuming also restarts
// the count.
void TPMPlanDlg::SuspendClick()
{
    RecordSet *set = recordSet();
    const int id = currentPlanId();
    if (!id)
        return;
    // The direction of the switch depends on the stored value, so the row is read again before
    // SUSPENDED is looked at. Otherwise a change made at another desk could turn a suspension into
    // a resumption.
    if (!reReadBeforeEdit(set, Suspend))
        return;
    const bool resume = set->asString(QStringLiteral("SUSPENDED")) == QLatin1String("S");
    const bool ok = Messages::guard([&] {
        // The hours are read before edit() is called, so a failing query leaves the plan untouched
        // and still in Browse.
        std::optional<double> hours;
        if (resume)
            hours = RunningHours::totalAt(set->connection(), set->asInt(QStringLiteral("ID_MCHN")), Clock::today());
        set->edit();
        set->setValue(QStringLiteral("SUSPENDED"), QLatin1String(resume ? "N" : "S"));
        if (resume) {
            // A resumed plan counts from today, not from before it was suspended.
            set->setValue(QStringLiteral("from_date"), Clock::today());
            // The starting hours move together with the starting date. A plan that began on 1
            // January and is resumed on 10 June counts its days from 10 June and its hours from
            // the machine's total on that day.
            set->setValue(QStringLiteral("from_hours"), hours ? QVariant(*hours) : QVariant());
        }
        set->post();
    }, this);
    // If setting a value or posting failed, the row is still open and would block the window in
    // edit state, so the change is dropped. A failure before edit() leaves nothing to cancel.
    if (!ok && set->isEditing())
        set->cancel();
    updateSuspendButton();
    // The button was disabled while the row was in edit state, which takes the focus away from it.
    // It must be enabled again by the update above before it can receive the focus.
    Suspend->setFocus();
}

// Rules for the task navigator. Insert needs a saved plan, because the task stores its ID_PLAN;
// Edit reads the row again first; Post checks the text and numbers a new task. Other buttons pass
// unchanged.
bool TPMPlanDlg::taskAction(Navigator::Button button)
{
    if (button == Navigator::Insert && !currentPlanId()) {
        Messages::warning(QStringLiteral("Confermare prima il piano, poi inserirne le attività."), this);
        return false;
    }
    if (button == Navigator::Insert) {
        insertRule(TaskText);
        return true;
    }
    if (button == Navigator::Edit)
        return reReadBeforeEdit(m_tasks, TaskText);
    if (button != Navigator::Post)
        return true;
    if (!requiredCheck(TaskText, QStringLiteral("Inserire il testo dell'attività!")))
        return false;
    // An existing task keeps its plan and its position; only a new one goes on to receive them.
    if (m_tasks->state() != RecordSet::Insert)
        return true;
    const int plan = currentPlanId();
    RecordSet *tasks = m_tasks;
    return Messages::guard([tasks, plan] {
        // A new task goes to the end of the checklist. With positions 1, 2 and 3 it gets 4, and in
        // an empty list coalesce() turns the null maximum into 0, giving 1. Deleting position 2
        // leaves a gap, as the others are not renumbered.
        Query next(tasks->connection(), QStringLiteral("select coalesce(max(\"position\"), 0) + 1 from PM_TASK where ID_PLAN = :P"));
        next.bind(QStringLiteral("P"), plan);
        tasks->setValue(QStringLiteral("ID_PLAN"), plan);
        tasks->setValue(QStringLiteral("position"), next.scalar().toInt());
    }, this);
}

// Follows the same pattern as taskAction(), with the part and its quantity checked on Post and a
// second row for the same part refused on insertion.
bool TPMPlanDlg::partAction(Navigator::Button button)
{
    if (button == Navigator::Insert && !currentPlanId()) {
        Messages::warning(QStringLiteral("Confermare prima il piano, poi inserirne i ricambi."), this);
        return false;
    }
    if (button == Navigator::Insert) {
        insertRule(Part);
        return true;
    }
    if (button == Navigator::Edit)
        return reReadBeforeEdit(m_parts, PartQuantity);
    if (button != Navigator::Post)
        return true;
    // The text is checked as well as the field, so a box the user has emptied counts as no choice
    // even if the record still holds a part.
    if (m_parts->isNull(QStringLiteral("ID_SPP")) || Part->entryText().isEmpty())
        return checkFailure(Part, QStringLiteral("Scegliere il ricambio!"));
    if (m_parts->isNull(QStringLiteral("quantity")) || m_parts->asDouble(QStringLiteral("quantity")) <= 0)
        return checkFailure(PartQuantity, QStringLiteral("Inserire una quantità maggiore di zero!"));
    const int plan = currentPlanId();
    RecordSet *parts = m_parts;
    bool twice = false;
    const bool ok = Messages::guard([&] {
        parts->setValue(QStringLiteral("ID_PLAN"), plan);
        // For a new row, one saved row with the same plan and part is enough to refuse: the
        // quantity of that row should be changed instead.
        Query q(parts->connection(), QStringLiteral("select count(*) from PM_PLAN_PART where ID_PLAN = :P and ID_SPP = :S"));
        q.bind(QStringLiteral("P"), plan).bind(QStringLiteral("S"), parts->value(QStringLiteral("ID_SPP")));
        const bool sameRow = parts->state() == RecordSet::Edit;   // editing keeps its own part
        twice = !sameRow && q.scalar().toInt() > 0;
    }, this);
    // A failed query has been dealt with by the guard already, so it ends here without being
    // reported as a duplicate.
    if (!ok)
        return false;
    if (twice)
        return checkFailure(Part, QStringLiteral("Il ricambio è già nel piano: modificarne la quantità."));
    return true;
}
