#pragma once

#include "CmmsDialog.h"
#include "Navigator.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <initializer_list>

class QFormLayout;
class QLabel;
class QPushButton;
class RecordCounter;
class RecordGrid;
class RecordSet;

// The record editor: a grid over the dialog's record set, its navigator, bound entry fields, a
// record counter, and the buttons OK and Cancel, with the rules every editor shares.
//
// A dialog sets its record set, declares the grid's columns and adds its fields, then overrides
// postChecks() (and beforeAction() for anything more):
//
//   setRecordSet(DataModule1->ZQuery_SKILL);
//   grid()->addColumn("code", "Codice");
//   Name = addField("Nome:", new DBEdit(recordSet(), "name"));
//   setInsertFocus(Name);            // insert rule
//   setEditFocus(Name);              // re-read before editing, then this field
//   bool postChecks() override { return codeChecks(Code) && uniquenessCheck(Code, "SKILL", "code", "ID_SK")
//                                       && requiredCheck(Name, "Inserire un nome!"); }
//
// Show rule: prepare() (run by Execute) closes and opens every record set of reopenSets(), the
// dialog's own record set unless told otherwise. OK guard: OK closes with Accepted unless a
// guarded record set is inserting or editing. Cancel and the window's close box always reject.
class EditorDialog : public CmmsDialog {
    Q_OBJECT
public:
    explicit EditorDialog(QWidget *parent = nullptr);
    ~EditorDialog() override;

    // ---- the dialog's shape
    // The record set of the grid, the navigator, the counter, the OK guard and the checks.
    void setRecordSet(RecordSet *set);
    RecordSet *recordSet() const { return m_set; }
    // The record sets that prepare() closes and opens again, in order.
    void setReopenSets(const QList<RecordSet *> &sets);
    QList<RecordSet *> reopenSets() const;
    // The record sets of the OK guard; an empty list turns the guard off.
    void setGuardedSets(const QList<RecordSet *> &sets);
    // Insert rule: the field that gets the focus before Insert (none: no insert rule).
    void setInsertFocus(QWidget *field) { m_insertFocus = field; }
    // Re-read before editing (on unless turned off), then the focus to this field.
    void setEditFocus(QWidget *field) { m_editFocus = field; }
    void setReReadBeforeEdit(bool reRead) { m_reRead = reRead; }
    // A value a new row starts with, set right after Insert.
    void setInsertDefault(const QString &field, const QVariant &value);
    void setHeading(const QString &text);
    void setCounterShown(bool shown);
    // The tab order: each widget after the one before it.
    void setTabChain(std::initializer_list<QWidget *> widgets);

    RecordGrid *grid() const { return m_grid; }
    Navigator *navigator() const { return m_navigator; }
    RecordCounter *counter() const { return m_counter; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }   // "Cancella" unless renamed
    QLabel *heading() const { return m_heading; }

    // The entry fields' form of the standard layout: a label and a field per row.
    QFormLayout *form() const { return m_form; }
    template <class W>
    W *addField(const QString &label, W *field)
    {
        addFormRow(label, field);
        return field;
    }

    bool prepare() override;

    // Told when the row the user stands on was deleted by another desk meanwhile.
    static QString rowGoneMessage();

    // Writes the typed text of every bound field (of `set`, or of every editing record set) into
    // its row. A bad value: a warning, the focus on its field, false.
    bool commitEdits(RecordSet *set = nullptr);

public slots:
    // The OK button: the OK guard, then accept().
    virtual void OKBtnClick();

protected:
    // Runs before every action of the main navigator; false refuses it silently. The default
    // runs the insert rule before Insert, re-read before editing before Edit, and postChecks()
    // before Post.
    virtual bool beforeAction(Navigator::Button button);
    // The dialog's checks before Post, in order; false when one failed (check failure shown).
    virtual bool postChecks() { return true; }
    // Runs after an action of the main navigator went through; the default sets the insert
    // defaults after Insert.
    virtual void afterAction(Navigator::Button button);

    // ---- the rules, for the main navigator and for any other one of the dialog
    void insertRule(QWidget *firstField);
    // Remembers the current row, closes and opens the record set, returns to the row (a row
    // inserted in this visit too: it knows its key), then puts the focus on `focusField`. A row
    // that is gone (deleted by another desk) is told in a warning and false is returned: the
    // record set stays read again, and no other row is edited in its place.
    bool reReadBeforeEdit(RecordSet *set, QWidget *focusField);
    // The same re-read without the focus, for any action on the current row (opening another
    // dialog on it): false, with the warning, when the row is gone.
    bool reReadOnCurrentRow(RecordSet *set);
    // The same for a long list: the current row alone is read again by its key (the rest of the
    // list is not read again); a row without a key yet is re-read as above.
    bool reReadCurrentRowOnly(RecordSet *set);
    // Runs `readAgain`, which reads the current row again and says whether it is still there; a
    // row that is gone is told in a warning. False when the reading failed or the row is gone.
    bool stillThere(const std::function<bool()> &readAgain);
    // Fails when the field's text is empty (length zero: blanks are not empty).
    bool requiredCheck(QWidget *field, const QString &message);
    // "Inserire un codice valido!" for an empty code, "Inserire un codice valido [/]!" for one
    // that contains "/".
    bool codeChecks(QWidget *codeField);
    // Fails when a row of `table` has the field's text in `column` (a bound parameter, compared
    // by the database as its unique constraints compare). While editing, the edited row (by
    // `keyColumn` of `set`, the dialog's record set when null) is left out; when that row's key is
    // still empty, the key one above the table's highest is left out (-1 for an empty table).
    bool uniquenessCheck(QWidget *field, const QString &table, const QString &column, const QString &keyColumn,
                         const QString &message = QStringLiteral("Il codice inserito è gia in uso!"),
                         RecordSet *set = nullptr);
    // Check failure: the warning, the focus on the field; returns false.
    bool checkFailure(QWidget *field, const QString &message);
    // The text of an entry field as the checks see it.
    static QString entryText(QWidget *field);

    void showEvent(QShowEvent *event) override;

private:
    void addFormRow(const QString &label, QWidget *field);
    void ensureLayout();

    QPointer<RecordSet> m_set;
    QList<QPointer<RecordSet>> m_reopen;
    bool m_reopenSet = false;
    QList<QPointer<RecordSet>> m_guarded;
    bool m_guardSet = false;
    QPointer<QWidget> m_insertFocus, m_editFocus;
    bool m_reRead = true;
    QList<QPair<QString, QVariant>> m_defaults;

    QLabel *m_heading;
    RecordGrid *m_grid;
    Navigator *m_navigator;
    RecordCounter *m_counter;
    QFormLayout *m_form;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    bool m_counterShown = true;
};
