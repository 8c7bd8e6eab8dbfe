#pragma once

#include "app/CmmsDialog.h"

#include <functional>

class QLabel;
class QPushButton;
class RecordGrid;
class RecordSet;
class TDeletedRecordsDlg;

// "Storia del record": when a record was created and by whom, every later change (day and time,
// user, field, value before and after) and, for a deleted record, who deleted it and what it
// held; for a work order, a spare part, a plan or an execution the same for the rows that belong
// to it (closure, bookings, variables and suppliers, tasks and parts). Opened from every list's
// context menu and by Ctrl+H on the list's current row; "Record eliminati…" shows the records of
// the same kind deleted since and the history of the one chosen. It only reads: the main window
// neither commits nor rolls back after it; changes this desk has not confirmed yet are shown as
// such.
class TChangeHistoryDlg : public CmmsDialog {
    Q_OBJECT
public:
    explicit TChangeHistoryDlg(QWidget *parent = nullptr);

    // The record the next opening shows: its table and its key as the log holds it.
    void setRecord(const QString &table, const QString &rowKey);
    // Shows another record in the open window (a row of the list, a deleted record chosen).
    bool showRecord(const QString &table, const QString &rowKey);
    QString table() const { return m_table; }
    QString rowKey() const { return m_key; }

    bool prepare() override;
    bool commitsAfterwards() const override { return false; }

    RecordSet *history() const { return m_history; }
    // How "Record eliminati…" runs its dialog (tests answer without a modal loop); it returns the
    // chosen record's key, empty when none was chosen.
    using DeletedRunner = std::function<QString(TDeletedRecordsDlg &, const QString &table)>;
    void setDeletedRunner(DeletedRunner runner) { m_deletedRunner = std::move(runner); }
    void setDeletedDialog(TDeletedRecordsDlg *dialog) { m_deleted = dialog; }

    QLabel *Title;      // the kind and the record
    QLabel *Summary;    // created, changed, deleted: when and by whom
    RecordGrid *Grid;
    QPushButton *DeletedBtn;   // "Record eliminati…"
    QPushButton *CloseBtn;     // "Chiudi"

public slots:
    void DeletedBtnClick();

private:
    void showSummary();

    RecordSet *m_history;
    QString m_table, m_key;
    TDeletedRecordsDlg *m_deleted = nullptr;
    DeletedRunner m_deletedRunner;
};
