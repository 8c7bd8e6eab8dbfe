#pragma once

#include <QString>
#include <functional>

class QWidget;
class RecordGrid;

// "Esporta Excel…" of every list: an Excel workbook (.xlsx, written by libxlsxwriter) with every
// row of the list and its visible columns, as the list shows them:
// - above the list, its title (a printable list's own, else its window's) and, for a printable
//   list, the period or subtitle it prints with;
// - one row of column titles, bold, frozen so it stays in sight, with a filter on each column;
// - numbers as numbers (money with two decimals and the euro sign), days as dates (dd/mm/yyyy),
//   times as times (hh:mm), texts as texts: a text beginning with "=" is never a formula;
// - each column as wide as its title and its longest value (up to a limit).
// The file is complete or not written at all: an older file of the same name stays as it was
// when the export fails.
namespace XlsxExport {

// Writes every row of the grid's list into `path`. False (and a warning) when it cannot.
bool write(RecordGrid &grid, const QString &path);

// Adds "Esporta Excel…" beside "Esporta CSV…" in the menu of every list (once at start-up).
void addToEveryList();
// Replaces the file dialog of "Esporta Excel…" (tests): the chosen path, empty to cancel.
void setSaveFileChooser(std::function<QString(QWidget *)> chooser);

} // namespace XlsxExport
