#pragma once

#include <QObject>
#include <functional>

class QAbstractItemView;
class QWidget;

// Invio in a list of a window's own making (a table of rows being typed, a checklist), and in a
// field standing in one of its cells, belongs to the list: it never reaches the window's default
// button, which would close the window (record, import) half filled in. In a cell Invio confirms
// what was typed: the window's check of that cell, when it gives one, refuses a bad value with its
// message and keeps the focus there; a good one moves the focus on to the next field, as Tab does.
// In the list itself Invio reports the row as activated, as a double click does. Fields put in
// the cells later are watched too. (RecordGrid does the same for the lists of record sets.)
class CellKeys : public QObject {
public:
    // The check of a cell's field: false when refused (after its message, with the focus left on
    // the field).
    using Check = std::function<bool(QWidget *field)>;

    static CellKeys *install(QAbstractItemView *view, Check check = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CellKeys(QAbstractItemView *view, Check check);
    void watch(QObject *object);
    void moveOn(QWidget *field);

    QAbstractItemView *m_view;
    Check m_check;
};
