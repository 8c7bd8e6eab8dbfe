/*
 * Reads the parts to reorder with one SQL statement, computes what to order and at what cost, and
 * turns the rows into a printable sheet. createRecordSet() ties the pieces together: sql()
 * supplies the rows, shape() describes their columns, and a handler fills SUGGESTED and AMOUNT for
 * each row through suggestedQuantity(). sheet() then walks such a record set once from top to
 * bottom, and depends on the statement's ordering to find where one supplier ends and the next
 * begins.
 */
#include "ReorderList.h"

#include "app/TMAINdlg.h"
#include "data/RecordSet.h"
#include "data/SafeSums.h"
#include "data/TableCatalogue.h"

#include <QLocale>

namespace {

ColumnDef column(const char *name, FieldType type, int size = 0)
{
    return {QString::fromLatin1(name), type, size, false};
}

QString money(double v)
{
    // Used for the sums; the single cells are formatted by the record set's own displayText().
    return QLocale().toCurrencyString(SafeSums::cents(v));
}

} // namespace

const TableDef &ReorderList::shape()
{
    // Built once, on the first call, and shared from then on. The columns carry the names and the
    // order of the select list in sql(), so a change to one needs the same change in the other.
    // SUGGESTED and AMOUNT are left out because no query returns them.
    static const TableDef def = [] {
        TableDef t;
        t.name = QStringLiteral("SPARE_PART");   // the rows are parts, by their key
        t.keys = QStringList{QStringLiteral("ID_SPP")};
        t.columns = {column("ID_SPP", FieldType::Integer),
                     column("ID_SUP", FieldType::Integer),
                     column("SUPPLIER", FieldType::String, 255),
                     column("code", FieldType::String, 100),
                     column("name", FieldType::String, 100),
                     column("SUPPLIER_CODE", FieldType::String, 100),
                     column("quantity", FieldType::Double),
                     column("reorder_point", FieldType::Double),
                     column("min_reorder", FieldType::Double),
                     column("LAST_PRICE", FieldType::Double),
                     column("OTHER_SUPPLIERS", FieldType::String, 1000),
                     column("PHONE", FieldType::String, 20),
                     column("FAX", FieldType::String, 20),
                     column("E_MAIL", FieldType::String, 20)};
        return t;
    }();
    return def;
}

// The left joins keep a part that has no supplier; its supplier fields come back null, apart from
// the substitute name. Sorting on s."name" rather than on the substitute puts those parts last.
// The supplier's ID in the ordering keeps two suppliers of the same name in separate runs, which
// sheet() needs. The cast to 1000 characters agrees with the size given in shape().
QString ReorderList::sql()
{
    // The price of the latest receipt is the part's current price: every receipt sets it. The
    // supplier: the first by name among the part's suppliers.
    return QStringLiteral(
        "select p.ID_SPP, s.ID_SUP, coalesce(s.\"name\", '(nessun fornitore)') as SUPPLIER, p.\"code\", p.\"name\", "
        "ps.\"code\" as SUPPLIER_CODE, p.\"quantity\", p.\"reorder_point\", p.\"min_reorder\", "
        "p.\"unit_cost\" as LAST_PRICE, "
        "cast((select list(o.\"name\", ', ') from PART_SUPPLY po join SUPPLIER o on o.ID_SUP = po.ID_SUP "
        "      where po.ID_SPP = p.ID_SPP and po.ID_SUP <> s.ID_SUP) as varchar(1000)) as OTHER_SUPPLIERS, "
        "s.\"phone\" as PHONE, s.\"fax\" as FAX, s.\"e_mail\" as E_MAIL "
        "from SPARE_PART p "
        "left join SUPPLIER s on s.ID_SUP = "
        "  (select first 1 f.ID_SUP from PART_SUPPLY pf join SUPPLIER f on f.ID_SUP = pf.ID_SUP "
        "   where pf.ID_SPP = p.ID_SPP order by f.\"name\", f.ID_SUP) "
        "left join PART_SUPPLY ps on ps.ID_SPP = p.ID_SPP and ps.ID_SUP = s.ID_SUP "
        "where p.\"reorder_point\" > 0 and p.\"quantity\" <= p.\"reorder_point\" "
        "order by s.\"name\" nulls last, s.ID_SUP, p.\"code\"");
}

double ReorderList::suggestedQuantity(double stock, double level, double lot)
{
    // With stock 3, level 10 and lot 20 the result is 7 + 20 = 27; with stock 10 it is 0 + 20 =
    // 20. Neither part can go below zero, so stock above the level or a negative lot takes nothing
    // off the other.
    const double missing = level - stock;
    return (missing > 0 ? missing : 0) + (lot > 0 ? lot : 0);
}

