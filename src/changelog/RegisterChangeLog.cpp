#include "app/AreaRegistration.h"

#include "ChangeLogRows.h"
#include "TChangeHistoryDlg.h"
#include "TChangeLogDlg.h"
#include "TDeletedRecordsDlg.h"

#include "app/DialogRegistry.h"
#include "app/RecordGrid.h"
#include "app/TMAINdlg.h"
#include "data/ChangeLogSchema.h"
#include "data/DataModule.h"
#include "data/RecordSet.h"

#include <QKeySequence>
#include <QPointer>
#include <optional>

namespace {

struct LogRecord {
    QString table, key;
};

// The record of a list's current row as the change log knows it: a row of a logged table (the
// due list's rows are their plans), or the record a row of the change log's own lists is about.
std::optional<LogRecord> recordOf(const RecordSet *set)
{
    if (!set || !set->isActive() || set->isEmpty() || set->currentRow() < 0 || !set->table())
        return std::nullopt;
    if (set->table()->name == ChangeLogRows::layout().name) {
        const QString table = set->asString(QStringLiteral("TABLE_NAME")), key = set->asString(QStringLiteral("ROW_KEY"));
        if (table.isEmpty() || key.isEmpty())
            return std::nullopt;
        return LogRecord{table, key};
    }
    QString table = set->table()->name;
    if (table == QLatin1String("PM_DUE"))
        table = QStringLiteral("PM_PLAN");
    const TableDef *t = ChangeLogSchema::loggedTable(table);
    if (!t)
        return std::nullopt;
    QStringList values;
    for (const QString &column : ChangeLogSchema::rowKeyColumns(*t)) {
        if (!set->hasField(column) || set->isNull(column))
            return std::nullopt;   // a list without the key, or a new row not posted yet
        values << RecordSet::keyText(set->value(column));
    }
    return LogRecord{table, ChangeLogSchema::rowKey(values)};
}

} // namespace

void registerChangeLogDialogs(TMAINdlg &mainWindow)
{
    auto *history = mainWindow.dialogs().add(QStringLiteral("TChangeHistoryDlg"), new TChangeHistoryDlg(&mainWindow));
    auto *deleted = mainWindow.dialogs().add(QStringLiteral("TDeletedRecordsDlg"), new TDeletedRecordsDlg(&mainWindow));
    history->setDeletedDialog(deleted);
    mainWindow.dialogs().add(QStringLiteral("TChangeLogDlg"), new TChangeLogDlg(&mainWindow));
    mainWindow.addAreaEntry(QStringLiteral("Strumenti"), QStringLiteral("Registro modifiche…"), QStringLiteral("TChangeLogDlg"),
                            true);

    // "Storia del record…" in every list, and Ctrl+H there.
    RecordGrid::ListAction action;
    action.objectName = QStringLiteral("RecordHistory");
    action.text = QStringLiteral("Storia del record…");
    action.key = QKeySequence(Qt::CTRL | Qt::Key_H);
    action.place = RecordGrid::ListAction::Record;
    action.available = [](RecordGrid &grid) {
        return DataModule1 && DataModule1->ownTableProblem(QStringLiteral("CHANGE_LOG")).isEmpty()
               && recordOf(grid.recordSet()).has_value();
    };
    action.run = [history = QPointer<TChangeHistoryDlg>(history)](RecordGrid &grid) {
        const std::optional<LogRecord> record = recordOf(grid.recordSet());
        if (!record || !history)
            return;
        // In the list of deleted records, the record chosen goes back to the history that opened it.
        if (auto *deletedList = qobject_cast<TDeletedRecordsDlg *>(grid.window())) {
            deletedList->ChooseBtnClick();
            return;
        }
        // Within the history itself (a row of a booking): that row's history, in the same window.
        if (history->isVisible()) {
            history->showRecord(record->table, record->key);
            return;
        }
        QPointer<RecordGrid> list(&grid);
        history->setRecord(record->table, record->key);
        history->Execute();
        if (list)
            list->setFocus();
    };
    RecordGrid::addListAction(action);
}
