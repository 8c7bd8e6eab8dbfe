#include "analysis/IndicatorChartDlg.h"

#include "analysis/ChartPrinter.h"
#include "app/Messages.h"
#include "data/DataModule.h"
#include "data/DbError.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLinearGradient>
#include <QPushButton>
#include <QSet>
#include <QValueAxis>
#include <QVBoxLayout>
#include <cmath>

namespace {

QBrush gradient(const QColor &colour)
{
    // Across each bar, from a lighter edge to the full colour.
    QLinearGradient g(0, 0, 1, 0);
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    g.setColorAt(0, colour.lighter(150));
    g.setColorAt(0.5, colour);
    g.setColorAt(1, colour.darker(130));
    return QBrush(g);
}

// A value axis from 0 with room above the highest bar for its value.
void fitAxis(QValueAxis *axis, double highest)
{
    axis->setRange(0, highest > 0 ? highest * 1.15 : 1.0);
    axis->applyNiceNumbers();
    axis->setMin(0);
}

} // namespace

IndicatorChartDlg::IndicatorChartDlg(const QList<SeriesDef> &series, const QString &valueTitle,
                                     Qt::Alignment legend, QWidget *parent)
    : CmmsDialog(parent), m_defs(series)
{
    setWindowTitle(QStringLiteral("Grafici"));
    setSizeGripEnabled(true);
    resize(1000, 680);

    m_chart = new QChart;
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->legend()->setAlignment(legend);
    m_chart->legend()->setVisible(true);
    QFont titleFont = m_chart->titleFont();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    m_chart->setTitleFont(titleFont);

    m_categories = new QBarCategoryAxis;
    m_categories->setLabelsAngle(-90);
    m_chart->addAxis(m_categories, Qt::AlignBottom);

    m_left = new QValueAxis;
    m_left->setTitleText(valueTitle);
    m_left->setLabelsAngle(-90);
    m_left->setLabelFormat(QStringLiteral("%.0f"));
    m_chart->addAxis(m_left, Qt::AlignLeft);

    bool anyRight = false;
    for (const SeriesDef &d : m_defs)
        anyRight = anyRight || d.rightAxis;
    if (anyRight) {
        m_right = new QValueAxis;
        m_right->setTitleText(QStringLiteral("%"));
        m_right->setRange(0, 110);
        m_right->setTickCount(12);
        m_right->setLabelFormat(QStringLiteral("%.0f"));
        m_chart->addAxis(m_right, Qt::AlignRight);
    }

    // Series on the left axis and series on the right axis are two bar series over the same
    // categories. The chart puts the bar series of a category side by side, each in an equal
    // share of it; each series' bar width is scaled to its number of bars, so every bar of a
    // row is as wide as the others.
    m_leftSeries = new QBarSeries;
    if (anyRight)
        m_rightSeries = new QBarSeries;
    for (const SeriesDef &d : m_defs) {
        auto *set = new QBarSet(d.title);
        set->setColor(d.colour);
        set->setBrush(gradient(d.colour));
        set->setBorderColor(d.colour.darker(160));
        set->setLabelColor(Qt::black);
        m_sets.append(set);
        (d.rightAxis ? m_rightSeries : m_leftSeries)->append(set);
    }
    int most = 1;
    for (QBarSeries *s : {m_leftSeries, m_rightSeries})
        if (s)
            most = qMax(most, s->count());
    for (QBarSeries *s : {m_leftSeries, m_rightSeries}) {
        if (!s)
            continue;
        s->setLabelsVisible(true);
        s->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
        s->setLabelsPrecision(4);
        s->setBarWidth(0.85 * s->count() / most);
        m_chart->addSeries(s);
        s->attachAxis(m_categories);
        s->attachAxis(s == m_rightSeries ? m_right : m_left);
    }

    m_view = new QChartView(m_chart);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFocusPolicy(Qt::NoFocus);

    Button2 = new QPushButton(QStringLiteral("Stampa"));
    Button2->setAutoDefault(false);
    connect(Button2, &QPushButton::clicked, this, &IndicatorChartDlg::Button2Click);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);
    Button2->setFocus();
}

RecordSet *IndicatorChartDlg::listSet(List list) const
{
    switch (list) {
    case Machines: return DataModule1->ZQuery_Machine;
    case Level1: return DataModule1->ZQuery_LEVEL1;
    case Level2: return DataModule1->ZQuery_LEVEL2;
    case Level3: return DataModule1->ZQuery_LEVEL3;
    }
    return nullptr;
}

QString IndicatorChartDlg::titleFor(List list, const QString &parentCode)
{
    switch (list) {
    case Machines: return QStringLiteral("Macchine");
    case Level1: return QStringLiteral("Primo Livello funzionale della macchina  :") + parentCode;
    case Level2: return QStringLiteral("Secondo Livello funzionale del :") + parentCode;
    case Level3: return QStringLiteral("Terzo Livello funzionale del :") + parentCode;
    }
    return QString();
}

void IndicatorChartDlg::clearSeries()
{
    for (QBarSet *set : std::as_const(m_sets))
        set->remove(0, set->count());
    m_categories->clear();
}

bool IndicatorChartDlg::fill(List list)
{
    clearSeries();
    RecordSet *set = listSet(list);
    QStringList names;
    QList<QList<double>> values;
    for (int i = 0; i < m_defs.size(); ++i)
        values.append(QList<double>());
    QString parentCode;
    const bool ok = Messages::guard([&] {
        // The code of the row the list hangs from, as it stands before the walk moves anything.
        if (list != Machines) {
            RecordSet *parent = listSet(List(list - 1));
            if (parent->isActive() && parent->currentRow() >= 0)
                parentCode = parent->asString(QStringLiteral("code"));
        }
        if (!set->isActive())
            return;
        for (set->first(); !set->eof(); set->next()) {
            names.append(set->asString(QStringLiteral("name")));
            for (int i = 0; i < m_defs.size(); ++i)
                values[i].append(set->asDouble(m_defs.at(i).field));
        }
    }, this);

    // Category names must differ from each other: a repeated name gets invisible marks.
    QStringList categories;
    QSet<QString> seen;
    for (QString name : std::as_const(names)) {
        while (seen.contains(name))
            name += QChar(0x200B);
        seen.insert(name);
        categories.append(name);
    }
    m_categories->append(categories);
    double highest = 0;
    for (int i = 0; i < m_defs.size(); ++i) {
        QList<double> v = values.at(i);
        v.resize(names.size());
        m_sets.at(i)->append(v);
        if (!m_defs.at(i).rightAxis)
            for (double x : std::as_const(v))
                if (std::isfinite(x))
                    highest = qMax(highest, x);
    }
    fitAxis(m_left, highest);
    m_chart->setTitle(titleFor(list, parentCode));
    return ok;
}

QStringList IndicatorChartDlg::labels() const
{
    QStringList names;
    for (QString c : m_categories->categories()) {
        c.remove(QChar(0x200B));
        names.append(c);
    }
    return names;
}

QList<double> IndicatorChartDlg::values(int series) const
{
    QList<double> v;
    const QBarSet *set = m_sets.value(series);
    for (int i = 0; set && i < set->count(); ++i)
        v.append(set->at(i));
    return v;
}

QBarSet *IndicatorChartDlg::barSet(int series) const
{
    return m_sets.value(series);
}

void IndicatorChartDlg::showAndWait(List list)
{
    fill(list);
    Button2->setFocus();
    exec();
}

void IndicatorChartDlg::Button2Click()
{
    ChartPrinter::print(m_view, this);
}
