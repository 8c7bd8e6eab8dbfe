#pragma once

#include "Connection.h"
#include "RecordSet.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QObject>
#include <memory>

// The one data module: the connection, every named record set with its update statements,
// lookups and calculated fields, and the indicator and statistics periods.
class TDataModule1 : public QObject {
    Q_OBJECT
public:
    explicit TDataModule1(QObject *parent = nullptr);
    ~TDataModule1() override;

    // Opens the connection; the record sets stay closed.
    void connectTo(const ConnectionSettings &settings);

    // After a lost connection, the user's next action (a click or a key in the window where the
    // loss was found, or in one below it) attaches again before the action runs: the record sets
    // closed during the work the loss cut short (and left empty by it) are read again, and
    // reconnected(workLost) or stillLost(why) tell how it went. The action goes on only when the
    // connection is back and nothing written was lost with it. Tests and callers without user
    // input may call it themselves; true when the connection is usable afterwards.
    bool reconnectIfLost();
    Connection &ZConnection() { return m_connection; }
    // Values of the attachment's USER_SESSION context (RDB$SET_CONTEXT) that the database's own
    // triggers read (who is logged in, for the change log): set at once, and again whenever the
    // connection attaches anew after a loss. A null value clears one. Ends no work under way: a
    // transaction started only to set them is ended again.
    void setSessionContext(const QString &name, const QVariant &value);
    QVariant sessionContext(const QString &name) const { return m_session.value(name); }
    void commit() { m_connection.commit(); }
    void rollback() { m_connection.rollback(); }

    RecordSet *recordSet(const QString &name) const;   // throws DbError when unknown
    QStringList recordSetNames() const { return m_sets.keys(); }
    const UpdateSql *updateSql(const QString &name) const;   // nullptr when unknown

    // The zero date: the start of both periods until they are first set.
    static QDate zeroDate() { return QDate(1899, 12, 30); }
    void SetIndicatorPeriod(const QDate &start, const QDate &end);
    void SetStatisticsPeriod(const QDate &start, const QDate &end);
    QDate indicatorStart() const { return m_indicatorStart; }
    QDate indicatorEnd() const { return m_indicatorEnd; }
    QDate statisticsStart() const { return m_statisticsStart; }
    QDate statisticsEnd() const { return m_statisticsEnd; }

    // Why some of the program's own tables (OwnTables) are missing from the open database (empty
    // when they are all there): a database made by an earlier version that could not be given them
    // at this open. ownTableProblem() is the same text when `table` is among them, else empty.
    QString ownTablesProblem() const { return m_ownTablesProblem; }
    QString ownTableProblem(const QString &table) const
    {
        return m_lackingOwnTables.contains(table) ? m_ownTablesProblem : QString();
    }
    // The same for the tables of preventive maintenance.
    QString maintenanceProblem() const;

    // The record sets, by their names.
    RecordSet *ZQuery_Machine, *ZQuery_LEVEL1, *ZQuery_LEVEL2, *ZQuery_LEVEL3;
    RecordSet *ZQueryM, *ZQueryLV1, *ZQueryLV2, *ZQueryLV3;
    RecordSet *ZQueryMM, *ZQueryLV11, *ZQueryLV22, *ZQueryLV33;
    RecordSet *ZQueryMMM;
    RecordSet *ZQuery_WORK_ORDER, *ZQueryWO_CL, *ZQuerySPP_C, *ZQueryOPE_C, *ZQuery_SUP_C;
    RecordSet *ZQuery_SPARE_PART, *ZQuery_SPP_P, *ZQuerySPP_P, *ZQuerySPPstat, *ZQuerySPP_TYPE;
    RecordSet *ZQueryADD_PICK, *ZQuery_PART_VAR, *ZQuery_PART_SUPPLY, *ZQuery_P_VARIABLE;
    RecordSet *ZQuerySPP_MCHN, *ZQuerySPP_LV1, *ZQuerySPP_LV2, *ZQueryspp_lv3;
    RecordSet *ZQuery_SKILL, *ZQuery_OPERATOR, *ZQuery_SUPPLIER;
    RecordSet *ZQueryEXTRAcost, *ZQueryBUDGETaddpick, *ZQueryBUDGETsup, *ZQueryBUDGETextra;
    RecordSet *ZQuerySysUsers;

signals:
    void reconnected(bool workLost);
    void stillLost(const QString &why);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    // The calculations, public so that they can be checked on their own.
    static QString fullName(const QVariant &firstName, const QVariant &secondName);
    static QString movementKind(const QVariant &addPick);
    static QString statusText(const QVariant &status);

private:
    RecordSet *make(const QString &name, const QString &sql, const QString &table,
                    const QString &update = QString(), const QStringList &columns = QStringList());
    void defineFormats(RecordSet *set);
    void defineLookups();
    void defineCalculations();

    void watchLostConnection();
    void applySessionContext(const QString &name);

    Connection m_connection;
    QMap<QString, RecordSet *> m_sets;
    QHash<RecordSet *, quint64> m_closedAt;   // call tick of each record set's last closing
    int m_lostLevel = 0;                      // the event loop level the loss was found at
    bool m_reconnecting = false;
    bool m_watching = false;
    std::map<QString, std::unique_ptr<UpdateSql>> m_updates;
    QDate m_indicatorStart, m_indicatorEnd, m_statisticsStart, m_statisticsEnd;
    QString m_ownTablesProblem;
    QStringList m_lackingOwnTables;
    QMap<QString, QVariant> m_session;   // context values set on the connection
};

// The single instance, created at start-up right after the main window.
extern TDataModule1 *DataModule1;
