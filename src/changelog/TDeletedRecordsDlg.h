#pragma once

#include "app/CmmsDialog.h"

class QLabel;
class QPushButton;
class RecordGrid;
class RecordSet;

// "Record eliminati": the records of one kind that were deleted, newest first, with who deleted
// them and what they were; "Storia del record" (also Invio or a double click) chooses one, whose
// history the history window then shows. It only reads.
class TDeletedRecordsDlg : public CmmsDialog {
    Q_OBJECT
public:
    explicit TDeletedRecordsDlg(QWidget *parent = nullptr);

    // Lists the deletions of `table` (the next opening, or now when open).
    bool showTable(const QString &table);
    // Runs the window on the deletions of `table`; the key of the record chosen, or an empty text.
    QString choose(const QString &table);
    // The key of the current row (an empty text when the list is empty).
    QString currentKey() const;

    bool prepare() override;
    bool commitsAfterwards() const override { return false; }

    RecordSet *deletions() const { return m_deletions; }

    QLabel *Title;
    RecordGrid *Grid;
    QPushButton *ChooseBtn;   // "Storia del record"
    QPushButton *CloseBtn;    // "Chiudi"

public slots:
    void ChooseBtnClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RecordSet *m_deletions;
    QString m_table;
    QString m_chosen;
};
