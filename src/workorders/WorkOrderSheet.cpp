/*
 * Builds the printable sheet of one work order from the database and passes it to the printer.
 * build reads the work order's own row first and returns an untitled sheet when there is none;
 * after that it resolves the failed part from its code and lets one helper for each kind of
 * booking run its own query on the same connection. The status decides the rest: "C" adds the
 * closure and the stored costs, anything else adds empty rows and lines for handwriting. print
 * runs build under a guard, so that a failed read and a vanished work order are kept apart.
 */
#include "WorkOrderSheet.h"

#include "FailedNode.h"

#include "app/Messages.h"
#include "app/TMAINdlg.h"
#include "attachments/Attachments.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/SafeSums.h"
#include "sheets/SheetPrinter.h"
#include "sheets/SheetText.h"

#include <QDate>
#include <QLocale>
#include <QTime>

namespace {

using namespace SheetText;

// A value outside the three codes is printed as it is stored, and the comparison is
// case-sensitive: "H" gives "Alta", while "h" stays "h".
QString priorityText(const QString &p)
{
    if (p == QLatin1String("H"))
        return QStringLiteral("Alta");
    if (p == QLatin1String("M"))
        return QStringLiteral("Media");
    if (p == QLatin1String("L"))
        return QStringLiteral("Bassa");
    return p;
}

// Here "H" means half working, whereas priorityText reads the same letter as high severity, so the
// two columns must not be swapped. Unknown values pass through unchanged here too.
QString machineStateText(const QString &s)
{
    if (s == QLatin1String("Y"))
        return QStringLiteral("Funzionante");
    if (s == QLatin1String("H"))
        return QStringLiteral("Metà funzionante");
    if (s == QLatin1String("N"))
        return QStringLiteral("Non funzionante");
    return s;
}

// COST is the amount for the whole booked quantity, so the unit cost is worked out here and not
// read: quantity 4 with cost 10 gives 2.50 each. The left join keeps a part that has no type, with
// an empty type cell.
SheetTable spareParts(Connection &c, int id, bool open)
{
    SheetTable t;
    t.titles = QStringList{QStringLiteral("Codice"), QStringLiteral("Ricambio"), QStringLiteral("Tipologia"),
                           QStringLiteral("Quantità"), QStringLiteral("Costo unitario"), QStringLiteral("Totale")};
    t.numeric = {false, false, false, true, true, true};
    t.none = QStringLiteral("Nessuna parte di ricambio registrata.");
    Query q(c, QStringLiteral("select p.\"code\", p.\"name\", t.\"name\", c.QUANTITY, c.COST "
                              "from SPARE_PART_COST c join SPARE_PART p on p.ID_SPP = c.ID_SPP "
                              "left join SPP_TYPE t on t.ID_SPPTP = p.ID_SPPTP "
                              "where c.ID_WO = :ID order by p.\"code\""));
    q.bind(QStringLiteral("ID"), id).exec();
    // The sum runs over the full stored costs and is formatted once after the loop; adding up the
    // formatted cells would also add up their rounding.
    SafeSums::Money total;
    while (q.next()) {
        const double quantity = q.value(3).toDouble(), cost = q.value(4).toDouble();
        total += cost;
        // A quantity of 0 leaves the unit cost cell empty, because the division has no result; the
        // cost still shows in the last column and still counts in the total.
        t.rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), number(quantity),
                              quantity != 0 ? money(cost / quantity) : QString(), money(cost)};
    }
    // The total row needs at least one booking; without any, the table carries only its "none"
    // text and not a total of zero.
    if (!t.rows.isEmpty())
        t.totals = QStringList{QStringLiteral("Totale ricambi"), QString(), QString(), QString(), QString(), money(total.value())};
    // Blank rows are for bookings added by hand, so a closed work order gets none.
    t.blankRows = open ? 3 : 0;
    return t;
}

