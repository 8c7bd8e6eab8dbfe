/*
 * Turns a preventive execution into a printable Sheet and sends it to the printer. build() decides
 * from the execution's id alone whether it is a recorded execution or a form to fill in by hand,
 * and the three table builders receive that choice as `recorded`. Both print() overloads end in
 * the same path: the one given an id reads the execution first, then hands it to the one that
 * builds and prints. The database work is finished before SheetPrinter is called, since build()
 * reads the asset's names itself.
 */
#include "ExecutionSheet.h"

#include "app/Messages.h"
#include "app/TMAINdlg.h"
#include "data/Connection.h"
#include "data/DbError.h"
#include "sheets/SheetPrinter.h"
#include "sheets/SheetText.h"
#include "workorders/WorkOrderSheet.h"

using namespace SheetText;

QString ExecutionSheet::doneBox()
{
    return QStringLiteral("☑");
}

QString ExecutionSheet::emptyBox()
{
    return QStringLiteral("☐");
}

namespace {

// On a form even a task marked done gets an empty box, because `recorded` must hold as well. Tasks
// are numbered from 1 in list order, not by their stored position: positions 10, 20 and 30 print
// as 1, 2 and 3.
SheetTable taskTable(const PreventiveExecution &e, bool recorded)
{
    SheetTable t;
    t.titles = QStringList{QStringLiteral("N."), QStringLiteral("Attività"), QStringLiteral("Eseguita")};
    t.numeric = {true, false, true};
    t.none = QStringLiteral("Il piano non elenca attività.");
    int n = 0;
    for (const auto &task : e.tasks)
        t.rows << QStringList{QString::number(++n), task.text,
                              recorded && task.done ? ExecutionSheet::doneBox() : ExecutionSheet::emptyBox()};
    return t;
}

// A form to fill in by hand has no cost columns (the office costs it when it is recorded), and its
// number columns are wide enough to write in.
SheetTable operatorTable(const PreventiveExecution &e, bool recorded)
{
    SheetTable t;
    t.titles = QStringList{QStringLiteral("Operatore"), QStringLiteral("Ore lavorate")};
    t.numeric = {false, true};
    // `numeric` holds one flag per title, so a column is added to both lists together, and the
    // rows and the totals below must gain their cell under the same condition.
    if (recorded) {
        t.titles << QStringLiteral("Costo");
        t.numeric << true;
    }
    t.none = QStringLiteral("Nessun operatore registrato.");
    double hours = 0;
    for (const auto &o : e.operators) {
        hours += o.hours;
        t.rows << QStringList{o.name, number(o.hours)};
        if (recorded)
            t.rows.last() << money(o.cost);
    }
    // The hours are added up in the loop above, but the cost comes from labourCost(), so that it
    // agrees with the figure in the costs section of the sheet.
    if (recorded && !t.rows.isEmpty())
        t.totals = QStringList{QStringLiteral("Totale manodopera"), number(hours), money(e.labourCost())};
    t.blankRows = recorded ? 0 : 3;
    return t;
}

SheetTable partTable(const PreventiveExecution &e, bool recorded)
{
    SheetTable t;
    t.titles = QStringList{QStringLiteral("Codice"), QStringLiteral("Ricambio"), QStringLiteral("Quantità usata")};
    t.numeric = {false, false, true};
    if (recorded) {
        t.titles << QStringLiteral("Costo unitario") << QStringLiteral("Totale");
        t.numeric << true << true;
    }
    t.none = QStringLiteral("Nessun ricambio prelevato.");
    for (const auto &p : e.parts) {
        t.rows << QStringList{p.code, p.name, number(p.quantity)};
        // The execution keeps the cost of the whole quantity, so the unit cost is derived: 4
        // pieces costing 10 in all give 2.5 each. A zero quantity leaves the unit cell empty
        // instead of dividing by zero.
        if (recorded)
            t.rows.last() << (p.quantity != 0 ? money(p.cost / p.quantity) : QString()) << money(p.cost);
    }
    // Five cells for the five columns of a recorded sheet; quantities of different parts are not
    // added together, so that cell stays blank.
    if (recorded && !t.rows.isEmpty())
        t.totals = QStringList{QStringLiteral("Totale ricambi"), QString(), QString(), QString(), money(e.partsCost())};
    t.blankRows = recorded ? 0 : 2;
    return t;
}

} // namespace

