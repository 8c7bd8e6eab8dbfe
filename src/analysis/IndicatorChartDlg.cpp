#include "analysis/IndicatorChartDlg.h"

#include "analysis/ChartPrinter.h"
#include "analysis/ListPeriod.h"
#include "app/LongWork.h"
#include "app/Messages.h"
#include "data/DataModule.h"
#include "data/DbError.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLinearGradient>
#include <QPushButton>
#include <QSet>
#include <QValueAxis>
#include <algorithm>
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

// The value axis from 0 to the first round line at or above `top`: lines 1, 2 or 5 times a power
// of ten apart, at most MostIntervals of them, never less than 1 apart (so that no two labels read
// the same, all zeros or a few hours included). A pure function of `top`: the axis as it stood
// before (the lines an earlier chart left) plays no part, and an axis already so is not touched,
// so fitting it again changes nothing and lays nothing out again.
constexpr int MostIntervals = 8;
constexpr int FewestIntervals = 4;

void fitAxis(QValueAxis *axis, double top)
{
    if (!std::isfinite(top) || top < FewestIntervals)
        top = FewestIntervals;
    double step = 1;
    for (double unit = 1; step * MostIntervals < top; unit *= 10)
        for (double m : {1.0, 2.0, 5.0}) {
            step = m * unit;
            if (step * MostIntervals >= top)
                break;
        }
    const int intervals = std::max(1, int(std::ceil(top / step - 1e-9)));
    const double max = intervals * step;
    if (axis->min() != 0 || axis->max() != max)
        axis->setRange(0, max);
    if (axis->tickCount() != intervals + 1)
        axis->setTickCount(intervals + 1);
}

constexpr qreal MarkGap = 3;            // between a bar and its mark
constexpr qreal SmallestMarkPoints = 6; // marks never get smaller than this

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
    m_chart->setLocalizeNumbers(true);   // axis labels in the program's number format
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
        // The chart's own labels would write every value in C notation ("2.363e+04"): the
        // marks are drawn by placeMarks().
        s->setLabelsVisible(false);
        s->setBarWidth(0.85 * s->count() / most);
        m_chart->addSeries(s);
        s->attachAxis(m_categories);
        s->attachAxis(s == m_rightSeries ? m_right : m_left);
    }

    // The chart is being laid out when its plot area changes: the marks are placed right after
    // that, not in the middle of it; one placing waits at a time, however often the area moves.
    connect(m_chart, &QChart::plotAreaChanged, this, [this] {
        if (m_placeQueued)
            return;
        m_placeQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            m_placeQueued = false;
            placeMarks();
        }, Qt::QueuedConnection);
    });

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
    for (const auto &marks : std::as_const(m_marks))
        qDeleteAll(marks);
    m_marks.clear();
}

bool IndicatorChartDlg::fill(List list)
{
    clearSeries();
    RecordSet *set = listSet(list);
    QStringList names;
    QList<QList<double>> values;
    QList<QStringList> texts;
    for (int i = 0; i < m_defs.size(); ++i) {
        values.append(QList<double>());
        texts.append(QStringList());
    }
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
            for (int i = 0; i < m_defs.size(); ++i) {
                values[i].append(set->asDouble(m_defs.at(i).field));
                // As the list shows it; a value missing is drawn as the zero its bar stands for.
                const int f = set->fieldIndex(m_defs.at(i).field);
                QString text = set->displayText(m_defs.at(i).field);
                if (text.isEmpty() && f >= 0)
                    text = RecordSet::formatValue(set->field(f), 0.0);
                texts[i].append(text);
            }
        }
    }, this);

    m_names = names;
    m_wrapAt = -1;
    m_categories->append(categoryTexts(0, 1));
    double highest = 0;
    for (int i = 0; i < m_defs.size(); ++i) {
        QList<double> v = values.at(i);
        v.resize(names.size());
        m_sets.at(i)->append(v);
        QList<QGraphicsSimpleTextItem *> marks;
        for (int j = 0; j < v.size(); ++j) {
            auto *mark = new QGraphicsSimpleTextItem(texts.at(i).value(j), m_chart);
            mark->setZValue(10);
            mark->setBrush(Qt::black);
            marks.append(mark);
        }
        m_marks.append(marks);
        if (!m_defs.at(i).rightAxis)
            for (double x : std::as_const(v))
                if (std::isfinite(x))
                    highest = qMax(highest, x);
    }
    m_highest = highest;
    fitAxis(m_left, highest);
    m_fittedFor = QSizeF();   // the new values want the axis fitted again
    m_title = titleFor(list, parentCode);
    m_period = set ? ListPeriod::of(set)->text() : QString();
    // The period in a smaller, plain type on a line of its own under the title.
    m_chart->setTitle(QStringLiteral("<span style=\"white-space:pre\">") + m_title.toHtmlEscaped()
                      + QStringLiteral("<br><span style=\"font-size:small; font-weight:normal\">") + m_period.toHtmlEscaped()
                      + QStringLiteral("</span></span>"));
    placeMarks();
    return ok;
}

