/*
 * Lists spare parts with their stock figures for a chosen period, narrowed by type, by class or
 * not at all, and optionally to the parts below their reorder level. prepare reloads the types and
 * shows the value of the whole store. Button2Click then turns the filter controls into a where
 * clause, computes the figures of the matching parts and only afterwards changes the period, the
 * type's value and the list. Whether the type or the class counts is decided by the enabled state
 * of TypeBox, which the click handlers of the other filters switch. m_typeId remembers the chosen
 * type while the type list is reloaded.
 */
#include "TSPPstatDlg.h"

#include "app/DatePicker.h"

#include "app/BoundFields.h"
#include "app/GridPrinter.h"
#include "app/LongWork.h"
#include "app/Messages.h"
#include "app/Navigator.h"
#include "app/RecordGrid.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/DerivedFields.h"
#include "data/StoreStatistics.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

namespace {

const QString PeriodReversed =
    QStringLiteral("Il giorno finale del periodo (\"al\") precede il giorno iniziale (\"Dal\"): scegliere un periodo valido!");

} // namespace

TSPPstatDlg::TSPPstatDlg(QWidget *parent) : CmmsDialog(parent)
{
    setObjectName(QStringLiteral("SPPstatDlg"));
    setWindowTitle(QStringLiteral("Statistiche Parti di Ricambio"));
    TDataModule1 *dm = DataModule1;
    RecordSet *stat = dm->ZQuerySPPstat;

    Heading = new QLabel(QStringLiteral("Ricambi a Magazzino Vs Ricambi Installati"), this);
    Heading->setObjectName(QStringLiteral("Heading"));
    QFont big = Heading->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.6);
    Heading->setFont(big);

    m_types = new LookupListModel(this);
    m_types->setSource(dm->ZQuerySPP_TYPE, QStringLiteral("ID_SPPTP"), QStringLiteral("name"));
    TypeBox = new QComboBox(this);
    TypeBox->setObjectName(QStringLiteral("DBLookupComboBox1"));
    TypeBox->setModel(m_types);
    TypeBox->setCurrentIndex(-1);
    TypeBox->setMinimumContentsLength(18);
    // QComboBox emits activated only for a choice made by the user. Setting the index from code,
    // as reselectType does, leaves m_typeId alone, and chooseType has to set it itself.
    connect(TypeBox, &QComboBox::activated, this, [this](int row) { m_typeId = m_types->keyAt(row); });
    auto *typeLabel = new QLabel(QStringLiteral("&Tipologia:"), this);
    typeLabel->setBuddy(TypeBox);

    RadioGroup1 = new QGroupBox(this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    Electric = new QRadioButton(QStringLiteral("&Elettrico"), RadioGroup1);
    Mechanical = new QRadioButton(QStringLiteral("&Meccanico"), RadioGroup1);
    // The group makes the two buttons exclusive and gives them one shared click signal. clearClass
    // also needs it to uncheck both.
    m_classes = new QButtonGroup(this);
    m_classes->addButton(Electric);
    m_classes->addButton(Mechanical);
    auto *classLayout = new QHBoxLayout(RadioGroup1);
    classLayout->addWidget(Electric);
    classLayout->addWidget(Mechanical);
    connect(m_classes, &QButtonGroup::buttonClicked, this, [this] { RadioGroup1Click(); });

    CheckBox1 = new QCheckBox(QStringLiteral("T&utti i Ricambi"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // The clicked signal follows the user's clicks only; calling setChecked from code would not
    // run CheckBox1Click.
    connect(CheckBox1, &QCheckBox::clicked, this, &TSPPstatDlg::CheckBox1Click);
    CheckBox2 = new QCheckBox(QStringLiteral("&Quantità a magazzino"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    auto *less = new QLabel(QStringLiteral("<"), this);
    auto *reorder = new QLabel(QStringLiteral("Livello di Riordino"), this);

    auto *instruction = new QLabel(
        QStringLiteral("Scegliere il periodo su cui calcolare DeadStock e Indice di rotazione dei ricambi:"), this);
    // Both pickers are given the same day, with times a few seconds apart. Button2Click compares
    // the dates alone, so while both stay on one day the period is empty and nothing is computed.
    DateFrom = newDatePicker(this, QDateTime(QDate(2005, 3, 22), QTime(15, 56, 22)));
    DateFrom->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTo = newDatePicker(this, QDateTime(QDate(2005, 3, 22), QTime(15, 56, 27)));
    DateTo->setObjectName(QStringLiteral("DateTimePicker2"));
    auto *fromLabel = new QLabel(QStringLiteral("&Dal"), this);
    fromLabel->setBuddy(DateFrom);
    auto *toLabel = new QLabel(QStringLiteral("a&l"), this);
    toLabel->setBuddy(DateTo);

    Button2 = new QPushButton(QStringLiteral("&Calcola"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    QFont boldButton = Button2->font();
    boldButton.setBold(true);
    Button2->setFont(boldButton);
    Button2->setDefault(true);
    connect(Button2, &QPushButton::clicked, this, &TSPPstatDlg::Button2Click);

    TypeValue = new QLabel(StoreStatistics::formatAmount(0), this);
    TypeValue->setObjectName(QStringLiteral("TypeValue"));
    StoreValue = new QLabel(StoreStatistics::formatAmount(0), this);
    StoreValue->setObjectName(QStringLiteral("StoreValue"));
    for (QLabel *amount : {TypeValue, StoreValue}) {
        QFont f = amount->font();
        f.setBold(true);
        amount->setFont(f);
        amount->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    DBNavigator1 = new Navigator(stat, this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    // Moving and refreshing only: the list is a report, so the editing buttons are left out.
    DBNavigator1->setVisibleButtons({Navigator::First, Navigator::Prior, Navigator::Next, Navigator::Last,
                                     Navigator::Refresh});
    DBGrid1 = new RecordGrid(stat, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->addColumn(QStringLiteral("name"), QStringLiteral("Nome"), 170);
    DBGrid1->addColumn(QStringLiteral("code"), QStringLiteral("Codice"), 110);
    DBGrid1->addColumn(QStringLiteral("quantity"), QStringLiteral("Quantità"), 70);
    DBGrid1->addColumn(QStringLiteral("reorder_point"), QStringLiteral("Punto di Riordino"), 115);
    DBGrid1->addColumn(QStringLiteral("installated"), QStringLiteral("Quantità installata"), 120);
    DBGrid1->addColumn(QStringLiteral("Deadstock"), QStringLiteral("DeadStock"), 80);
    DBGrid1->addColumn(QStringLiteral("SPPaveragestor"), QStringLiteral("Quantità media"), 105);
    DBGrid1->addColumn(QStringLiteral("SPPnumRotation"), QStringLiteral("Indice Rot.Ricambi"), 120);
    DBGrid1->addColumn(QStringLiteral("criticalityMAX"), QStringLiteral("Criticità MAX"), 95);
    DBGrid1->setAccessibleName(QStringLiteral("Ricambi"));
    // DBGrid1DrawColumnCell: a part below its reorder level in red.
    const int quantity = stat->fieldIndex(QStringLiteral("quantity"));
    // The two field indexes are looked up once and captured by the colour hook below, which then
    // needs no search by name for each row. They must stay valid when Button2Click replaces the
    // SQL, so the order of the list's fields must not change.
    const int reorderPoint = stat->fieldIndex(QStringLiteral("reorder_point"));
    // "Stampa…": the list with the period its figures were computed for, taken when its rows
    // were read (the period stored without a new reading does not apply to them).
    auto readPeriod = std::make_shared<QPair<QDate, QDate>>();
    // The pair is shared because both lambdas outlive the constructor: this one writes it and the
    // subtitle function below reads it. A reset while the set is closed is ignored, so the last
    // period read stays in place.
    connect(stat, &RecordSet::rowsReset, DBGrid1, [stat, readPeriod] {
        if (stat->isActive())
            *readPeriod = {DataModule1->statisticsStart(), DataModule1->statisticsEnd()};
    });
    DBGrid1->setPrintable([this] { return windowTitle(); },
                          [readPeriod] {
                              // An invalid start or the data module's zero date counts as no start
                              // chosen, and a null date is passed on in its place.
                              const QDate start = readPeriod->first;
                              const bool chosen = start.isValid() && start != TDataModule1::zeroDate();
                              return GridPrinter::periodSubtitle(chosen ? start : QDate(), readPeriod->second);
                          });
    // An invalid QColor stands for no special colour, so the other rows keep the grid's normal
    // text.
    DBGrid1->setForegroundHook([stat, quantity, reorderPoint](int row, const QString &) {
        return belowReorder(stat->value(row, quantity), stat->value(row, reorderPoint)) ? QColor(Qt::red) : QColor();
    });

    // Layout.
    auto *main = new QVBoxLayout(this);
    main->addWidget(Heading);
    auto *filters = new QGridLayout;
    filters->addWidget(typeLabel, 0, 0);
    filters->addWidget(TypeBox, 0, 1);
    filters->addWidget(RadioGroup1, 0, 2, 2, 1);
    filters->addWidget(CheckBox1, 0, 3);
    auto *belowRow = new QHBoxLayout;
    belowRow->addWidget(CheckBox2);
    belowRow->addWidget(less);
    belowRow->addWidget(reorder);
    belowRow->addStretch(1);
    filters->addLayout(belowRow, 1, 3);
    filters->setColumnStretch(4, 1);
    main->addLayout(filters);
    main->addWidget(instruction);
    auto *period = new QHBoxLayout;
    period->addWidget(fromLabel);
    period->addWidget(DateFrom);
    period->addSpacing(12);
    period->addWidget(toLabel);
    period->addWidget(DateTo);
    period->addSpacing(24);
    period->addWidget(Button2);
    period->addStretch(1);
    main->addLayout(period);
    auto *values = new QGridLayout;
    values->addWidget(new QLabel(QStringLiteral("Valore della Tipologia a magazzino:"), this), 0, 0);
    values->addWidget(TypeValue, 0, 1);
    values->addWidget(new QLabel(QStringLiteral("Valore di tutto il magazzino:"), this), 1, 0);
    values->addWidget(StoreValue, 1, 1);
    values->setColumnStretch(2, 1);
    main->addLayout(values);
    main->addWidget(DBNavigator1, 0, Qt::AlignLeft);
    main->addWidget(DBGrid1, 1);

    setTabOrder(TypeBox, Electric);
    setTabOrder(Electric, Mechanical);
    setTabOrder(Mechanical, CheckBox1);
    setTabOrder(CheckBox1, CheckBox2);
    setTabOrder(CheckBox2, DateFrom);
    setTabOrder(DateFrom, DateTo);
    setTabOrder(DateTo, Button2);
    setTabOrder(Button2, DBGrid1);
    setTabOrder(DBGrid1, DBNavigator1);
    resize(1300, 660);
}

// Reloads what may have changed since the last showing: the types and the store's total value,
// which depends on no filter. The list, the period and the type's value are left as the last
// calculation set them. Returns false if one of the readings fails.
bool TSPPstatDlg::prepare()
{
    return Messages::guard(
        [this] {
            RecordSet *types = DataModule1->ZQuerySPP_TYPE;
            types->close();
            types->open();
            // Reopening the types can move rows or drop the selection, so the chosen type is found
            // again by its key.
            reselectType();
            StoreValue->setText(StoreStatistics::formatAmount(StoreStatistics::storeValue(DataModule1->ZConnection())));
            TypeBox->setFocus();
        },
        this);
}

// Works from the key and not from the old row number, which may belong to another type after a
// reload. A null key means no type was chosen, and the box is left empty.
void TSPPstatDlg::reselectType()
{
    TypeBox->setCurrentIndex(m_typeId.isNull() ? -1 : m_types->rowOfKey(m_typeId));
}

// Selects a type from code, by its exact name. It refuses an unknown name, and also a disabled
// box, where a class or all parts have replaced the type. On refusal the earlier choice is
// unchanged.
bool TSPPstatDlg::chooseType(const QString &name)
{
    const int row = TypeBox->findText(name, Qt::MatchExactly);
    if (row < 0 || !TypeBox->isEnabled())
        return false;
    TypeBox->setCurrentIndex(row);
    m_typeId = m_types->keyAt(row);
    return true;
}

// Tells what the box shows, even while it is disabled. Callers must check isEnabled as well, as
// Button2Click does, before treating the type as the active filter.
QVariant TSPPstatDlg::chosenType() const
{
    return TypeBox->currentIndex() < 0 ? QVariant() : m_types->keyAt(TypeBox->currentIndex());
}

// The letter returned is the value compared with the ELETMECC column; an empty string means
// neither button is checked.
QString TSPPstatDlg::chosenClass() const
{
    if (Electric->isChecked())
        return QStringLiteral("E");
    if (Mechanical->isChecked())
        return QStringLiteral("M");
    return QString();
}

// The comparison is strict and a null on either side gives false. Quantity 3 with reorder point 5
// is below; 5 with 5 is not, and a part with no reorder point never is.
bool TSPPstatDlg::belowReorder(const QVariant &quantity, const QVariant &reorderPoint)
{
    return !reorderPoint.isNull() && !quantity.isNull() && reorderPoint.toDouble() > quantity.toDouble();
}

// An exclusive group does not let its checked button be unchecked, so exclusivity is lifted for
// the two calls and must be restored afterwards, or both classes could be checked together.
void TSPPstatDlg::clearClass()
{
    m_classes->setExclusive(false);
    Electric->setChecked(false);
    Mechanical->setChecked(false);
    m_classes->setExclusive(true);
}

// Ticking the box shuts out both type and class; clearing it enables both again with no class
// checked. After a class has disabled the type box, ticking and then clearing this box therefore
// brings the type back, with its entry still selected.
void TSPPstatDlg::CheckBox1Click()
{
    const bool all = CheckBox1->isChecked();
    TypeBox->setEnabled(!all);
    clearClass();
    RadioGroup1->setEnabled(!all);
}

void TSPPstatDlg::RadioGroup1Click()
{
    // A class replaces the type: the type box comes back only through "Tutti i Ricambi".
    if (!chosenClass().isEmpty())
        TypeBox->setEnabled(false);
}

void TSPPstatDlg::Button2Click()
{
    const QDate first = DateFrom->date(), last = DateTo->date();
    // Only the days are compared. A reversed period gets a warning, while equal days end quietly
    // at the next test.
    if (last < first) {
        Messages::warning(PeriodReversed, this);
        DateFrom->setFocus();
        return;
    }
    if (!(first < last))
        return;   // a period of no days: nothing to compute

    TDataModule1 *dm = DataModule1;
    const bool all = CheckBox1->isChecked(), below = CheckBox2->isChecked();
    const QVariant type = chosenType();
    const QString kind = chosenClass();
    // Reading the statistics of a period can take a while: it can be stopped, and then the
    // window stays as it was (the period, the values and the list).
    LongWork work(this, QStringLiteral("Calcolo delle statistiche dei ricambi…"));
    // The steps inside run from reading to showing. An error during the reading leaves the lambda
    // before the period, the labels or the list have been touched.
    Messages::guard(
        [&] {
            Connection &connection = dm->ZConnection();
            double value = 0;
            // typeValue knows only the type, not the reorder filter. With CheckBox2 ticked its
            // total would not match the list, so the label shows 0, as it does for a class or for
            // all parts.
            if (!type.isNull() && TypeBox->isEnabled() && !all && !below)
                value = StoreStatistics::typeValue(connection, type);

            QString condition;
            QVariantList params;
            QStringList names;
            // At most one filter applies. All parts wins; a class needs the type box disabled and
            // a type needs it enabled, so a type still visible in the disabled box is not used by
            // mistake.
            if (all) {
                // every part
            } else if (!kind.isEmpty() && !TypeBox->isEnabled()) {
                condition = QStringLiteral("ELETMECC = :ELETMECC");
                names << QStringLiteral("ELETMECC");
                params << kind;
            } else if (!type.isNull() && TypeBox->isEnabled()) {
                condition = QStringLiteral("ID_SPPTP = :ID_SPPTP");
                names << QStringLiteral("ID_SPPTP");
                params << type;
            } else {
                // nothing chosen: the list keeps its rows
                dm->SetStatisticsPeriod(first, last);
                // The value is 0 here, since it is computed only for an active type. CheckBox2
                // alone also ends up here: it narrows a choice but does not count as one.
                TypeValue->setText(StoreStatistics::formatAmount(value));
                return;
            }
            // The joining word is added only after another condition. For all parts the clause is
            // just the quantity comparison; for a type it becomes ID_SPPTP = :ID_SPPTP and the
            // comparison. In SQL a null on either side keeps the part out, which agrees with
            // belowReorder.
            if (below)
                condition += (condition.isEmpty() ? QString() : QStringLiteral(" and "))
                    + QStringLiteral("\"quantity\" < \"reorder_point\"");
            // The same clause serves the query for the keys and the list itself, so the figures
            // are computed for the parts the list will show.
            const QString where = condition.isEmpty() ? QString() : QStringLiteral(" where ") + condition;

            // The long part first, before anything shown changes: the figures of the parts.
            QVector<int> ids;
            {
                Query parts(connection, QStringLiteral("select ID_SPP from SPARE_PART") + where);
                // names and params run in parallel, and are both empty when all parts are wanted.
                // The values are bound and never written into the SQL text.
                for (int i = 0; i < names.size(); ++i)
                    parts.bind(names.at(i), params.at(i));
                parts.exec();
                while (parts.next())
                    ids.append(parts.value(0).toInt());
            }
            QHash<int, StoreStatistics::Figures> figures;
            // One call reads the raw data of all the parts, keyed by part; the loop then turns
            // each entry into its figures for the period.
            const auto read = StoreStatistics::read(connection, ids, first, last);
            for (auto it = read.constBegin(); it != read.constEnd(); ++it)
                figures.insert(it.key(), StoreStatistics::compute(it.value(), first, last));

            // From here on the window changes. The period has to be stored before the list is
            // opened, because the rowsReset handler set up in the constructor copies it from the
            // data module for the printed subtitle.
            dm->SetStatisticsPeriod(first, last);
            TypeValue->setText(StoreStatistics::formatAmount(value));
            RecordSet *stat = dm->ZQuerySPPstat;
            // The set is closed before its SQL is replaced, and the parameters follow the new SQL
            // because they fill the placeholders it contains.
            stat->close();
            stat->setSql(QStringLiteral("select * from SPARE_PART") + where);
            for (int i = 0; i < names.size(); ++i)
                stat->setParam(names.at(i), params.at(i));
            // The figures are handed over before the opening, so they are in place for the
            // statistics columns when the rows are read.
            primeStatisticsFields(figures, first, last);
            stat->open();
        },
        this);
}
