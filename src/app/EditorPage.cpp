/*
 * Ties a grid, a navigator, a counter and a form of entry fields to one record set. The widgets
 * belong to the owner, not to the page, and are placed later by widget() or layOut(). The
 * navigator asks beforeAction() before it acts, where a handler and then the focus and re-read
 * rules can refuse; afterAction() then fills the defaults into a new row. The re-read functions
 * load the data again and confirm by key that the user still stands on the same row.
 */
#include "EditorPage.h"

#include "Messages.h"
#include "RecordCounter.h"
#include "RecordGrid.h"
#include "data/DbError.h"
#include "data/RecordSet.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

EditorPage::EditorPage(RecordSet *set, QWidget *owner, Elements elements)
    : QObject(owner), m_owner(owner), m_form(new QFormLayout), m_counterShown(elements.testFlag(Counter))
{
    if (elements.testFlag(List))
        m_grid = new RecordGrid(owner);
    m_navigator = new Navigator(owner);
    if (elements.testFlag(Counter))
        m_counter = new RecordCounter(owner);
    m_form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_navigator->setBeforeAction([this](Navigator::Button button) { return beforeAction(button); });
    connect(m_navigator, &Navigator::actionDone, this, [this](Navigator::Button button) {
        // Writing the defaults can raise a DbError, and Qt does not support exceptions leaving a
        // slot, so it is caught and shown here.
        try {
            afterAction(button);
        } catch (const DbError &e) {
            Messages::error(e, m_owner);
        }
    });
    setRecordSet(set);
}

EditorPage::~EditorPage()
{
    // A page never shown never laid its form out: the form, and the labels it made for its
    // rows (which belong to no widget until then), go with it.
    if (m_form && !m_form->parent()) {
        // Fields got the owner as parent in addFormRow() and are deleted with it; only widgets
        // without a parent are deleted here.
        for (int i = 0; i < m_form->count(); ++i)
            if (QWidget *w = m_form->itemAt(i)->widget(); w && !w->parent())
                delete w;
        delete m_form.data();
    }
}

// The page, grid, navigator and counter change together; otherwise the rules would re-read one
// record set while the navigator worked on another.
void EditorPage::setRecordSet(RecordSet *set)
{
    m_set = set;
    if (m_grid)
        m_grid->setRecordSet(set);
    m_navigator->setRecordSet(set);
    if (m_counter)
        m_counter->setRecordSet(set);
}

// The choice is also stored because layOut() applies it again once the counter is placed.
void EditorPage::setCounterShown(bool shown)
{
    m_counterShown = shown;
    if (m_counter)
        m_counter->setVisible(shown);
}

void EditorPage::setInsertDefault(const QString &field, const QVariant &value)
{
    // A constant is wrapped as a function returning its copy, so afterAction() handles both kinds
    // of default alike.
    setInsertDefault(field, std::function<QVariant()>([value] { return value; }));
}

void EditorPage::setInsertDefault(const QString &field, const std::function<QVariant()> &value)
{
    // One entry per field: a second default for the same field replaces the first and keeps its
    // place in the order.
    for (auto &d : m_defaults) {
        if (d.first == field) {
            d.second = value;
            return;
        }
    }
    m_defaults.append({field, value});
}

void EditorPage::addFormRow(const QString &label, QWidget *field)
{
    // A form not yet laid out gives its fields no parent, so the owner is made responsible for
    // them at once.
    if (!field->parent())
        field->setParent(m_owner);
    if (!label.isEmpty() && field->accessibleName().isEmpty())
        field->setAccessibleName(label);
    if (label.isEmpty())
        m_form->addRow(field);
    else
        m_form->addRow(label, field);
}

// The handler comes first: when it refuses, no focus has moved and no row has been read again.
bool EditorPage::beforeAction(Navigator::Button button)
{
    if (m_handler && !m_handler(button))
        return false;
    return rules(button);
}

bool EditorPage::rules(Navigator::Button button)
{
    switch (button) {
    case Navigator::Insert:
        if (m_insertFocus)
            m_insertFocus->setFocus();
        return true;
    case Navigator::Edit:
        // Re-read before the focus moves: if the row is gone, the edit is refused and the focus
        // stays put.
        if (m_reRead && !reReadOnCurrentRow(m_set, m_owner))
            return false;
        if (m_editFocus)
            m_editFocus->setFocus();
        return true;
    default:
        return true;
    }
}

