#pragma once

#include "Navigator.h"

#include <QFlags>
#include <QFormLayout>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QVariant>
#include <functional>

class QBoxLayout;
class QWidget;
class RecordCounter;
class RecordGrid;
class RecordSet;

// One editor of a record set: the list of its rows, its navigator, a record counter where it has
// one, the form of its entry fields, and the rules that run before its navigator's actions. A
// record editor (EditorDialog) is one page; a dialog with tabs holds one page a tab, and each
// tab's navigator runs its own page's rules:
//
//   EditorPage *labour = addPage(dm->ZQueryOPE_C);            // in an EditorDialog
//   labour->grid()->addColumn("hours", "Ore ord.");
//   DBEdit4 = labour->addField("Ore ordinarie:", new CheckedEdit(dm->ZQueryOPE_C, "hours"));
//   labour->setInsertFocus(DBLC_OPE);                          // insert rule
//   labour->setEditFocus(DBEdit4);                             // re-read before editing, then this field
//   labour->setBeforeAction([this](Navigator::Button b) { return DBNavigator2BeforeAction(b); });
//   tabs->addTab(labour->widget(), "Manodopera interna utilizzata");
//
// Before each action of the navigator, the page's handler runs first (the dialog's own rule for
// the page, named after its navigator: its post checks, its question before Delete); false
// refuses the action silently.
// Then the page's rules: before Insert the focus goes to the insert field; before Edit the record
// set is read again on the current row and the focus goes to the edit field. After Insert the new
// row gets the page's defaults.
//
// Its elements are widgets of the page's owner (the dialog), made when the page is. widget() lays
// them out on a widget of their own in the usual order (the list, the bar with the navigator and
// the counter, the hint, the form); a dialog without tabs puts them in its own layout (layOut()),
// or takes them one by one where it places them otherwise.
class EditorPage : public QObject {
    Q_OBJECT
public:
    enum Element { List = 0x1, Counter = 0x2 };
    Q_DECLARE_FLAGS(Elements, Element)

    EditorPage(RecordSet *set, QWidget *owner, Elements elements = List);
    ~EditorPage() override;

    void setRecordSet(RecordSet *set);
    RecordSet *recordSet() const { return m_set; }

    RecordGrid *grid() const { return m_grid; }          // nullptr on a page without a list
    Navigator *navigator() const { return m_navigator; }
    RecordCounter *counter() const { return m_counter; }   // nullptr on a page without a counter
    QFormLayout *form() const { return m_form; }
    void setCounterShown(bool shown);
    // An italic line of help above the fields (on a page without a list, at its top).
    void setHint(const QString &text) { m_hint = text; }

    // A label and a field per row of the form; the field becomes a widget of the owner.
    template <class W>
    W *addField(const QString &label, W *field)
    {
        addFormRow(label, field);
        return field;
    }

    // ---- the rules
    // Insert rule: the field that gets the focus before Insert (none: no insert rule).
    void setInsertFocus(QWidget *field) { m_insertFocus = field; }
    // Re-read before editing (on unless turned off), then the focus to this field.
    void setEditFocus(QWidget *field) { m_editFocus = field; }
    void setReReadBeforeEdit(bool reRead) { m_reRead = reRead; }
    // A value a new row starts with, set right after Insert; or the value a function gives at
    // that moment (today, for a day: a window left open past midnight starts the next day).
    void setInsertDefault(const QString &field, const QVariant &value);
    void setInsertDefault(const QString &field, const std::function<QVariant()> &value);
    // The page's handler (the dialog's, named after the navigator: DBNavigator2BeforeAction), run
    // before each action ahead of the rules; false refuses the action without any further message.
    void setBeforeAction(Navigator::BeforeAction handler) { m_handler = std::move(handler); }

    // What the navigator runs before an action: the handler, then the rules.
    bool beforeAction(Navigator::Button button);
    // The rules alone: the insert rule before Insert, re-read before editing before Edit.
    bool rules(Navigator::Button button);

    // The widget that takes the focus when the page is shown: its list, without one its navigator.
    QWidget *focusTarget() const;

    // A widget of its own (no parent yet: a tab takes it) with its elements in the usual order.
    QWidget *widget();
    // The same order, into a layout of the owner's.
    void layOut(QBoxLayout *box);

    // Remembers the current row, closes and opens the record set, returns to the row (a row
    // inserted in this visit too: it knows its key). A row that is gone (deleted by another
    // desk) is told in a warning (to `parent`'s window) and false is returned: the record set
    // stays read again, and no other row is edited in its place.
    static bool reReadOnCurrentRow(RecordSet *set, QWidget *parent);
    // The same for a long list: the current row alone is read again by its key (the rest of the
    // list is not read again); a row without a key yet is re-read as above.
    static bool reReadCurrentRowOnly(RecordSet *set, QWidget *parent);
    // Runs `readAgain`, which reads the current row again and says whether it is still there; a
    // row that is gone is told in a warning. False when the reading failed or the row is gone.
    static bool stillThere(const std::function<bool()> &readAgain, QWidget *parent);
    // Told when the row the user stands on was deleted by another desk meanwhile.
    static QString rowGoneMessage();

private:
    void addFormRow(const QString &label, QWidget *field);
    void afterAction(Navigator::Button button);

    QWidget *m_owner;
    QPointer<RecordSet> m_set;
    RecordGrid *m_grid = nullptr;
    Navigator *m_navigator;
    RecordCounter *m_counter = nullptr;
    QPointer<QFormLayout> m_form;   // gone with the layout that took it
    QString m_hint;
    bool m_counterShown;
    QWidget *m_widget = nullptr;

    QPointer<QWidget> m_insertFocus, m_editFocus;
    bool m_reRead = true;
    QList<QPair<QString, std::function<QVariant()>>> m_defaults;
    Navigator::BeforeAction m_handler;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(EditorPage::Elements)
