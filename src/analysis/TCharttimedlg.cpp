/*
 * Gives the base class three series; the true flag moves availability to the right axis, so
 * percentages do not share the hours' scale.
 */
#include "analysis/TCharttimedlg.h"

TCharttimedlg::TCharttimedlg(QWidget *parent)
    : IndicatorChartDlg({{QStringLiteral("MTBF (Ore)"), QStringLiteral("MTBF"), Qt::red, false},
                         {QStringLiteral("MTTR (Ore)"), QStringLiteral("MTTR"), Qt::blue, false},
                         {QStringLiteral("Disponibilità (%)"), QStringLiteral("AVAIBILITY"), QColor(255, 255, 128), true}},
                        QStringLiteral("Ore"), Qt::AlignBottom, parent)
{
}
