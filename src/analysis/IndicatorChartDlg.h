#pragma once

#include "app/CmmsDialog.h"

#include <QColor>
#include <QList>
#include <QString>

class QBarSeries;
class QBarSet;
class QBarCategoryAxis;
class QChart;
class QChartView;
class QPushButton;
class QValueAxis;
class RecordSet;

// "Grafici": bar charts of the indicators of one list of the machine report, one group of bars
// per row of the list (in the list's order), one bar per series, each with its value above it,
// the rows' names on the bottom axis. Filling walks the list from its first row to its last, so
// the list is left on its last row (and the lists linked below it have followed).
//
// "Stampa" prints the chart on one landscape page through the system's print dialog.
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
    QChartView *chartView() const { return m_view; }
    QStringList labels() const;
    QList<double> values(int series) const;
    QBarSet *barSet(int series) const;
    QValueAxis *valueAxis() const { return m_left; }
    QValueAxis *rightAxis() const { return m_right; }   // nullptr when no series uses it
    QBarCategoryAxis *categoryAxis() const { return m_categories; }

    static QString titleFor(List list, const QString &parentCode);

    QPushButton *Button2;   // "Stampa"
    void Button2Click();

protected:
    void showAndWait(List list);

private:
    RecordSet *listSet(List list) const;
    void clearSeries();

    QList<SeriesDef> m_defs;
    QChart *m_chart;
    QChartView *m_view;
    QBarSeries *m_leftSeries = nullptr, *m_rightSeries = nullptr;
    QList<QBarSet *> m_sets;    // one per series definition, in order
    QValueAxis *m_left = nullptr, *m_right = nullptr;
    QBarCategoryAxis *m_categories = nullptr;
};