// Appends the sections in printing order, so moving a block moves it on paper. A DbError raised
// while reading the asset goes up to the caller.
Sheet ExecutionSheet::build(Connection &c, const PreventiveExecution &e)
{
    const bool recorded = e.id != 0;
    Sheet sheet;
    sheet.heading = TMAINdlg::plantName();
    sheet.title = recorded ? QStringLiteral("Manutenzione preventiva n. %1").arg(e.id)
                           : QStringLiteral("Manutenzione preventiva");
    // The form is tested first, so a work order number counts only on a recorded execution, where
    // 0 means that none was opened.
    sheet.status = !recorded ? QStringLiteral("DA ESEGUIRE")
                 : e.workOrderId ? QStringLiteral("CON MODULO GUASTO") : QStringLiteral("ESEGUITA");

    // The asset may have been deleted since the plan was made; the sheet is still built, with the
    // bare code and a remark in place of the name.
    const WorkOrderSheet::Asset asset = WorkOrderSheet::asset(c, e.codePrefix);
    SheetSection head;
    head.fields << SheetField{QStringLiteral("Piano:"), e.planTitle}
                << SheetField{QStringLiteral("Macchina o parte:"),
                              asset.found ? codeAndName(e.codePrefix, asset.name)
                                          : e.codePrefix + QStringLiteral(" (non più presente nell'impianto)")}
                << SheetField{QStringLiteral("Macchina:"), codeAndName(asset.machineCode, asset.machineName)}
                << SheetField{QStringLiteral("Specializzazione:"), e.skillName.isEmpty() ? QStringLiteral("—") : e.skillName}
                << SheetField{QStringLiteral("Durata stimata:"),
                              e.duration ? number(*e.duration) + (*e.duration == 1 ? QStringLiteral(" ora") : QStringLiteral(" ore"))
                                         : QStringLiteral("—")}
                << SheetField{QStringLiteral("Scadenza:"),
                              (e.dueDate.isValid() ? when(e.dueDate, QVariant()) : QStringLiteral("—"))
                                  + QStringLiteral(" (esecuzione n. %1)").arg(e.occurrence)};
    if (recorded) {
        head.fields << SheetField{QStringLiteral("Eseguita il:"), when(e.date, e.time)};
        // Running hours are optional: a recorded sheet drops the line when there are none, while
        // the form always leaves room to write them.
        if (e.hours)
            head.fields << SheetField{QStringLiteral("Ore di moto:"), number(*e.hours)};
        if (e.workOrderId)
            head.fields << SheetField{QStringLiteral("Modulo Guasto aperto:"), QStringLiteral("n. %1").arg(e.workOrderId)};
    } else {
        head.fields << SheetField::fillIn(QStringLiteral("Eseguita il:")) << SheetField::fillIn(QStringLiteral("Alle ore:"))
                    << SheetField::fillIn(QStringLiteral("Ore di moto:"));
    }
    sheet.sections << head;

    SheetSection tasks = SheetSection::titled(recorded ? QStringLiteral("Attività")
                                                       : QStringLiteral("Attività (spuntare quelle eseguite)"));
    tasks.table = taskTable(e, recorded);
    SheetSection people = SheetSection::titled(QStringLiteral("Operatori e ore lavorate"));
    people.table = operatorTable(e, recorded);
    SheetSection parts = SheetSection::titled(QStringLiteral("Ricambi prelevati dal magazzino"));
    parts.table = partTable(e, recorded);
    sheet.sections << tasks << people << parts;

    SheetSection notes = SheetSection::titled(QStringLiteral("Note"));
    // Notes of only spaces count as none: such a recorded execution passes both branches and gets
    // the "Nessuna nota." text below. A form never prints notes already typed, only the three
    // lines to write on.
    if (recorded && !e.notes.trimmed().isEmpty())
        notes.text = e.notes;
    else if (!recorded)
        notes.noteLines = 3;
    if (recorded) {
        if (notes.text.isEmpty())
            notes.text = QStringLiteral("Nessuna nota.");
        SheetSection costs = SheetSection::titled(QStringLiteral("Costi dell'esecuzione"));
        // This table has titles and a totals line but no rows. The last figure is added from the
        // same two sums printed beside it.
        costs.table.titles = QStringList{QStringLiteral("Costo manodopera"), QStringLiteral("Costo ricambi"),
                                         QStringLiteral("Totale")};
        costs.table.numeric = {true, true, true};
        costs.table.totals = QStringList{money(e.labourCost()), money(e.partsCost()), money(SafeSums::addAmounts({e.labourCost(), e.partsCost()}))};
        sheet.sections << notes << costs;
    } else {
        sheet.sections << notes;
    }
    SheetSection signatures;
    signatures.signatures = QStringList{QStringLiteral("Firma del tecnico"), QStringLiteral("Firma del responsabile")};
    sheet.sections << signatures;
    return sheet;
}

bool ExecutionSheet::print(Connection &connection, const PreventiveExecution &execution, QWidget *parent)
{
    Sheet sheet;
    // `sheet` is declared outside the lambda because it must outlive the guard; a failed build
    // returns before the print dialog can open.
    if (!Messages::guard([&] { sheet = build(connection, execution); }, parent))
        return false;
    return SheetPrinter::print(sheet, parent);
}

bool ExecutionSheet::print(Connection &connection, int executionId, QWidget *parent)
{
    PreventiveExecution e;
    // The reading has a guard of its own, as the overload called below guards only the building of
    // the sheet.
    if (!Messages::guard([&] { e = PreventiveExecution::read(connection, executionId); }, parent))
        return false;
    return print(connection, e, parent);
}
