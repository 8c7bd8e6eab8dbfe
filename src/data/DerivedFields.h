#pragma once

class TDataModule1;

// Calculated fields that the data module defines in files of their own, one per family. Each
// adds its fields to the record sets it names and sets their prepare and calc handlers (one
// aggregated read per open, a single row computed afresh otherwise: see RecordSet).
void defineIndicatorFields(TDataModule1 &dm);    // ZQuery_Machine, ZQuery_LEVEL1..3   (IndicatorFields.cpp)
void defineStatusFields(TDataModule1 &dm);       // ZQueryMMM                          (StatusFields.cpp)
void defineStatisticsFields(TDataModule1 &dm);   // ZQuerySPPstat                      (StatisticsFields.cpp)
