#pragma once

#include "app/CmmsDialog.h"

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>

class QBarSeries;
class QBarSet;
class QGraphicsSimpleTextItem;
class QBarCategoryAxis;
class QChart;
class QChartView;
class QPushButton;
class QValueAxis;
class RecordSet;

// "Grafici": bar charts of the indicators of one list of the machine report, one group of bars
// per row of the list (in the list's order), one bar per series, each with its value above it,
// the rows' names on the bottom axis, the period of the figures under the title. Filling walks
// the list from its first row to its last, so the list is left on its last row (and the lists
// linked below it have followed).
//
// Each bar's value mark is the text the report's list shows for it (money with its decimals and
// the euro sign, times with their significant digits, zeros too). The marks stand above their
// bars, across them where they fit side by side and turned upwards where they do not, in a
// smaller type when even that is too tight; the value axis leaves room above the highest bar for
// its mark. They are placed again whenever the chart is laid out (a resize, the printed page).
// A name too long for the room the chart gives the names goes on more lines instead of being cut;
// names are shown as typed ("<" and "&" too).
//
// "Stampa" prints the chart on one landscape page through the system's print dialog, laid out
// afresh for the page.
class IndicatorChartDlg : public CmmsDialog {
    Q_OBJECT
public:
    enum List { Machines, Level1, Level2, Level3 };

    struct SeriesDef {
        QString title;      // legend
        QString field;      // the indicator shown
        QColor colour;
        bool rightAxis = false;
    };

    IndicatorChartDlg(const QList<SeriesDef> &series, const QString &valueTitle, Qt::Alignment legend,
                      QWidget *parent = nullptr);

    bool commitsAfterwards() const override { return false; }

    // Fills the chart from a list of the report, without showing the dialog; false when a
    // database error stopped the walk (it has been shown).
    bool fill(List list);

    // The chart as filled: a title, per series its values and (first series) the row names.
    QChart *chart() const { return m_chart; }
    QString chartTitle() const { return m_title; }    // the title alone
    QString periodText() const { return m_period; }   // the line under it
    QChartView *chartView() const { return m_view; }
    QStringList labels() const;           // the rows' names
    QStringList categoryLabels() const;   // as the bottom axis is given them (escaped, perhaps on lines)
    QList<double> values(int series) const;
    QBarSet *barSet(int series) const;
    QValueAxis *valueAxis() const { return m_left; }
    QValueAxis *rightAxis() const { return m_right; }   // nullptr when no series uses it
    QBarCategoryAxis *categoryAxis() const { return m_categories; }
    // The value marks of a series, one per bar, as drawn; and every mark's place in the chart.
    QStringList marks(int series) const;
    QList<QRectF> markRects() const;

    static QString titleFor(List list, const QString &parentCode);

    QPushButton *Button2;   // "Stampa"
    void Button2Click();

protected:
    void showAndWait(List list);

private:
    RecordSet *listSet(List list) const;
    void clearSeries();
    void placeMarks();
    void fitNames();
    QStringList categoryTexts(qreal wrapAt, int lines) const;

    QList<SeriesDef> m_defs;
    QChart *m_chart;
    QChartView *m_view;
    QBarSeries *m_leftSeries = nullptr, *m_rightSeries = nullptr;
    QList<QBarSet *> m_sets;    // one per series definition, in order
    QValueAxis *m_left = nullptr, *m_right = nullptr;
    QBarCategoryAxis *m_categories = nullptr;
    QList<QList<QGraphicsSimpleTextItem *>> m_marks;   // per series, per bar
    double m_highest = 0;                              // the highest value on the left axis
    bool m_placing = false;
    bool m_placeQueued = false;   // a placing waits for the layout to end
    QSizeF m_fittedFor;           // the chart's size the value axis was last fitted for
    QStringList m_names;          // the rows' names, in order
    qreal m_wrapAt = -1;          // names wider than this are broken into lines (0: none)
    QString m_title, m_period;
};
