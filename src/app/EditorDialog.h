#pragma once

#include "CmmsDialog.h"
#include "EditorPage.h"
#include "Navigator.h"

#include <QList>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <initializer_list>

class DbError;

class QFormLayout;
class QLabel;
class QPushButton;
class RecordCounter;
class RecordGrid;
class RecordSet;

// The record editor: its page (EditorPage: a grid over the dialog's record set, its navigator,
// bound entry fields, a record counter, the insert and edit rules), and the buttons OK and
// Cancel, with the rules every editor shares. A dialog with tabs holds a page a tab (addPage()).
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
// guarded record set (every page's, unless told otherwise) is inserting or editing. Cancel and
// the window's close box always reject.
class EditorDialog : public CmmsDialog {
    Q_OBJECT
public:
    explicit EditorDialog(QWidget *parent = nullptr);
    ~EditorDialog() override;

    // ---- the dialog's shape
    // The record set of the grid, the navigator, the counter, the OK guard and the checks.
    void setRecordSet(RecordSet *set);
    RecordSet *recordSet() const { return m_page->recordSet(); }
    // The record sets that prepare() closes and opens again, in order.
    void setReopenSets(const QList<RecordSet *> &sets);
    QList<RecordSet *> reopenSets() const;
    // The record sets of the OK guard; an empty list turns the guard off.
    void setGuardedSets(const QList<RecordSet *> &sets);
    // The rules of the dialog's own page (EditorPage): the insert rule, re-read before editing,
    // the insert defaults.
    void setInsertFocus(QWidget *field) { m_page->setInsertFocus(field); }
    void setEditFocus(QWidget *field) { m_page->setEditFocus(field); }
    void setReReadBeforeEdit(bool reRead) { m_page->setReReadBeforeEdit(reRead); }
    void setInsertDefault(const QString &field, const QVariant &value) { m_page->setInsertDefault(field, value); }
    void setInsertDefault(const QString &field, const std::function<QVariant()> &value)
    {
        m_page->setInsertDefault(field, value);
    }
    void setHeading(const QString &text);
    void setCounterShown(bool shown) { m_page->setCounterShown(shown); }
    // The tab order: each widget after the one before it.
    void setTabChain(std::initializer_list<QWidget *> widgets);
    // A row posted through `navigator` (the dialog's own or another list's) stands where its
    // list's order puts it: the list is read again right after the post, on the posted row, so
    // that the row and the record counter are as after a refresh.
    void keepInOrder(Navigator *navigator);

    // The dialog's own page, the first of its pages; its record set is recordSet().
    EditorPage *page() const { return m_page; }
    // Another page (a tab's) of a record set of its own, its elements widgets of the dialog.
    EditorPage *addPage(RecordSet *set, EditorPage::Elements elements = EditorPage::List);
    QList<EditorPage *> pages() const { return m_pages; }

    RecordGrid *grid() const { return m_page->grid(); }
    Navigator *navigator() const { return m_page->navigator(); }
    RecordCounter *counter() const { return m_page->counter(); }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }   // "Cancella" unless renamed
    QLabel *heading() const { return m_heading; }

    // The entry fields' form of the standard layout: a label and a field per row.
    QFormLayout *form() const { return m_page->form(); }
    template <class W>
    W *addField(const QString &label, W *field)
    {
        return m_page->addField(label, field);
    }

    bool prepare() override;

    // Told when the row the user stands on was deleted by another desk meanwhile.
    static QString rowGoneMessage() { return EditorPage::rowGoneMessage(); }

    // Writes the typed text of every bound field (of `set`, or of every editing record set) into
    // its row. A bad value: a warning, the focus on its field, false.
    bool commitEdits(RecordSet *set = nullptr);

public slots:
    // The OK button: the OK guard, then accept().
    virtual void OKBtnClick();

protected:
    // Runs before every action of the main navigator; false refuses it silently. The default
    // runs the page's rules (the insert rule before Insert, re-read before editing before Edit)
    // and postChecks() before Post.
    virtual bool beforeAction(Navigator::Button button);
    // The dialog's checks before Post, in order; false when one failed (check failure shown).
    virtual bool postChecks() { return true; }

    // ---- the rules, for the main navigator and for any other one of the dialog
    void insertRule(QWidget *firstField);
    // Re-read before editing (EditorPage::reReadOnCurrentRow), then the focus on `focusField`;
    // false, with the warning, when the row is gone.
    bool reReadBeforeEdit(RecordSet *set, QWidget *focusField);
    // The same re-read without the focus, for any action on the current row (opening another
    // dialog on it): false, with the warning, when the row is gone.
    bool reReadOnCurrentRow(RecordSet *set) { return EditorPage::reReadOnCurrentRow(set, this); }
    // The same for a long list: the current row alone is read again by its key (the rest of the
    // list is not read again); a row without a key yet is re-read as above.
    bool reReadCurrentRowOnly(RecordSet *set) { return EditorPage::reReadCurrentRowOnly(set, this); }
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
    // The same for a refusal that came as a database error (its details kept for the box).
    bool checkFailure(QWidget *field, const DbError &refusal);
    // The text of an entry field as the checks see it.
    static QString entryText(QWidget *field);

    void showEvent(QShowEvent *event) override;

private:
    void ensureLayout();

    QList<QPointer<RecordSet>> m_reopen;
    bool m_reopenSet = false;
    QList<QPointer<RecordSet>> m_guarded;
    bool m_guardSet = false;

    QLabel *m_heading;
    EditorPage *m_page;
    QList<EditorPage *> m_pages;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};