RecordSet *ReorderList::createRecordSet(Connection &connection, QObject *parent)
{
    // The set is returned unopened; without a parent the caller must delete it. The columns are
    // set before the calculated fields are added and before the indexes are looked up.
    auto *set = new RecordSet(connection, QStringLiteral("ReorderList"), sql(), parent);
    set->setColumns(shape());
    set->addCalculated(QStringLiteral("SUGGESTED"), FieldType::Double);
    set->addCalculated(QStringLiteral("AMOUNT"), FieldType::Double).format = DisplayFormat::Money;
    set->fieldDef(QStringLiteral("LAST_PRICE")).format = DisplayFormat::Money;
    const int stock = set->fieldIndex(QStringLiteral("quantity")), level = set->fieldIndex(QStringLiteral("reorder_point")),
              lot = set->fieldIndex(QStringLiteral("min_reorder")), price = set->fieldIndex(QStringLiteral("LAST_PRICE")),
              suggested = set->fieldIndex(QStringLiteral("SUGGESTED")), amount = set->fieldIndex(QStringLiteral("AMOUNT"));
    // The indexes are captured by value because the handler runs long after this function has
    // returned. A null stock, level or lot counts as 0.
    set->setCalcHandler([=](RecordSet &rows, int row) {
        const double quantity = suggestedQuantity(rows.value(row, stock).toDouble(), rows.value(row, level).toDouble(),
                                                  rows.value(row, lot).toDouble());
        rows.setCalculatedValue(row, suggested, quantity);
        const QVariant p = rows.value(row, price);
        // Without a price the amount stays null instead of 0, which lets the summary and the sheet
        // tell an unpriced part from a free one. A quantity of 27 at 1.20 gives 32.40.
        rows.setCalculatedValue(row, amount, p.isNull() ? QVariant() : QVariant(quantity * p.toDouble()));
    });
    return set;
}

Sheet ReorderList::sheet(RecordSet &rows, const QDate &day)
{
    Sheet sheet;
    sheet.heading = TMAINdlg::plantName();
    sheet.title = QStringLiteral("Ricambi da riordinare al %1").arg(day.toString(QStringLiteral("dd/MM/yyyy")));
    auto text = [&](int row, const char *field) { return rows.displayText(row, rows.fieldIndex(QLatin1String(field))); };

    SafeSums::Money all;
    bool allPriced = true;
    rows.fetchAll();   // every row printed: until its count comes a list counts one row more
    int r = 0;
    // Each turn makes one section. The inner loop moves r on while ID_SUP stays the same; the row
    // that opens a section matches itself, so at least one row is used up per turn. Rows in
    // another order would give a supplier several sections.
    while (r < rows.recordCount()) {
        const QVariant supplier = rows.value(r, QStringLiteral("ID_SUP"));
        SheetSection section = SheetSection::titled(supplier.isNull() ? QStringLiteral("Ricambi senza fornitore")
                                                                      : text(r, "SUPPLIER"));
        static const char *const contacts[][2] = {{"Telefono:", "PHONE"}, {"Fax:", "FAX"}, {"E-Mail:", "E_MAIL"}};
        for (const auto &contact : contacts)
            if (!text(r, contact[1]).isEmpty())
                section.fields << SheetField{QString::fromUtf8(contact[0]), text(r, contact[1])};
        SheetTable &t = section.table;
        t.titles = QStringList{QStringLiteral("Codice"), QStringLiteral("Nome"), QStringLiteral("Codice fornitore"),
                               QStringLiteral("Giacenza"), QStringLiteral("Livello"), QStringLiteral("Lotto"),
                               QStringLiteral("Da ordinare"), QStringLiteral("Ultimo prezzo"), QStringLiteral("Importo")};
        t.numeric = {false, false, false, true, true, true, true, true, true};
        SafeSums::Money total;
        bool priced = true;
        for (; r < rows.recordCount() && rows.value(r, QStringLiteral("ID_SUP")) == supplier; ++r) {
            t.rows << QStringList{text(r, "code"), text(r, "name"), text(r, "SUPPLIER_CODE"), text(r, "quantity"),
                                  text(r, "reorder_point"), text(r, "min_reorder"), text(r, "SUGGESTED"),
                                  text(r, "LAST_PRICE"), text(r, "AMOUNT")};
            // A null amount converts to 0 and leaves the total unchanged; the flag remembers it,
            // so that the total gets an asterisk.
            const QVariant amount = rows.value(r, QStringLiteral("AMOUNT"));
            priced = priced && !amount.isNull();
            total += amount.toDouble();
        }
        all += total;
        allPriced = allPriced && priced;
        // One cell for each of the nine titles: the label, seven empty cells and the amount. The
        // printer runs the label over the empty cells.
        t.totals = QStringList{QStringLiteral("Totale (ricambi: %1)").arg(t.rows.size()), QString(), QString(), QString(),
                               QString(), QString(), QString(), QString(),
                               money(total.value()) + (priced ? QString() : QStringLiteral(" *"))};
        sheet.sections << section;
    }
    if (sheet.sections.isEmpty()) {
        SheetSection none;
        none.text = QStringLiteral("Nessuna parte di ricambio è al livello di riordino o sotto.");
        sheet.sections << none;
        return sheet;
    }
    SheetSection end = SheetSection::titled(QStringLiteral("Totale"));
    end.fields << SheetField{QStringLiteral("Importo stimato:"), money(all.value())}
               << SheetField{QStringLiteral("Ricambi:"), QString::number(rows.recordCount())};
    // Explains the asterisk once, at the end, if at least one supplier's total carries it.
    if (!allPriced)
        end.text = QStringLiteral("* Alcuni ricambi non hanno ancora un prezzo (nessun carico): il loro importo non è compreso.");
    sheet.sections << end;
    return sheet;
}