void EditorPage::afterAction(Navigator::Button button)
{
    // The defaults need the new row, so they wait until the insert is done and the record set is
    // really editing. Their functions are called now, once per insert, so a computed default is
    // fresh for each row.
    if (button != Navigator::Insert || !m_set || !m_set->isEditing())
        return;
    for (const auto &d : std::as_const(m_defaults))
        m_set->setValue(d.first, d.second());
}

QWidget *EditorPage::focusTarget() const
{
    if (m_grid)
        return m_grid;
    return m_navigator->tabStop();
}

// Made at the first call without a parent; the caller has to place it in a window. A page is laid
// out either here or through layOut(), once, since its form can belong to one layout only.
QWidget *EditorPage::widget()
{
    if (!m_widget) {
        m_widget = new QWidget;
        layOut(new QVBoxLayout(m_widget));
    }
    return m_widget;
}

void EditorPage::layOut(QBoxLayout *box)
{
    auto addHint = [this, box] {
        if (m_hint.isEmpty())
            return;
        auto *hint = new QLabel(m_hint, box->parentWidget());
        QFont italic = hint->font();
        italic.setItalic(true);
        hint->setFont(italic);
        box->addWidget(hint);
    };
    // The list takes the height, the hint right above the fields; without a list the form takes
    // the height, under the hint.
    if (m_grid)
        box->addWidget(m_grid, 1);
    else
        addHint();
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_navigator);
    bar->addStretch(1);
    if (m_counter)
        bar->addWidget(m_counter);
    box->addLayout(bar);
    if (m_grid)
        addHint();
    // The form gets stretch 0 under a grid, which already takes the spare height, and 1 when there
    // is none.
    box->addLayout(m_form, m_grid ? 0 : 1);
    if (m_counter)
        m_counter->setVisible(m_counterShown);
}

QString EditorPage::rowGoneMessage()
{
    return QStringLiteral("Il record non esiste più: è stato eliminato da un'altra postazione.\n"
                          "L'elenco è stato letto di nuovo.");
}

bool EditorPage::reReadOnCurrentRow(RecordSet *set, QWidget *parent)
{
    if (!set)
        return false;
    const RecordSet::Bookmark mark = set->bookmark();
    // The key counts as known only if there is at least one key value and none is null: (7, null)
    // is not known.
    bool known = !mark.keys.isEmpty();
    for (const QVariant &k : mark.keys)
        known = known && !k.isNull();
    return stillThere([set, &mark, known] {
        // The bookmark was taken above because closing the record set loses the current row.
        set->close();
        set->open();
        set->gotoBookmark(mark);
        if (!known)
            return true;   // a row without a key yet: found again by its position
        // The row may be gone (another desk deleted it): never act on another row in its place.
        const RecordSet::Bookmark now = set->bookmark();
        bool found = now.keys.size() == mark.keys.size();
        // Key values are compared one by one as text. If row 41 was deleted and the list now
        // stands on 42, the texts differ and the action is refused.
        for (int i = 0; found && i < mark.keys.size(); ++i)
            found = RecordSet::keyText(now.keys.at(i)) == RecordSet::keyText(mark.keys.at(i));
        return found;
    }, parent);
}

bool EditorPage::reReadCurrentRowOnly(RecordSet *set, QWidget *parent)
{
    // The short way needs a single key field with a value; a record set without a table, with
    // several keys or with a null key is read again in full.
    if (!set || !set->table() || set->table()->keys.size() != 1)
        return reReadOnCurrentRow(set, parent);
    const QString keyField = set->table()->keys.first();
    const QVariant key = set->value(keyField);
    if (key.isNull())
        return reReadOnCurrentRow(set, parent);
    return stillThere([set, &keyField, &key] {
        set->refreshRows(keyField, {key});
        // The key was copied before the refresh, so a list left without a current row, or standing
        // on another one, is noticed.
        return set->currentRow() >= 0 && RecordSet::keyText(set->value(keyField)) == RecordSet::keyText(key);
    }, parent);
}

bool EditorPage::stillThere(const std::function<bool()> &readAgain, QWidget *parent)
{
    bool found = true;
    // False has two causes: a failed read ends here without the row-gone message, since nothing is
    // known about the row; only a successful read that misses the row shows it.
    if (!Messages::guard([&] { found = readAgain(); }, parent))
        return false;
    if (!found) {
        Messages::warning(rowGoneMessage(), parent);
        return false;
    }
    return true;
}
