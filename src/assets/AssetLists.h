#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>

class Connection;
class RecordSet;
class QWidget;

// The four lists of the asset hierarchy - machines, then the functional parts of levels 1, 2
// and 3 - kept linked: each level list shows the children of the current row of the list above
// it. The location editor and the failed-part selector each hold one over the same record sets
// and switch it on only while they are open.
//
// When the machine, level-1 or level-2 list is opened, moves to another row or has a row posted
// or cancelled, the lists below it are read again for its current row, one level after the
// other, as long as the list above is not empty and is browsing. Afterwards a list below an
// empty list is closed: it has nothing to show.
//
// A list that holds a row being inserted or edited is never read again nor closed by this
// linking, and neither are the lists below it: the typed row would be lost. It follows again
// from the next change after that row is posted or cancelled.
//
// Also the rule of the full hierarchical codes: a machine's full code is its code, a part's is
// its parent's full code, "/" and its own code, joined exactly as they are.
class AssetLists : public QObject {
    Q_OBJECT
public:
    enum Level { Machine = 0, Level1 = 1, Level2 = 2, Level3 = 3 };
    static constexpr int LevelCount = 4;

    AssetLists(RecordSet *machines, RecordSet *level1, RecordSet *level2, RecordSet *level3,
               QObject *parent = nullptr);

    RecordSet *list(int level) const;

    // The linking runs only while active.
    void setActive(bool active) { m_active = active; }
    bool isActive() const { return m_active; }
    // The window over which a database error of the linking is shown.
    void setMessageParent(QWidget *window) { m_messageParent = window; }

    // Opening of a dialog over the lists: discards any row left unposted in them, then closes
    // and opens the machine list, which the level lists follow. Throws DbError.
    void reopen();

    // ---- the hierarchy's names
    static QString tableName(int level);      // MACHINE, LEVEL1, LEVEL2, LEVEL3
    static QString keyColumn(int level);      // ID_MCHN, ID_LV1, ID_LV2, ID_LV3
    static QString parentColumn(int level);   // ID_MCHN, ID_LV1, ID_LV2 for levels 1-3

    // ---- full codes
    static QString fullCode(const QString &parentFullCode, const QString &code);
    // The full code of the list's current row: a machine's `code`, a part's `code_prefix`;
    // a null string when the list has no row.
    QString currentFullCode(int level) const;

    // The row of the list above `level` (1-3) to which a part being posted at `level` belongs:
    // false when that list does not stand on the part's parent any more (it has no row, holds a
    // row of its own being typed, or has moved to another row than the one whose children the
    // level list shows).
    bool parentIsCurrent(int level) const;
    // Writes into the row being posted at `level` (1-3) its full code, composed from the current
    // row of the list above and `code`, and its parent key. Throws DbError.
    void composeRow(int level, const QString &code);

    // ---- finding a machine or part anywhere in the hierarchy
    struct Hit {
        int level = Machine;
        QVariant keys[LevelCount];   // the keys of the machine and of each part down to the hit
        QString fullCode;
        QString name;
    };
    // The machines and parts whose code or name contains `text` (case and accents ignored; a
    // text with "/" is also looked for in the full codes), sorted by full code, at most `limit`.
    static QVector<Hit> find(Connection &connection, const QString &text, int limit);
    // Moves the lists to the hit, level by level (each list below following); false when a list
    // does not hold it (a list being edited, or the row gone meanwhile).
    bool openAt(const Hit &hit);

private:
    void listChanged(int level);
    void follow(int level);
    void closeFrom(int level);

    QPointer<RecordSet> m_lists[LevelCount];
    QPointer<QWidget> m_messageParent;
    bool m_active = false;
    bool m_following = false;
};
