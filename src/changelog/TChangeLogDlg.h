#pragma once

#include "app/CmmsDialog.h"

#include <QPair>
#include <QStringList>
#include <QVector>

class DatePicker;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class RecordGrid;
class RecordSet;

// "Registro modifiche" (administrators): every change of a period, newest first, one row per field
// a change touched (one for a creation): day and time, user, kind of record, record, operation,
// field, value before and after. Filtered by user (a user of the program, one typed, or the
// changes made without login by other programs), by kind of record, by record (a code, a full
// code or a number of the kind chosen, the rows that belong to it included) and by a text the
// values before or after hold (typed as the windows show it: "12,5", "03/02/2026"). The list is
// read as the user scrolls; its menu exports it as CSV and "Stampa…" (Ctrl+P) prints it. It only
// reads: the main window neither commits nor rolls back after it, and no window changes the log.
class TChangeLogDlg : public CmmsDialog {
    Q_OBJECT
public:
    explicit TChangeLogDlg(QWidget *parent = nullptr);

    bool prepare() override;
    bool commitsAfterwards() const override { return false; }

    RecordSet *log() const { return m_log; }
    // Reads the list again with the filters as they are now (done by itself a moment after a
    // filter changes).
    bool applyFilters();

    DatePicker *FromDate;
    DatePicker *ToDate;
    QComboBox *UserBox;      // "(tutti)", the users, "Senza login (altri programmi)"; a name may be typed
    QComboBox *KindBox;      // "Tutti" and the kinds of record
    QLineEdit *RecordEdit;   // a code, a full code or a number of the kind chosen
    QLineEdit *TextEdit;
    QPushButton *RefreshBtn; // "Aggiorna" (F5)
    QLabel *Notice;          // why a filter finds nothing, or what the log does not record
    RecordGrid *Grid;
    QLabel *Counter;
    QPushButton *PrintBtn;   // "Stampa…"
    QPushButton *CloseBtn;   // "Chiudi"

    static QString withoutLoginText();   // "Senza login (altri programmi)"

private:
    struct Target {
        QString table, key;
    };
    // The records the "Record:" text names among the tables of the kind chosen: by code, full
    // code or user name, live or deleted, or by number.
    QVector<Target> findRecords(const QStringList &tables, const QString &typed);
    int countUpTo(const QString &sql, const QVector<QPair<QString, QVariant>> &params);
    QString subtitle() const;
    void showCount();
    void later();

    RecordSet *m_log;
    QTimer *m_timer;
    bool m_filling = false;
};
