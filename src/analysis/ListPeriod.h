#pragma once

#include <QDate>
#include <QObject>

class RecordSet;

// The indicator period a list of the machine report was last read with. "Calcola" alone reads
// nothing again, so the dates chosen in the report may be newer than the figures a list shows:
// what a print or a chart of the list says is the period of its figures.
class ListPeriod : public QObject {
    Q_OBJECT
public:
    // The follower of the list, made at the first call (it lives as long as the list).
    static ListPeriod *of(RecordSet *list);

    // "Periodo: dal 01/03/2005 al 31/03/2005", or that no period has been chosen yet.
    QString text() const;

private:
    explicit ListPeriod(RecordSet *list);

    QDate m_start, m_end;
};
