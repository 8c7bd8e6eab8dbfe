/*
 * Fills an empty database with known rows and offers two ways to add to them. The SQL helpers
 * write work orders and closures directly, without the checks of the program, so a test can start
 * from any state. The dialog helpers go through the pages, boxes and navigators of an open details
 * window, so its checks do run, and they report whether the record was posted. Plant::create comes
 * first, since the other rows refer to the keys it collects, and none of the helpers commits.
 */
#pragma once

// A small plant for the work order tests, written straight into the database, and the ways a
// user drives the register and the details.
//
//   machine M1 - level 1 A (M1/A) - level 2 B (M1/A/B) - level 3 C (M1/A/B/C);  machine M2
//   operators ROSSI (20 / 30 an hour) and BIANCHI (15 / 25); suppliers ALFA SRL and BETA SPA;
//   types CUSCINETTI and GUARNIZIONI; parts CUSCINETTO 6204 (10 each), CUSCINETTO 6305 (4 each)
//   of the first type and GUARNIZIONE OR (2 each) of the second.

#include "support/SeedRows.h"
#include "support/Sql.h"
#include "support/GuiTest.h"

#include "app/Navigator.h"
#include "data/Connection.h"
#include "data/RecordSet.h"
#include "app/CheckedEdit.h"
#include "workorders/TWODetailDlg.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QTabWidget>
#include <QHash>
#include <QTime>
#include <QVariant>

namespace WorkOrderFixture {

using Sql::scalar;

using Sql::exec;

// Keys are looked up by the short names used in the inserts, such as "M1", "MEC" or "CUSCINETTO
// 6204". A misspelt name gives 0 and no error, because QHash returns a default value for a missing
// key.
struct Plant {
    QHash<QString, int> id;   // by code or name

    void create(Connection &c)
    {
        // Runs one insert and files the key it returns under the name. The statements below must
        // stay in order from parent to child: level B, for example, reads id["A"], which exists
        // only once the insert of A has run.
        auto key = [&](const QString &name, const QString &sql, const QVariantList &params) {
            id.insert(name, scalar(c, sql, params).toInt());
        };
        key("M1", "insert into MACHINE (\"code\", \"name\", SHIFTS) values ('M1', 'PRESSA', 2) returning ID_MCHN", {});
        key("M2", "insert into MACHINE (\"code\", \"name\", SHIFTS) values ('M2', 'TORNIO', 1) returning ID_MCHN", {});
        key("A", "insert into LEVEL1 (\"code\", \"code_prefix\", \"name\", ID_MCHN) values ('A', 'M1/A', 'GRUPPO', ?) "
                 "returning ID_LV1", {id["M1"]});
        key("B", "insert into LEVEL2 (\"code\", \"code_prefix\", \"name\", ID_LV1) values ('B', 'M1/A/B', 'MOTORE', ?) "
                 "returning ID_LV2", {id["A"]});
        key("C", "insert into LEVEL3 (\"code\", \"code_prefix\", \"name\", ID_LV2) values ('C', 'M1/A/B/C', 'ALBERO', ?) "
                 "returning ID_LV3", {id["B"]});
        id.insert(QStringLiteral("MEC"), SeedRows::skill(c, QStringLiteral("MEC"), QStringLiteral("MECCANICO")));
        key("ROSSI", "insert into OPERATOR (\"code\", \"first_name\", \"second_name\", ID_SK, \"hourly_cost\", "
                     "\"extra_cost\") values ('OP1', 'MARIO', 'ROSSI', ?, 20, 30) returning ID_OP", {id["MEC"]});
        key("BIANCHI", "insert into OPERATOR (\"code\", \"first_name\", \"second_name\", ID_SK, \"hourly_cost\", "
                       "\"extra_cost\") values ('OP2', 'LUCA', 'BIANCHI', ?, 15, 25) returning ID_OP", {id["MEC"]});
        key("ALFA SRL", "insert into SUPPLIER (\"code\", \"name\", \"phone\") values ('S1', 'ALFA SRL', '0511234') "
                        "returning ID_SUP", {});
        key("BETA SPA", "insert into SUPPLIER (\"code\", \"name\") values ('S2', 'BETA SPA') returning ID_SUP", {});
        key("CUSCINETTI", "insert into SPP_TYPE (\"code\", \"name\") values ('CUS', 'CUSCINETTI') returning ID_SPPTP", {});
        key("GUARNIZIONI", "insert into SPP_TYPE (\"code\", \"name\") values ('GUA', 'GUARNIZIONI') returning ID_SPPTP", {});
        // The parameters are type, code, name, model, unit cost and quantity in store. The store
        // thus starts with 7 + 3 + 50 = 60 pieces.
        const QString part = QStringLiteral("insert into SPARE_PART (ID_SPPTP, \"code\", \"name\", \"model\", \"unit_cost\", "
                                            "\"quantity\", ELETMECC) values (?, ?, ?, ?, ?, ?, 'M') returning ID_SPP");
        key("CUSCINETTO 6204", part, {id["CUSCINETTI"], "P1", "CUSCINETTO 6204", "SKF", 10.0, 7.0});
        key("CUSCINETTO 6305", part, {id["CUSCINETTI"], "P2", "CUSCINETTO 6305", "FAG", 4.0, 3.0});
        key("GUARNIZIONE OR", part, {id["GUARNIZIONI"], "P3", "GUARNIZIONE OR", "OR 20", 2.0, 50.0});
    }
};

// A work order written directly; returns its key.
inline int addWorkOrder(Connection &c, const QString &code, const QDate &day, const QTime &time, const QString &status,
                        int operatorId, const QString &descr = QStringLiteral("GUASTO"))
{
    // The three cost totals start at 0 and the status is taken as given: with "C" the order counts
    // as closed although it has no closure row and no totals.
    return scalar(c, QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                                    "\"short_descr\", SUPCOST, OPECOST, SPPCOST, STATUS, MACHINE_STATUS, PRIORITY) "
                                    "values (?, ?, ?, ?, ?, 0, 0, 0, ?, 'N', 'H') returning ID_WO"),
                  {operatorId, code, day, time, descr, status})
        .toInt();
}

