#pragma once

#include "Connection.h"
#include "RecordSet.h"

#include <QDate>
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
    Connection &ZConnection() { return m_connection; }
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

    // Why the preventive maintenance tables are missing from the open database (empty when they
    // are there): a database made before them that could not be given them at this open.
    QString maintenanceProblem() const { return m_maintenanceProblem; }

    // Creates the schema (the plant's tables and those of preventive maintenance) in an empty
    // database open on `connection`.
    static void createSchema(Connection &connection);
    static QString schemaScript();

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

    Connection m_connection;
    QMap<QString, RecordSet *> m_sets;
    std::map<QString, std::unique_ptr<UpdateSql>> m_updates;
    QDate m_indicatorStart, m_indicatorEnd, m_statisticsStart, m_statisticsEnd;
    QString m_maintenanceProblem;
};

// The single instance, created at start-up right after the main window.
extern TDataModule1 *DataModule1;
