#pragma once

#include "app/CmmsDialog.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QVariant>

class LookupListModel;
class QCheckBox;
class QChart;
class QChartView;
class QComboBox;
class DatePicker;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QValueAxis;

// "Andamento Guasti": how many work orders were opened on each day of a period, for one machine
// (its own work orders and those of every part below it) or for the whole plant, drawn as a red
// line over a date axis, and printed on one landscape page laid out for the paper. The date
// labels are as many as stand in full side by side (at most one a week).
//
// The line starts at 0 on the first day, has one point per day with work orders (days without
// any get no point) and ends at 0 on the last day. The machine list, the tick, the period and
// the last drawing stay as they are between openings.
class Tchartfailuredlg : public CmmsDialog {
    Q_OBJECT
public:
    explicit Tchartfailuredlg(QWidget *parent = nullptr);

    bool prepare() override;
    bool commitsAfterwards() const override { return false; }

    void Button1Click();     // "Crea"
    void Button2Click();     // "Stampa"
    void CheckBox1Click();   // "Tutte le macchine"

    // The points of the line, in order (x: the day, y: the count).
    struct Point {
        QDate day;
        int count;
    };
    QList<Point> points() const;
    QString chartTitle() const;
    // The date labels of the bottom axis as drawn (in no particular order).
    QStringList dateLabels() const;
    // Chooses a machine by its code, as a user picking it; false when the list does not hold it.
    bool chooseMachine(const QString &code);

    QLabel *Heading;
    QComboBox *MachineList;
    QCheckBox *CheckBox1;
    DatePicker *DateFrom, *DateTo;
    QPushButton *Button1, *Button2;
    QChartView *ChartView;
    QChart *Chart;
    QLineSeries *Series1;
    QDateTimeAxis *AxisX;
    QValueAxis *AxisY;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void reselectMachine();
    void setAxes(const QDate &from, const QDate &to, int highest);
    void fitDateLabels();
    static qreal xOf(const QDate &day);
    static QDate dayOf(qreal x);
    static QDateTime axisTime(const QDate &day);

    LookupListModel *m_machines;
    QVariant m_machineId;   // the chosen machine's key, kept while the list is closed
};