// Ordinary and extra hours are totalled separately, next to the cost. An empty hours or cost field
// reads as 0 in these sums, so one incomplete booking does not spoil the total row.
SheetTable labour(Connection &c, int id, bool open)
{
    SheetTable t;
    t.titles = QStringList{QStringLiteral("Operatore"), QStringLiteral("Ore ordinarie"),
                           QStringLiteral("Ore straordinarie"), QStringLiteral("Totale")};
    t.numeric = {false, true, true, true};
    t.none = QStringLiteral("Nessuna ora di manodopera interna registrata.");
    Query q(c, QStringLiteral("select o.\"first_name\", o.\"second_name\", c.\"hours\", c.\"extra_time\", c.COST "
                              "from OPERATOR_COST c join OPERATOR o on o.ID_OP = c.ID_OP "
                              "where c.ID_WO = :ID order by o.\"second_name\", o.\"first_name\""));
    q.bind(QStringLiteral("ID"), id).exec();
    double hours = 0, extra = 0;
    SafeSums::Money total;
    while (q.next()) {
        hours += q.value(2).toDouble();
        extra += q.value(3).toDouble();
        total += q.value(4).toDouble();
        t.rows << QStringList{TDataModule1::fullName(q.value(0), q.value(1)), number(q.value(2).toDouble()),
                              number(q.value(3).toDouble()), money(q.value(4))};
    }
    if (!t.rows.isEmpty())
        t.totals = QStringList{QStringLiteral("Totale manodopera interna"), number(hours), number(extra), money(total.value())};
    t.blankRows = open ? 3 : 0;
    return t;
}

// Works as the other two booking tables do, but the supplier's notes have a column of their own,
// which stays empty in the total row.
SheetTable suppliers(Connection &c, int id, bool open)
{
    SheetTable t;
    t.titles = QStringList{QStringLiteral("Fornitore"), QStringLiteral("Note"), QStringLiteral("Costo")};
    t.numeric = {false, false, true};
    t.none = QStringLiteral("Nessun intervento di fornitori esterni registrato.");
    Query q(c, QStringLiteral("select s.\"name\", c.\"notes\", c.COST from SUPPLIER_COST c "
                              "join SUPPLIER s on s.ID_SUP = c.ID_SUP where c.ID_WO = :ID order by s.\"name\""));
    q.bind(QStringLiteral("ID"), id).exec();
    SafeSums::Money total;
    while (q.next()) {
        total += q.value(2).toDouble();
        t.rows << QStringList{q.value(0).toString(), q.value(1).toString(), money(q.value(2))};
    }
    if (!t.rows.isEmpty())
        t.totals = QStringList{QStringLiteral("Totale manodopera esterna"), QString(), money(total.value())};
    t.blankRows = open ? 2 : 0;
    return t;
}

} // namespace

