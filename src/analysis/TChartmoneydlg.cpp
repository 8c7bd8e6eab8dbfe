/*
 * Hands the base class four cost series, whose order here is the order of the bars; a false last
 * member keeps each on the left axis, titled Euro.
 */
#include "analysis/TChartmoneydlg.h"

TChartmoneydlg::TChartmoneydlg(QWidget *parent)
    : IndicatorChartDlg({{QStringLiteral("Costo Ricambi"), QStringLiteral("SPPCOST"), Qt::red, false},
                         {QStringLiteral("Costo Manodopera interna"), QStringLiteral("OPECOST"), Qt::green, false},
                         {QStringLiteral("Costo Manodopera esterna"), QStringLiteral("SUPCOST"), Qt::yellow, false},
                         {QStringLiteral("Costo Totale"), QStringLiteral("TOTALCOST"), Qt::blue, false}},
                        QStringLiteral("Euro"), Qt::AlignTop, parent)
{
}