QStringList IndicatorChartDlg::categoryTexts(qreal wrapAt, int lines) const
{
    // The chart reads a label as rich text: a name is escaped, so that "<" or "&" in it show as
    // typed. Category texts must differ from each other (a repeated name gets invisible marks).
    const QFontMetricsF metrics(m_categories->labelsFont());
    QStringList texts;
    QSet<QString> seen;
    for (const QString &name : m_names) {
        // Word by word, each line as long as `width` lets it; what the lines allowed cannot hold
        // stays on the last one.
        const QStringList words = name.split(QLatin1Char(' '));
        const auto wrap = [&](qreal width) {
            QStringList broken;
            for (const QString &word : words) {
                if (!broken.isEmpty()
                    && (broken.size() == lines
                        || metrics.horizontalAdvance(broken.last() + QLatin1Char(' ') + word) <= width))
                    broken.last() += QLatin1Char(' ') + word;
                else
                    broken << word;
            }
            return broken;
        };
        QStringList broken{name};
        if (wrapAt > 0 && metrics.horizontalAdvance(name) > wrapAt) {
            // As few lines as the room needs, as even as they can be.
            const int needed = int(wrap(wrapAt).size());
            qreal least = 0, most = wrapAt;
            for (const QString &word : words)
                least = qMax(least, metrics.horizontalAdvance(word));
            for (int i = 0; i < 16 && most - least > 1; ++i) {
                const qreal middle = (least + most) / 2;
                (wrap(middle).size() <= needed ? most : least) = middle;
            }
            broken = wrap(most);
        }
        for (QString &line : broken)
            line = line.toHtmlEscaped();
        QString text = broken.join(QStringLiteral("<br>"));
        while (seen.contains(text))
            text += QChar(0x200B);
        seen.insert(text);
        texts.append(text);
    }
    return texts;
}

void IndicatorChartDlg::fitNames()
{
    // The chart gives the names under the bars at most 40 % of the height below its title and
    // legend and cuts a longer one: such a name goes on more lines, as many as the bars leave room
    // for side by side.
    const QRectF plot = m_chart->plotArea();
    const int categories = m_categories->count();
    if (categories == 0 || plot.height() <= 0)
        return;
    qreal left = 0, top = 0, right = 0, bottom = 0;
    if (m_chart->layout())
        m_chart->layout()->getContentsMargins(&left, &top, &right, &bottom);
    const qreal below = m_chart->size().height() - m_chart->margins().bottom() - bottom;
    const qreal room = 0.4 * (below - plot.top()) - 12;   // less the labels' own padding
    const QFontMetricsF metrics(m_categories->labelsFont());
    const int lines = qMax(1, int((plot.width() / categories - 4) / metrics.height()));
    qreal widest = 0;
    for (const QString &name : std::as_const(m_names))
        widest = qMax(widest, metrics.horizontalAdvance(name));
    const qreal wrapAt = lines > 1 && room > 0 && widest > room ? room : 0;
    if (wrapAt == m_wrapAt)
        return;
    m_wrapAt = wrapAt;
    m_categories->setCategories(categoryTexts(wrapAt, lines));
    if (QGraphicsLayout *layout = m_chart->layout())
        layout->activate();
}