inline void addClosure(Connection &c, int workOrder, const QDate &day, const QTime &time)
{
    // Adds the closure row alone; the status and the totals of the work order stay as they were.
    exec(c, QStringLiteral("insert into WO_CLOSURE (ID_WO, \"end_date\", \"end_time\", \"result\") values (?, ?, ?, 'OK')"),
         {workOrder, day, time});
}

// Picks the item showing `text` in a combo box as a user does (the box sends `activated`).
inline bool choose(QComboBox *box, const QString &text)
{
    const int row = box->findText(text, Qt::MatchExactly);
    if (row < 0)
        return false;
    box->setCurrentIndex(row);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so it is
    // sent by hand for the code that listens to it.
    emit box->activated(row);
    return true;
}

// The bookings and the closure as typed in the details; true when posted.
inline bool bookPart(TWODetailDlg &d, const QString &typeName, const QString &part, const QString &quantity)
{
    // The page is brought to the front first, as a user would have to do before reaching its
    // navigator and fields.
    d.PageControl1->setCurrentIndex(0);
    if (!GuiTest::press(d.DBNavigator1, Navigator::Insert))
        return false;
    // An empty name skips the choice, here and in the helpers below, so that a test can try to
    // post an incomplete booking. A name that is not in the list returns false with the new record
    // still being edited.
    if (!typeName.isEmpty() && !choose(d.DBLC_type, typeName))
        return false;
    if (!part.isEmpty() && !d.DBLC_SPP->choose(part))
        return false;
    GuiTest::retype(d.DBEdit2, quantity);
    GuiTest::press(d.DBNavigator1, Navigator::Post);
    // The state tells the outcome, not the press: a record set back in Browse has finished the
    // insert, while a refused post leaves it editing.
    return d.DBNavigator1->recordSet()->state() == RecordSet::Browse;
}

inline bool bookLabour(TWODetailDlg &d, const QString &op, const QString &hours, const QString &overtime)
{
    d.PageControl1->setCurrentIndex(1);
    if (!GuiTest::press(d.DBNavigator2, Navigator::Insert))
        return false;
    if (!op.isEmpty() && !d.DBLC_OPE->choose(op))
        return false;
    // Normal hours and overtime are separate fields because they are paid at different rates, 20
    // and 30 for ROSSI.
    GuiTest::retype(d.DBEdit4, hours);
    GuiTest::retype(d.DBEdit5, overtime);
    GuiTest::press(d.DBNavigator2, Navigator::Post);
    return d.DBNavigator2->recordSet()->state() == RecordSet::Browse;
}

inline bool bookSupplier(TWODetailDlg &d, const QString &supplier, const QString &cost)
{
    d.PageControl1->setCurrentIndex(2);
    if (!GuiTest::press(d.DBNavigator3, Navigator::Insert))
        return false;
    if (!supplier.isEmpty() && !d.DBLC_SUP->choose(supplier))
        return false;
    GuiTest::retype(d.DBcost, cost);
    GuiTest::press(d.DBNavigator3, Navigator::Post);
    return d.DBNavigator3->recordSet()->state() == RecordSet::Browse;
}

inline bool closeWorkOrder(TWODetailDlg &d, const QDate &day, const QString &time, const QString &result)
{
    d.PageControl1->setCurrentIndex(3);
    if (!GuiTest::press(d.DBNavigator4, Navigator::Insert))
        return false;
    // The day is set on the picker as a date, while the time is typed as text, so a test can also
    // enter a time that is not valid.
    d.DateTimePicker1->setDate(day);
    if (!result.isEmpty())
        GuiTest::type(d.DBresult, result);
    GuiTest::retype(d.DBtime, time);
    GuiTest::press(d.DBNavigator4, Navigator::Post);
    return d.DBNavigator4->recordSet()->state() == RecordSet::Browse;
}

} // namespace WorkOrderFixture
