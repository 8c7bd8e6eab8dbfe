/*
 * Holds a key apart from the row on display. A pick by the user and choose() both go through
 * onActivated(), which stores the key, moves the record set and then emits chosen(). The setters
 * store the key and redraw through showKey(), which also runs after a model reset and never
 * changes the key.
 */
#include "KeyLookupBox.h"

#include "app/BoundFields.h"
#include "app/Messages.h"
#include "data/RecordSet.h"

#include <QKeyEvent>
#include <QListView>

KeyLookupBox::KeyLookupBox(RecordSet *list, const QString &keyField, const QString &listField, QWidget *parent)
    : QComboBox(parent), m_list(list), m_keyField(keyField), m_model(new LookupListModel(this))
{
    m_model->setSource(list, keyField, listField);
    setModel(m_model);
    new LookupBoxKeys(this, m_model);
    if (auto *view = qobject_cast<QListView *>(this->view()))
        view->setUniformItemSizes(true);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    setCurrentIndex(-1);
    connect(this, &QComboBox::activated, this, &KeyLookupBox::onActivated);
    // The list read again: show the held key in it again (or nothing).
    connect(m_model, &QAbstractItemModel::modelReset, this, &KeyLookupBox::showKey);
}

void KeyLookupBox::setKey(const QVariant &key)
{
    m_key = key;
    showKey();
}

void KeyLookupBox::setKeyAndMove(const QVariant &key)
{
    setKey(key);
    moveList();
}

bool KeyLookupBox::choose(const QString &text)
{
    const int row = findText(text, Qt::MatchExactly);
    if (row < 0)
        return false;
    setCurrentIndex(row);
    // setCurrentIndex() does not emit activated(), so the handler is called by hand to do what a
    // real pick does.
    onActivated(row);
    return true;
}

void KeyLookupBox::clearKey()
{
    m_key = QVariant();
    showKey();
}

void KeyLookupBox::onActivated(int row)
{
    if (m_showing)
        return;
    m_key = m_model->keyAt(row);
    moveList();
    emit chosen(m_key);
}

void KeyLookupBox::moveList()
{
    // The QPointer turns null when the record set is destroyed. While a row is being edited the
    // list stays put, yet onActivated() still emits chosen().
    if (!m_list || !m_list->isActive() || !hasKey() || m_list->isEditing())
        return;
    Messages::guard([this] { m_list->locate(m_keyField, m_key); }, window());
}

void KeyLookupBox::showKey()
{
    m_showing = true;
    setCurrentIndex(hasKey() ? m_model->rowOfKey(m_key) : -1);
    m_showing = false;
}

void KeyLookupBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        clearKey();
        emit cleared();
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}
