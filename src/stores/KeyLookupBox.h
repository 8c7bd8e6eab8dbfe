#pragma once

#include <QComboBox>
#include <QPointer>
#include <QVariant>

class LookupListModel;
class RecordSet;

// A look-up box not bound to a row: it lists a record set's rows by one field and holds the key
// of the row chosen. A choice moves the list record set to that row (as a look-up box over a
// list does) and emits chosen(); the Delete key clears the choice. The key stays when the list
// is read again: a key the list no longer holds shows as an empty box until chosen again.
class KeyLookupBox : public QComboBox {
    Q_OBJECT
public:
    KeyLookupBox(RecordSet *list, const QString &keyField, const QString &listField, QWidget *parent = nullptr);

    RecordSet *list() const { return m_list; }
    QVariant key() const { return m_key; }
    bool hasKey() const { return !m_key.isNull() && m_key.isValid(); }
    // True when the key held is one of the list's rows as the list stands now.
    bool keyListed() const;
    // Holds `key` and shows its row; the list is not moved.
    void setKey(const QVariant &key);
    // Holds `key` and moves the list to its row (no chosen() signal).
    void setKeyAndMove(const QVariant &key);
    // Chooses the row showing `text`, as a user picking it; false when absent.
    bool choose(const QString &text);
    void clearKey();

signals:
    void chosen(const QVariant &key);
    void cleared();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onActivated(int row);
    void showKey();
    void moveList();

    QPointer<RecordSet> m_list;
    QString m_keyField;
    LookupListModel *m_model;
    QVariant m_key;
    bool m_showing = false;
};