// Looks the code up in two steps. The first finds the node and its machine; if that fails, the
// second still tries to name the machine. A result with found false can therefore carry a machine
// code and name, and build relies on this to fill the machine field of a part that is gone.
WorkOrderSheet::Asset WorkOrderSheet::asset(Connection &c, const QString &codePrefix)
{
    Asset asset;
    const FailedNode node = FailedNode::find(c, codePrefix);
    // Indexed by node.level, from 0 for a machine to 3 for LEVEL3, so the order of the entries
    // matters. They all return name, machine code and machine name in that order, and each deeper
    // level needs one more join to climb to its machine.
    static const char *const statements[] = {
        "select m.\"name\", m.\"code\", m.\"name\" from MACHINE m where m.ID_MCHN = :ID",
        "select p.\"name\", m.\"code\", m.\"name\" from LEVEL1 p join MACHINE m on m.ID_MCHN = p.ID_MCHN "
        "where p.ID_LV1 = :ID",
        "select p.\"name\", m.\"code\", m.\"name\" from LEVEL2 p join LEVEL1 a on a.ID_LV1 = p.ID_LV1 "
        "join MACHINE m on m.ID_MCHN = a.ID_MCHN where p.ID_LV2 = :ID",
        "select p.\"name\", m.\"code\", m.\"name\" from LEVEL3 p join LEVEL2 b on b.ID_LV2 = p.ID_LV2 "
        "join LEVEL1 a on a.ID_LV1 = b.ID_LV1 join MACHINE m on m.ID_MCHN = a.ID_MCHN where p.ID_LV3 = :ID",
    };
    if (node.isValid()) {
        Query q(c, QLatin1String(statements[node.level]));
        q.bind(QStringLiteral("ID"), node.id).exec();
        // A node without a row here, or whose chain of parents is broken, leaves found false and
        // so falls through to the search by machine code.
        if (q.next()) {
            asset.found = true;
            asset.name = q.value(0).toString();
            asset.machineCode = q.value(1).toString();
            asset.machineName = q.value(2).toString();
        }
    }
    if (!asset.found) {
        // The part is gone (or renamed since): its machine is still named by the code's first piece.
        Query q(c, QStringLiteral("select \"code\", \"name\" from MACHINE where \"code\" = cast(:CODE as varchar(100))"));
        // "M1/A/X" is cut to "M1", and a code without a slash is used whole. The cast in the
        // statement gives the parameter its own type, varchar(100), instead of the column's.
        q.bind(QStringLiteral("CODE"), codePrefix.section(QLatin1Char('/'), 0, 0)).exec();
        if (q.next()) {
            asset.machineCode = q.value(0).toString();
            asset.machineName = q.value(1).toString();
        }
    }
    return asset;
}

