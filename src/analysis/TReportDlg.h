#pragma once

#include "app/CmmsDialog.h"

class Navigator;
class DatePicker;
class QLineEdit;
class QPushButton;
class RecordGrid;
class RecordSet;
class TChartmoneydlg;
class TCharttimedlg;

// "Statistiche Macchine": the indicators of the machines and of their functional parts in four
// linked lists (machines, then levels 1, 2 and 3 below the current row of the list above), the
// indicator period, and the time and cost charts of any of the four lists.
//
// "Calcola" sets the indicator period and re-reads nothing: a list shows the new period when its
// rows are read again (its Refresh, another machine, the dialog opened again). Moving in the
// machine list re-queries the three level lists and decides which chart buttons can be used;
// moving in a level list re-queries the levels below it and leaves the buttons alone.
class TReportDlg : public CmmsDialog {
    Q_OBJECT
public:
    TReportDlg(TCharttimedlg *timeChart, TChartmoneydlg *moneyChart, QWidget *parent = nullptr);

    bool prepare() override;
    bool commitsAfterwards() const override { return false; }

    void Button1Click();   // "Calcola"
    void DS_machineDataChange();
    void DS_level1DataChange();
    void DS_level2DataChange();

    // The working hours typed, when they are a whole number.
    static bool parseHours(const QString &text, int *hours);

    DatePicker *DateTimePicker1, *DateTimePicker2;
    QLineEdit *Edit1;        // "Ore di Lavoro"
    QPushButton *Button1;    // "Calcola"
    RecordGrid *DBGrid1, *DBGrid2, *DBGrid3, *DBGrid4;
    Navigator *DBNavigator1, *DBNavigator2, *DBNavigator3, *DBNavigator4;
    // Chart buttons: machines (2 time, 3 money), level 1 (4, 5), level 2 (6, 7), level 3 (9, 8).
    QPushButton *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8, *Button9;

    QList<QPushButton *> chartButtons() const;

private:
    void buildGrid(RecordGrid *grid, int level);
    static void requery(RecordSet *set, const QVariant &parent);
    void setButtons(std::initializer_list<QPushButton *> buttons, bool enabled);
    template <typename F>
    void follow(F &&action);

    TCharttimedlg *m_time;
    TChartmoneydlg *m_money;
    bool m_following = false;
};
