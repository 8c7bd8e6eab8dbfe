#pragma once

#include "StoreStatistics.h"

#include <QDate>
#include <QHash>

class TDataModule1;

// Calculated fields that the data module defines in files of their own, one per family. Each
// adds its fields to the record sets it names and sets their prepare and calc handlers (one
// aggregated read per open, a single row computed afresh otherwise: see RecordSet).
void defineIndicatorFields(TDataModule1 &dm);    // ZQuery_Machine, ZQuery_LEVEL1..3   (IndicatorFields.cpp)
void defineStatusFields(TDataModule1 &dm);       // ZQueryMMM                          (StatusFields.cpp)
void defineStatisticsFields(TDataModule1 &dm);   // ZQuerySPPstat                      (StatisticsFields.cpp)

// The statistics of the parts of ZQuerySPPstat computed ahead of its next read (the long part of
// "Calcola", done where it can be stopped without changing the list): that read takes them, when
// they cover its period and every part it lists, instead of reading them again; later reads
// compute afresh.
void primeStatisticsFields(const QHash<int, StoreStatistics::Figures> &figures, const QDate &first,
                           const QDate &last);