void IndicatorChartDlg::placeMarks()
{
    if (m_placing)
        return;
    m_placing = true;
    QRectF plot = m_chart->plotArea();
    const int categories = m_categories->count();
    QList<QAbstractBarSeries *> barSeries;
    for (QAbstractSeries *s : m_chart->series())
        if (auto *b = qobject_cast<QAbstractBarSeries *>(s))
            barSeries.append(b);

    // Where each bar stands, as the chart lays bar series out: the bar series share every
    // category equally, and each one's bars stand side by side in its share.
    struct Bar {
        QGraphicsSimpleTextItem *mark;
        QAbstractBarSeries *series;
        qreal x;        // in categories
        double value;
    };
    QList<Bar> bars;
    qreal pitch = 1;    // the narrowest distance between two bars' middles, in categories
    for (int i = 0; i < m_marks.size(); ++i) {
        QAbstractBarSeries *series = m_defs.at(i).rightAxis ? m_rightSeries : m_leftSeries;
        const int seriesIndex = barSeries.indexOf(series);
        const int seriesCount = barSeries.size();
        const qreal share = 1.0 / qMax(1, seriesCount);
        const qreal shift = seriesCount > 1 ? share * seriesIndex + share / 2 - 0.5 : 0;
        const qreal groupWidth = series->barWidth() * share;
        const int setCount = series->count();
        const int setIndex = series->barSets().indexOf(m_sets.at(i));
        pitch = qMin(pitch, groupWidth / setCount);
        for (int j = 0; j < m_marks.at(i).size(); ++j)
            bars.append({m_marks.at(i).at(j), series, shift + j - groupWidth / 2 + (setIndex + 0.5) / setCount * groupWidth,
                         m_sets.at(i)->at(j)});
    }
    if (bars.isEmpty() || plot.width() <= 0 || plot.height() <= 0 || categories == 0) {
        m_placing = false;
        return;
    }
    const qreal pitchPixels = pitch * plot.width() / categories;

    // Across the bars when every mark fits between its neighbours; turned upwards otherwise,
    // in a smaller type while even that is too tight.
    QFont font = m_left->labelsFont();
    qreal widest = 0;
    bool across = true;
    for (;;) {
        const QFontMetricsF metrics(font);
        widest = 0;
        for (const Bar &b : std::as_const(bars))
            widest = qMax(widest, metrics.horizontalAdvance(b.mark->text()));
        across = widest + 4 <= pitchPixels;
        if (across || metrics.height() + 1 <= pitchPixels || font.pointSizeF() <= SmallestMarkPoints)
            break;
        font.setPointSizeF(qMax(SmallestMarkPoints, font.pointSizeF() - 0.5));
    }
    const QFontMetricsF metrics(font);
    // How far a mark reaches above its bar.
    const qreal reach = MarkGap + (across ? metrics.height() : widest) + 2;

    // Room above the highest bar of the left axis for its mark. The axis is fitted once for the
    // chart's size and its values: the new labels lay the chart out again, and that only places
    // the marks once more, so placing and fitting can never drive each other round.
    if (m_chart->size() != m_fittedFor) {
        m_fittedFor = m_chart->size();
        fitNames();
        plot = m_chart->plotArea();
        fitAxis(m_left, plot.height() > reach * 1.5 ? m_highest * plot.height() / (plot.height() - reach) : m_highest * 1.15);
        plot = m_chart->plotArea();
    }

    for (const Bar &b : std::as_const(bars)) {
        QGraphicsSimpleTextItem *mark = b.mark;
        mark->setFont(font);
        const qreal width = metrics.horizontalAdvance(mark->text());
        const QPointF base = m_chart->mapToPosition(QPointF(b.x, std::isfinite(b.value) ? qMax(0.0, b.value) : 0.0), b.series);
        const qreal middle = base.x();
        // Above the bar; inside its top where the axis leaves no room above (the fixed
        // percentage axis).
        qreal bottom = base.y() - MarkGap;
        if (bottom - (reach - MarkGap) < plot.top())
            bottom = qMin(plot.bottom() - MarkGap, plot.top() + reach - MarkGap);
        if (across) {
            mark->setRotation(0);
            const qreal left = qBound(plot.left(), middle - width / 2, plot.right() - width);
            mark->setPos(left, bottom - metrics.height());
        } else {
            mark->setRotation(-90);
            mark->setPos(middle - metrics.height() / 2, bottom);
        }
        mark->setVisible(true);
    }
    m_placing = false;
}

QStringList IndicatorChartDlg::marks(int series) const
{
    QStringList texts;
    for (const QGraphicsSimpleTextItem *mark : m_marks.value(series))
        texts.append(mark->text());
    return texts;
}

QList<QRectF> IndicatorChartDlg::markRects() const
{
    QList<QRectF> rects;
    for (const auto &marks : m_marks)
        for (const QGraphicsSimpleTextItem *mark : marks)
            rects.append(mark->mapRectToParent(mark->boundingRect()));
    return rects;
}

QStringList IndicatorChartDlg::labels() const
{
    return m_names;
}

QStringList IndicatorChartDlg::categoryLabels() const
{
    return m_categories->categories();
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
    bool cancelled = false;
    {
        // A long list (every machine of a large plant, with the lists below it following at
        // each step) takes a while: it can be stopped, and then no chart is shown.
        LongWork work(this, QStringLiteral("Preparazione del grafico…"));
        fill(list);
        cancelled = work.cancelled();
    }
    if (cancelled) {
        // The walk stopped half way: the list stands on its last row again, the lists below it
        // following that row.
        Messages::guard([this, list] {
            RecordSet *set = listSet(list);
            if (set->isActive() && set->recordCount() > 1) {
                set->first();
                set->last();
            }
        }, this);
        return;
    }
    Button2->setFocus();
    exec();
}

void IndicatorChartDlg::Button2Click()
{
    ChartPrinter::print(m_view, this, [this] { placeMarks(); });
}
