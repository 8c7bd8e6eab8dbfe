#pragma once

#include <QLabel>
#include <QList>
#include <QMetaObject>
#include <QPointer>

class RecordSet;

// The record counter: "Record n° " + current row number + " di " + row count ("…" while the rows
// are being counted). It shows its
// design text until its first refresh, and refreshes when it is shown and whenever the record
// set's current row, a value of the current row or its rows change.
class RecordCounter : public QLabel {
    Q_OBJECT
public:
    explicit RecordCounter(QWidget *parent = nullptr);
    explicit RecordCounter(RecordSet *set, QWidget *parent = nullptr);

    void setRecordSet(RecordSet *set);
    RecordSet *recordSet() const { return m_set; }
    // The text shown before the first refresh ("Records:" unless set).
    void setDesignText(const QString &text);

    void refresh();
    static QString textFor(int recNo, int count);
    // While the rows of a long list are being counted.
    static QString countingText(int recNo);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<RecordSet> m_set;
    QList<QMetaObject::Connection> m_connections;
    bool m_refreshed = false;
};
