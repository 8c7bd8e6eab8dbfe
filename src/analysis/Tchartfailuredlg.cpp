#include "Tchartfailuredlg.h"

#include "app/DatePicker.h"

#include "ChartPrinter.h"

#include "app/BoundFields.h"
#include "app/LongWork.h"
#include "app/Messages.h"
#include "data/DataModule.h"
#include "data/FailureTrend.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QGraphicsTextItem>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimeZone>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int MinimumLabelDays = 7;   // date labels stand at least a week apart
constexpr int MaximumLabels = 12;     // and never more than fit side by side

} // namespace

Tchartfailuredlg::Tchartfailuredlg(QWidget *parent) : CmmsDialog(parent)
{
    setObjectName(QStringLiteral("chartfailuredlg"));
    setWindowTitle(QStringLiteral("Andamento Guasti"));

    Heading = new QLabel(
        QStringLiteral("Grafico rappresentante il numero di guasti al giorno nel periodo e per la macchina selezionata"),
        this);
    Heading->setObjectName(QStringLiteral("Heading"));
    Heading->setWordWrap(true);
    QFont bold = Heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    Heading->setFont(bold);

    // The model follows ZQueryM: closing the set empties the box, and opening it fills the box
    // without a choice. That is why the key is kept apart in m_machineId.
    m_machines = new LookupListModel(this);
    m_machines->setSource(DataModule1->ZQueryM, QStringLiteral("ID_MCHN"), QStringLiteral("code"));
    MachineList = new QComboBox(this);
    MachineList->setObjectName(QStringLiteral("MachineList"));
    MachineList->setModel(m_machines);
    MachineList->setCurrentIndex(-1);
    MachineList->setMinimumContentsLength(10);
    // activated comes from the user's choice alone, so an index set by code, as in
    // reselectMachine, does not overwrite the remembered key.
    connect(MachineList, &QComboBox::activated, this, [this](int row) { m_machineId = m_machines->keyAt(row); });
    auto *machineLabel = new QLabel(QStringLiteral("&Nome Macchine"), this);
    machineLabel->setBuddy(MachineList);

    CheckBox1 = new QCheckBox(QStringLiteral("&Tutte le macchine"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    connect(CheckBox1, &QCheckBox::clicked, this, &Tchartfailuredlg::CheckBox1Click);

    const QDateTime firstRun(QDate(2005, 3, 31), QTime(14, 44));
    DateFrom = newDatePicker(this, firstRun);
    DateFrom->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTo = newDatePicker(this, firstRun);
    DateTo->setObjectName(QStringLiteral("DateTimePicker2"));
    auto *fromLabel = new QLabel(QStringLiteral("periodo &dal:"), this);
    fromLabel->setBuddy(DateFrom);
    auto *toLabel = new QLabel(QStringLiteral("a&l"), this);
    toLabel->setBuddy(DateTo);

    Button1 = new QPushButton(QStringLiteral("&Crea"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &Tchartfailuredlg::Button1Click);
    Button2 = new QPushButton(QStringLiteral("&Stampa"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    connect(Button2, &QPushButton::clicked, this, &Tchartfailuredlg::Button2Click);

    Series1 = new QLineSeries;
    Series1->setObjectName(QStringLiteral("Series1"));
    QPen pen(Qt::red);
    pen.setWidth(2);
    Series1->setPen(pen);
    Series1->setPointsVisible(false);
    Series1->setPointLabelsVisible(false);
    Chart = new QChart;
    Chart->setAnimationOptions(QChart::NoAnimation);
    Chart->legend()->hide();
    // The series and the axes must belong to the chart before attachAxis can join them.
    Chart->addSeries(Series1);
    AxisX = new QDateTimeAxis;
    AxisX->setFormat(QStringLiteral("dd/MM/yyyy"));
    AxisY = new QValueAxis;
    AxisY->setLabelFormat(QStringLiteral("%d"));
    Chart->addAxis(AxisX, Qt::AlignBottom);
    Chart->addAxis(AxisY, Qt::AlignLeft);
    Series1->attachAxis(AxisX);
    Series1->attachAxis(AxisY);
    // The number of date labels follows the room the chart has (after the layout, not within).
    connect(Chart, &QChart::plotAreaChanged, this, [this] {
        QMetaObject::invokeMethod(this, &Tchartfailuredlg::fitDateLabels, Qt::QueuedConnection);
    });
    // Gives the empty chart valid axes before the first drawing: one day is widened to a week,
    // 31/03/2005 to 07/04/2005, and the count runs from 0 to 1.
    setAxes(firstRun.date(), firstRun.date(), 0);
    ChartView = new QChartView(Chart, this);
    ChartView->setObjectName(QStringLiteral("Chart1"));
    ChartView->setRenderHint(QPainter::Antialiasing);
    ChartView->setMinimumSize(640, 360);

    auto *main = new QVBoxLayout(this);
    main->addWidget(Heading);
    auto *controls = new QGridLayout;
    controls->addWidget(machineLabel, 0, 0);
    controls->addWidget(MachineList, 0, 1);
    controls->addWidget(CheckBox1, 0, 2);
    controls->addWidget(fromLabel, 1, 0);
    controls->addWidget(DateFrom, 1, 1);
    controls->addWidget(toLabel, 1, 2, Qt::AlignRight);
    controls->addWidget(DateTo, 1, 3);
    controls->setColumnStretch(4, 1);
    controls->addWidget(Button1, 0, 5);
    controls->addWidget(Button2, 1, 5);
    main->addLayout(controls);
    main->addWidget(ChartView, 1);

    setTabOrder(MachineList, CheckBox1);
    setTabOrder(CheckBox1, DateFrom);
    setTabOrder(DateFrom, DateTo);
    setTabOrder(DateTo, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, ChartView);
    resize(900, 620);
}

// Reads the machines anew at each opening. The reset of the list clears the box, so the choice is
// put back after open, not before.
bool Tchartfailuredlg::prepare()
{
    return Messages::guard(
        [this] {
            RecordSet *machines = DataModule1->ZQueryM;
            machines->close();
            machines->open();
            reselectMachine();
            MachineList->setFocus();
        },
        this);
}

void Tchartfailuredlg::reselectMachine()
{
    // A machine no longer in the list gives row -1 and an empty box. Its key is kept, so it is
    // chosen again if a later reading brings it back.
    MachineList->setCurrentIndex(m_machineId.isNull() ? -1 : m_machines->rowOfKey(m_machineId));
}

// A spontaneous hide comes from the window system, for instance on minimising. The dialog is still
// in use then, so its list stays open.
void Tchartfailuredlg::hideEvent(QHideEvent *event)
{
    // FormClose: the machine list is closed however the window closes; the dialogs that use it
    // open it again themselves.
    if (!event->spontaneous())
        DataModule1->ZQueryM->close();
    CmmsDialog::hideEvent(event);
}

void Tchartfailuredlg::CheckBox1Click()
{
    // The box keeps its choice while disabled; Button1Click ignores it as long as the tick is set.
    MachineList->setEnabled(!CheckBox1->isChecked());
}

bool Tchartfailuredlg::chooseMachine(const QString &code)
{
    const int row = MachineList->findText(code, Qt::MatchExactly);
    if (row < 0)
        return false;
    MachineList->setCurrentIndex(row);
    // setCurrentIndex does not emit activated, so the key is stored here by hand; otherwise the
    // next opening would restore the earlier machine.
    m_machineId = m_machines->keyAt(row);
    return true;
}

namespace {

// The axis draws its labels in local time. Each day stands at noon of a fixed offset from UTC
// (the zone's standard one), so every day is equally wide (no 23- or 25-hour days at the changes
// of daylight saving) and its label reads that day in the desk's zone, summer time or not.
qint64 axisOffsetMsecs()
{
    static const qint64 offset = qint64(QTimeZone::systemTimeZone().standardTimeOffset(QDateTime(QDate(2001, 1, 1), QTime(12, 0), Qt::UTC))) * 1000;
    return offset;
}

} // namespace

qreal Tchartfailuredlg::xOf(const QDate &day)
{
    return qreal(QDateTime(day, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch() - axisOffsetMsecs());
}

QDate Tchartfailuredlg::dayOf(qreal x)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(x) + axisOffsetMsecs(), Qt::UTC).date();
}

QDateTime Tchartfailuredlg::axisTime(const QDate &day)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(xOf(day)));
}

// Gathers the points in a local list and replaces the series at the end. With failures on 3 March
// (2) and 5 March (1), the period 1 to 10 March gives 0, 2, 1, 0 on days 1, 3, 5 and 10.
void Tchartfailuredlg::Button1Click()
{
    // The days of the pickers: the times they carry play no part.
    const QDate from = DateFrom->date(), to = DateTo->date();
    QList<Point> points{{from, 0}};
    QString code;
    const bool all = CheckBox1->isChecked();
    // With no machine chosen and no tick, the code stays empty and nothing is read: the line then
    // runs flat at zero between the two dates.
    if (!all && MachineList->currentIndex() >= 0)
        code = MachineList->currentText();

    if (all || !code.isEmpty()) {
        // Ten years of a large plant take a moment: the reading can be stopped, and then the
        // chart keeps its last drawing.
        LongWork work(this, QStringLiteral("Conteggio dei guasti…"));
        const bool read = Messages::guard(
            [&] {
                Connection &c = DataModule1->ZConnection();
                const auto days = all ? FailureTrend::countPerDay(c, from, to) : FailureTrend::countPerDay(c, from, to, code);
                for (const FailureTrend::Day &d : days)
                    points.append({d.day, d.count});
            },
            this);
        if (!read)
            return;   // the chart keeps its last drawing
        Chart->setTitle(all ? QStringLiteral("Grafico del numero di guasti al giorno per tutto lo stabilimento")
                            : QStringLiteral("Grafico del numero di guasti al giorno per la macchina :") + code);
    }
    points.append({to, 0});
    // In order of their days (an end before the start puts the closing zero first).
    std::stable_sort(points.begin(), points.end(), [](const Point &a, const Point &b) { return a.day < b.day; });

    QList<QPointF> xy;
    int highest = 0;
    for (const Point &p : std::as_const(points)) {
        xy.append(QPointF(xOf(p.day), p.count));
        highest = std::max(highest, p.count);
    }
    Series1->replace(xy);
    // The axis needs its lower end first, even when the pickers hold the dates the other way
    // round.
    setAxes(std::min(from, to), std::max(from, to), highest);
}

void Tchartfailuredlg::setAxes(const QDate &from, const QDate &to, int highest)
{
    // Labels at least a week apart: a period shorter than that is shown as a whole week.
    const qint64 days = from.daysTo(to);
    const QDate end = days < MinimumLabelDays ? from.addDays(MinimumLabelDays) : to;
    AxisX->setRange(axisTime(from), axisTime(end));
    AxisX->setLabelsAngle(0);
    fitDateLabels();

    const int top = std::max(1, highest + (highest >= 10 ? highest / 10 : 1));
    AxisY->setTickCount(top <= 10 ? top + 1 : 11);
    AxisY->setRange(0, top);
    if (top > 10)
        AxisY->applyNiceNumbers();
}

void Tchartfailuredlg::fitDateLabels()
{
    // As many labels as the period has weeks, and no more than stand side by side in full
    // across the chart as it is laid out now (each label gets an equal share of the axis).
    const qint64 days = dayOf(qreal(AxisX->min().toMSecsSinceEpoch())).daysTo(dayOf(qreal(AxisX->max().toMSecsSinceEpoch())));
    const QFontMetrics metrics(AxisX->labelsFont());
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("00/00/0000")) + 3 * metrics.averageCharWidth();
    const qreal width = Chart->plotArea().width();
    int fit = width > 0 ? int(width / labelWidth) : MaximumLabels;
    const int labels = int(std::clamp<qint64>(std::min<qint64>(days / MinimumLabelDays + 1, fit), 2, MaximumLabels));
    if (AxisX->tickCount() != labels)
        AxisX->setTickCount(labels);
}

QStringList Tchartfailuredlg::dateLabels() const
{
    // The axis' labels as drawn: the texts of the chart that read as days.
    QStringList labels;
    // Day and month are enough for a match, so a label whose year is cut off still counts, while
    // titles and plain counts do not.
    const QRegularExpression day(QStringLiteral("^\\d\\d/\\d\\d/"));
    QList<QGraphicsItem *> items = Chart->childItems();
    while (!items.isEmpty()) {
        QGraphicsItem *item = items.takeFirst();
        // Children join the end of the list, so the whole item tree is walked without recursion.
        items.append(item->childItems());
        if (auto *text = dynamic_cast<QGraphicsTextItem *>(item); text && text->isVisible()) {
            const QString plain = text->toPlainText();
            if (day.match(plain).hasMatch())
                labels.append(plain);
        }
    }
    return labels;
}

void Tchartfailuredlg::Button2Click()
{
    // The refit is handed over because the label count depends on the plot width, and the queued
    // refit would not run until control is back in the event loop.
    ChartPrinter::print(ChartView, this, [this] { fitDateLabels(); });
}

// Reads the drawn series back, including the zeros that Button1Click adds at both ends.
QList<Tchartfailuredlg::Point> Tchartfailuredlg::points() const
{
    QList<Point> list;
    for (const QPointF &p : Series1->points())
        list.append({dayOf(p.x()), int(p.y())});
    return list;
}

QString Tchartfailuredlg::chartTitle() const
{
    return Chart->title();
}