// Throws nothing of its own when the key has no row: the title is set only after the row is read,
// and an empty title is what exists() tests.
Sheet WorkOrderSheet::build(Connection &c, int id)
{
    Sheet sheet;
    Query wo(c, QStringLiteral("select w.\"code_prefix\", w.\"start_date\", w.\"start_time\", w.\"short_descr\", "
                               "w.\"description\", w.SUPCOST, w.OPECOST, w.SPPCOST, w.STATUS, w.MACHINE_STATUS, "
                               "w.PRIORITY, o.\"first_name\", o.\"second_name\" "
                               "from WORK_ORDER w left join OPERATOR o on o.ID_OP = w.ID_OP where w.ID_WO = :ID"));
    wo.bind(QStringLiteral("ID"), id).exec();
    if (!wo.next())
        return sheet;
    const QString code = wo.value(0).toString();
    // Only the exact status "C" counts as closed; any other value, an empty one included, gives
    // the open form with its blank rows.
    const bool closed = wo.value(8).toString() == QLatin1String("C");
    sheet.heading = TMAINdlg::plantName();
    sheet.title = QStringLiteral("Modulo Guasto n. %1").arg(id);
    sheet.status = TDataModule1::statusText(wo.value(8));

    // The function is called by its qualified name because the variable being declared already
    // hides it inside its own initialiser.
    const Asset asset = WorkOrderSheet::asset(c, code);
    SheetSection head;
    head.fields << SheetField{QStringLiteral("Aperto il:"), when(wo.value(1), wo.value(2))}
                << SheetField{QStringLiteral("Richiesto da:"), TDataModule1::fullName(wo.value(11), wo.value(12)).trimmed()}
                << SheetField{QStringLiteral("Parte guastata:"),
                              asset.found ? codeAndName(code, asset.name)
                                          : code + QStringLiteral(" (non più presente nell'impianto)")}
                << SheetField{QStringLiteral("Macchina:"), codeAndName(asset.machineCode, asset.machineName)}
                << SheetField{QStringLiteral("Gravità del guasto:"), priorityText(wo.value(10).toString())}
                << SheetField{QStringLiteral("Stato macchina:"), machineStateText(wo.value(9).toString())}
                << SheetField{QStringLiteral("Breve descrizione:"), wo.value(3).toString()};
    // A description of nothing but spaces is left out, while the short description has its field
    // even when empty.
    if (!wo.value(4).toString().trimmed().isEmpty())
        head.fields << SheetField{QStringLiteral("Descrizione:"), wo.value(4).toString()};
    sheet.sections << head;

    SheetSection parts = SheetSection::titled(QStringLiteral("Parti di ricambio"));
    parts.table = spareParts(c, id, !closed);
    SheetSection own = SheetSection::titled(QStringLiteral("Manodopera interna"));
    own.table = labour(c, id, !closed);
    SheetSection external = SheetSection::titled(QStringLiteral("Manodopera esterna"));
    external.table = suppliers(c, id, !closed);
    sheet.sections << parts << own << external;
    // The files kept with it (name, size, when and by whom), when it has any.
    const SheetSection files = Attachments::sheetSection(c, id);
    if (!files.table.rows.isEmpty())
        sheet.sections << files;

    if (closed) {
        SheetSection closure = SheetSection::titled(QStringLiteral("Chiusura"));
        Query cl(c, QStringLiteral("select \"end_date\", \"end_time\", \"result\", \"notes\" from WO_CLOSURE where ID_WO = :ID"));
        cl.bind(QStringLiteral("ID"), id).exec();
        // A closed work order without a closure row keeps the section's title with no fields under
        // it, and its costs are printed all the same.
        if (cl.next()) {
            closure.fields << SheetField{QStringLiteral("Chiuso il:"), when(cl.value(0), cl.value(1))}
                           << SheetField{QStringLiteral("Risultato:"), cl.value(2).toString()};
            if (!cl.value(3).toString().trimmed().isEmpty())
                closure.fields << SheetField{QStringLiteral("Note:"), cl.value(3).toString()};
        }
        // The totals the closure fixed.
        SheetSection costs = SheetSection::titled(QStringLiteral("Costi del Modulo Guasto"));
        costs.table.titles = QStringList{QStringLiteral("Costo ricambi"), QStringLiteral("Costo operatori"),
                                         QStringLiteral("Costo fornitori esterni"), QStringLiteral("Totale")};
        costs.table.numeric = {true, true, true, true};
        // The query returns suppliers, operators and spare parts as columns 5, 6 and 7, but the
        // sheet prints them the other way round, so the indices below run 7, 6, 5. The overall
        // total is not stored: it is added here, with an empty cost counting 0.
        const double total = SafeSums::addAmounts({wo.value(5).toDouble(), wo.value(6).toDouble(), wo.value(7).toDouble()});
        costs.table.totals = QStringList{money(wo.value(7)), money(wo.value(6)), money(wo.value(5)), money(total)};
        sheet.sections << closure << costs;
    } else {
        // The open form asks by hand for the same things the closure section prints: day, time,
        // result and notes.
        SheetSection work = SheetSection::titled(QStringLiteral("Lavori eseguiti"));
        work.fields << SheetField::fillIn(QStringLiteral("Data di chiusura:"))
                    << SheetField::fillIn(QStringLiteral("Ora di chiusura:"))
                    << SheetField::fillIn(QStringLiteral("Risultato:"));
        work.noteLines = 3;
        SheetSection notes = SheetSection::titled(QStringLiteral("Note"));
        notes.noteLines = 3;
        notes.signatures = QStringList{QStringLiteral("Firma del tecnico"), QStringLiteral("Firma del responsabile")};
        sheet.sections << work << notes;
    }
    return sheet;
}

bool WorkOrderSheet::print(Connection &connection, int workOrderId, QWidget *parent)
{
    Sheet sheet;
    // The guard's result must be checked before exists(): a failed read leaves the sheet untitled
    // as well, and would otherwise be reported as a work order deleted by another desk.
    if (!Messages::guard([&] { sheet = build(connection, workOrderId); }, parent))
        return false;
    if (!exists(sheet)) {
        Messages::warning(QStringLiteral("Impossibile stampare il Modulo Guasto: non si trova più nell'archivio "
                                         "(un'altra postazione lo ha cancellato)."),
                          parent);
        return false;
    }
    return SheetPrinter::print(sheet, parent);
}
