/*
 * Checks the rows of a CSV file against the plant's tables and inserts the good ones, with one
 * analysis serving both preview and writing. PlantImport::analyse runs it without a Writer and
 * returns a Plan of added and refused rows. PlantImport::write runs it again with a Writer, so
 * that a row is inserted as soon as it is accepted and later rows can refer to it. The new plan is
 * then compared with the one passed in: the savepoint is released if they agree and rolled back if
 * not. A Work carries file, header, plan and optional Writer through the function for each kind.
 */
#include "PlantImport.h"

#include "data/Connection.h"
#include "data/DbError.h"
#include "data/Savepoint.h"
#include "stores/StockMovement.h"
#include "data/Clock.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <cmath>

using namespace ImportFormat;

namespace {

// The mark an import holds while it writes: a specialisation with a code that no window can
// give (codes never hold "/"), inserted first and deleted before the end, never committed. A
// second desk's import meets the first one's uncommitted row in the unique index of the codes
// and is refused at once, so two imports never interleave.
const QString LockCode = QStringLiteral("/IMPORTAZIONE IN CORSO/");

// `level` must be 0 to 3: it indexes the array with no check. The analysis keeps to this by
// refusing codes of more than four pieces.
QString levelName(int level)
{
    static const char *const names[] = {"macchina", "parte di primo livello", "parte di secondo livello",
                                        "parte di terzo livello"};
    return QString::fromUtf8(names[level]);
}

// A missing name (a null QVariant) reads as empty text, so the item is then the code alone,
// without the dash.
QString itemText(const QString &code, const QVariant &name)
{
    return name.toString().isEmpty() ? code : code + QStringLiteral(" — ") + name.toString();
}

// Gives the first column of each result row; an empty result gives an empty list.
QVariantList column(Connection &c, const QString &sql)
{
    QVariantList values;
    Query q(c, sql);
    q.exec();
    while (q.next())
        values << q.value(0);
    return values;
}

// The table name goes into the SQL text as it is, so callers pass fixed names, never text from the
// file.
QSet<QString> codesOf(Connection &c, const QString &table)
{
    QSet<QString> codes;
    for (const QVariant &v : column(c, QStringLiteral("select \"code\" from %1").arg(table)))
        codes.insert(v.toString());
    // While write() runs, its own mark is a row of SKILL; taking it out keeps this set the same as
    // the one the preview worked with.
    codes.remove(LockCode);
    return codes;
}

// A table named by code or name: specialisations, types, suppliers, spare parts.
struct Reference {
    // Codes are held as the table writes them, so they match with letter case. A code that is
    // absent reads as 0, which is why 0 can stand for "not found" in find().
    QHash<QString, int> byCode;
    QHash<QString, QList<int>> byName;   // upper case

    // With `withNames` false, byName stays empty and find() can match codes only. Table and key
    // are put into the SQL text, so they must be fixed names.
    void load(Connection &c, const QString &table, const QString &key, bool withNames = true)
    {
        Query q(c, QStringLiteral("select %1, \"code\"%2 from %3").arg(key, withNames ? QStringLiteral(", \"name\"") : QString(), table));
        q.exec();
        while (q.next()) {
            // The mark has a name as well as a code. Were it loaded, a file naming a
            // specialisation "IMPORTAZIONE IN CORSO" would resolve, during the write, to a row
            // that is deleted at the end.
            if (q.value(1).toString() == LockCode)
                continue;
            byCode.insert(q.value(1).toString(), q.value(0).toInt());
            if (withNames)
                byName[q.value(2).toString().toUpper()] << q.value(0).toInt();
        }
    }
    // The key; 0 when none has that code or name, -1 when several have that name.
    int find(const QString &text) const
    {
        // A code wins over a name: a text that is the code of one entry and the name of another
        // gives the first, with no ambiguity reported.
        if (byCode.contains(text))
            return byCode.value(text);
        // Names compare in upper case. If keys 4 and 9 both have the name "Pompe", the text
        // "pompe" finds a list of two and gives -1; with key 4 alone it gives 4.
        const QList<int> named = byName.value(text.toUpper());
        return named.isEmpty() ? 0 : named.size() == 1 ? named.first() : -1;
    }
};

// ---- writing


QVariant insertRow(Connection &c, const QString &table, const QList<QPair<QString, QVariant>> &values, const QString &key)
{
    // Builds the statement from the list of values, numbering the parameters by position. Code and
    // name for SKILL with key ID_SK make: insert into SKILL ("code", "name") values (:P0, :P1)
    // returning ID_SK. With an empty `key` there is no returning clause and the result is a null
    // QVariant. Only the values are bound; table, column and key names become SQL text.
    QStringList columns, params;
    for (int i = 0; i < values.size(); ++i) {
        columns << QLatin1Char('"') + values.at(i).first + QLatin1Char('"');
        params << QStringLiteral(":P%1").arg(i);
    }
    Query q(c, QStringLiteral("insert into %1 (%2) values (%3)%4")
                   .arg(table, columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")),
                        key.isEmpty() ? QString() : QStringLiteral(" returning ") + key));
    // The same index as in the loop above ties each value to its placeholder, so the list must not
    // change between the two.
    for (int i = 0; i < values.size(); ++i)
        q.bind(QStringLiteral("P%1").arg(i), values.at(i).second);
    q.exec();
    return key.isEmpty() ? QVariant() : q.value(0);
}

// The values of a row under their column names.
QList<QPair<QString, QVariant>> columnsOf(const QHash<QString, QVariant> &values, std::initializer_list<const char *> keys)
{
    // A key the row does not hold still gets its entry, with a null QVariant, so the insert names
    // the same columns whatever cells the file leaves empty.
    QList<QPair<QString, QVariant>> list;
    for (const char *k : keys)
        list << qMakePair(QString::fromLatin1(k), values.value(QLatin1String(k)));
    return list;
}

// Another desk's import holds the exclusion row (a duplicate of its uncommitted key), or another
// desk holds rows being written.
bool heldElsewhere(const DbError &e)
{
    // Any unique key counts, not just that of the mark: the analysis has already refused the codes
    // it can see in the plant, so a duplicate met while inserting points to a row it could not
    // see.
    return e.is(DbError::Kind::Collision) || e.is(DbError::Kind::UniqueKey);
}

// The plant's hierarchy with the full codes its parents make now.
struct Hierarchy {
    // Holds only rows whose chain of parents reaches a machine. The first number is the level (0
    // for a machine), the second the key in that level's table.
    QHash<QString, QPair<int, int>> byFullCode;   // full code -> level, key
    // Codes are unique within a whole table, not just under one parent, so the analysis needs to
    // know who holds a code to name it in the refusal.
    QHash<QString, QString> owner[4];             // per table: code -> full code of the row holding it

    void load(Connection &c)
    {
        // The order matters: each level builds its full codes from those of the level before. The
        // third column is the key of the parent; machines have none and select 0.
        static const char *const statements[] = {
            "select ID_MCHN, \"code\", 0 from MACHINE",
            "select ID_LV1, \"code\", ID_MCHN from LEVEL1",
            "select ID_LV2, \"code\", ID_LV1 from LEVEL2",
            "select ID_LV3, \"code\", ID_LV2 from LEVEL3",
        };
        // Key to full code for the level just read. Keys repeat between tables, so this map is
        // replaced at each level rather than added to.
        QHash<int, QString> above;
        for (int level = 0; level < 4; ++level) {
            QHash<int, QString> here;
            Query q(c, QLatin1String(statements[level]));
            q.exec();
            while (q.next()) {
                const QString code = q.value(1).toString();
                QString full = code;
                if (level > 0) {
                    const QString parent = above.value(q.value(2).toInt());
                    // A machine M1 with key 5 and a LEVEL1 row P2 whose ID_MCHN is 5 give "M1/P2".
                    // A row whose parent was not found gets an empty full code instead.
                    full = parent.isEmpty() ? QString() : parent + QLatin1Char('/') + code;
                }
                // A row without a parent still occupies its code in the table, so it is recorded
                // here under the bare code, though it cannot serve as a parent.
                owner[level].insert(code, full.isEmpty() ? code : full);
                if (!full.isEmpty()) {
                    // Rows with no full code are left out of `here`, so their own children find no
                    // parent at the next level and are left out too.
                    here.insert(q.value(0).toInt(), full);
                    byFullCode.insert(full, {level, q.value(0).toInt()});
                }
            }
            above = here;
        }
    }
};

// Writes the rows an analysis accepts as it accepts them (PlantImport::write): new
// specialisations and types when the first row names them, machines before their parts (the
// analysis takes the levels in order), a part's stock through the store's movement.
struct Writer {
    // Connection and options are held by reference and must outlive the Writer.
    Connection &c;
    PlantImport::Kind kind;
    const PlantImport::Options &options;
    // Points to a local of analyseAssets, so it is good only while that function runs. The other
    // kinds leave it null and do not use it.
    const Hierarchy *plant = nullptr;   // machines and parts: the plant before the import
    QHash<QString, QVariant> assets;    // full code -> key, of the rows written here
    QDate day;
    QTime time;

    Writer(Connection &connection, PlantImport::Kind k, const PlantImport::Options &o) : c(connection), kind(k), options(o)
    {
        // Day and time are settled once, so that the receipts of one import carry the same moment
        // however long the writing takes.
        day = options.receiptDate.isValid() ? options.receiptDate : Clock::today();
        time = options.receiptTime.isValid() ? options.receiptTime : Clock::time();
        // Seconds are dropped: 14:37:52 is stored as 14:37:00.
        time = QTime(time.hour(), time.minute());
    }

    // A new specialisation (SKILL) or type (SPP_TYPE) of code and name `text`; its key.
    QVariant reference(const QString &table, const QString &text)
    {
        // Any table other than SKILL is taken for SPP_TYPE, so a third kind of reference would
        // need its own key name here.
        const bool skill = table == QLatin1String("SKILL");
        return insertRow(c, table, {{QStringLiteral("code"), text}, {QStringLiteral("name"), text}},
                         skill ? QStringLiteral("ID_SK") : QStringLiteral("ID_SPPTP"));
    }

    // Expects values the analysis has accepted and completed: besides the file's columns they hold
    // what it worked out, such as ID_SK, ID_SPPTP, ELETMECC, or level and parent for assets.
    // Nothing is checked again here, and a DbError goes straight up to PlantImport::write.
    void write(const QHash<QString, QVariant> &values)
    {
        switch (kind) {
        case PlantImport::Kind::Skills:
            insertRow(c, QStringLiteral("SKILL"), columnsOf(values, {"code", "name", "description"}), QString());
            break;
        case PlantImport::Kind::PartTypes:
            insertRow(c, QStringLiteral("SPP_TYPE"), columnsOf(values, {"code", "name", "description"}), QString());
            break;
        case PlantImport::Kind::Suppliers:
            insertRow(c, QStringLiteral("SUPPLIER"),
                      columnsOf(values, {"code", "name", "city", "country", "phone", "mobile_phone", "fax", "e_mail", "description"}),
                      QString());
            break;
        case PlantImport::Kind::Operators:
            insertRow(c, QStringLiteral("OPERATOR"),
                      columnsOf(values, {"code", "first_name", "second_name", "mobile_phone", "hourly_cost", "extra_cost", "ID_SK"}),
                      QString());
            break;
        case PlantImport::Kind::SpareParts: {
            // A missing quantity reads as 0, which means no receipt and the price written directly
            // on the part.
            const double stock = values.value(QStringLiteral("quantity")).toDouble();
            const QVariant price = values.value(QStringLiteral("unit_cost"));
            auto columns = columnsOf(values, {"code", "name", "model", "description", "build_code", "serial", "A_position",
                                              "reorder_point", "min_reorder", "ELETMECC", "ID_SPPTP"});
            // A new part holds nothing; its stock comes in by the receipt, which sets its price.
            columns << qMakePair(QStringLiteral("quantity"), QVariant(0.0))
                    << qMakePair(QStringLiteral("unit_cost"), stock > 0 ? QVariant() : price);
            // For a stock of 10 at 2,50 the part goes in with quantity 0 and no price, and the
            // receipt below brings both. The key is asked back because the supply row and the
            // receipt refer to the part.
            const QVariant id = insertRow(c, QStringLiteral("SPARE_PART"), columns, QStringLiteral("ID_SPP"));
            // The key is present only when the row names a supplier and the analysis found it.
            if (values.contains(QStringLiteral("ID_SUP")))
                insertRow(c, QStringLiteral("PART_SUPPLY"),
                          {{QStringLiteral("code"), values.value(QStringLiteral("supplier_code"))},
                           {QStringLiteral("ID_SUP"), values.value(QStringLiteral("ID_SUP"))},
                           {QStringLiteral("ID_SPP"), id}},
                          QString());
            if (stock > 0) {
                // The part must already be inserted, since the movement works on its key. The
                // ADD_PICK row of the receipt is handed over as a callback; it captures by
                // reference, so it relies on the locals of this case.
                const StockMovement::Outcome outcome = StockMovement::apply(
                    c, StockMovement::Receipt, id, stock, price.toDouble(), [&] {
                        insertRow(c, QStringLiteral("ADD_PICK"),
                                  {{QStringLiteral("ID_SPP"), id}, {QStringLiteral("ID_OP"), options.receiptOperator},
                                   {QStringLiteral("A_date"), day}, {QStringLiteral("time"), time},
                                   {QStringLiteral("QUANTITY"), stock}, {QStringLiteral("ADDPICK"), QStringLiteral("A")},
                                   {QStringLiteral("PRICE"), price}},
                                  QStringLiteral("ID_ADDPCK"));
                    });
                // Throwing rather than skipping the part matters: PlantImport::write then does not
                // reach the release of its savepoint, so no part is kept with its stock missing.
                if (outcome != StockMovement::Posted)
                    throw DbError(QStringLiteral("Impossibile registrare il carico iniziale della parte %1.")
                                      .arg(values.value(QStringLiteral("code")).toString()));
            }
            break;
        }
        case PlantImport::Kind::PartSuppliers:
            insertRow(c, QStringLiteral("PART_SUPPLY"), columnsOf(values, {"code", "ID_SUP", "ID_SPP"}), QString());
            break;
        case PlantImport::Kind::Assets: {
            // The level chooses the table, and level - 1 the column of the parent's key.
            // "M1/P2/C3" has level 2: it goes into LEVEL2 with code "C3", code_prefix "M1/P2/C3"
            // and the key of "M1/P2" in ID_LV1.
            const int level = values.value(QStringLiteral("level")).toInt();
            const QString full = values.value(QStringLiteral("code")).toString();
            const QString code = full.section(QLatin1Char('/'), -1);
            static const char *const tables[] = {"MACHINE", "LEVEL1", "LEVEL2", "LEVEL3"};
            static const char *const keys[] = {"ID_MCHN", "ID_LV1", "ID_LV2", "ID_LV3"};
            QList<QPair<QString, QVariant>> columns{{QStringLiteral("code"), code},
                                                    {QStringLiteral("name"), values.value(QStringLiteral("name"))},
                                                    {QStringLiteral("description"), values.value(QStringLiteral("description"))}};
            if (level == 0) {
                columns << qMakePair(QStringLiteral("SHIFTS"), QVariant(values.value(QStringLiteral("shifts")).toInt()));
            } else {
                const QString parent = values.value(QStringLiteral("parent")).toString();
                // The parent is either a row written by this import or one the plant already had.
                // The analysis accepts a part only when one of the two holds; otherwise the lookup
                // would give key 0.
                const QVariant parentKey = assets.contains(parent) ? assets.value(parent)
                                                                   : QVariant(plant->byFullCode.value(parent).second);
                columns << qMakePair(QStringLiteral("code_prefix"), QVariant(full))
                        << qMakePair(QString::fromLatin1(keys[level - 1]), parentKey);
            }
            // Recorded under the full code because that is how the rows of the next level name
            // their parent.
            assets.insert(full, insertRow(c, QLatin1String(tables[level]), columns, QLatin1String(keys[level])));
            break;
        }
        }
    }
};

// ---- checking

// What one analysis works with.
struct Work {
    Connection &c;
    const CsvFile &file;
    const KindDef &def;
    HeaderMatch header;
    PlantImport::Plan &plan;
    const PlantImport::Options &options;
    Writer *writer;   // writes each row accepted; none for a preview

    // The title as the file writes it, so that messages use the user's own words; without that
    // column, the first title of the definition. `key` must be a column of the kind, as the
    // pointer is not tested.
    QString title(const QString &key) const { return header.title.value(key, def.column(key)->titles.first()); }

    void refuse(const CsvFile::Row &row, const QString &item, const QString &reason)
    {
        plan.refused.append(row.line, item, reason);
    }
    // The one place where preview and writing part ways. The row is in the plan before it is
    // inserted; if the insert throws, the whole analysis ends there.
    void add(const CsvFile::Row &row, const QString &item, const QString &note, const QHash<QString, QVariant> &values)
    {
        plan.added.append(row.line, item, note);
        if (writer)
            writer->write(values);
    }

    // The row's values as its columns read; false with the reason when one does not read.
    bool read(const CsvFile::Row &row, QHash<QString, QVariant> *values, QString *reason) const
    {
        // Empty fields past the header, as trailing separators leave, are ignored; one with text
        // means the row was split wrongly. With commas as separator and three titles, the row
        // A1,Pompa,12,50 has four fields, because the decimal comma was read as a separator, hence
        // the hint about quotes.
        for (int i = file.header.size(); i < row.fields.size(); ++i) {
            if (row.fields.at(i).isEmpty())
                continue;
            *reason = QStringLiteral("la riga ha %1 campi e l'intestazione %2").arg(row.fields.size()).arg(file.header.size());
            if (file.separator == QLatin1Char(','))
                *reason += QStringLiteral(": con la virgola come separatore, i numeri con i decimali vanno scritti tra "
                                          "virgolette (\"12,50\")");
            return false;
        }
        for (const Column &col : def.columns) {
            if (!header.position.contains(col.key))
                continue;
            QString text = row.fields.value(header.position.value(col.key));
            // An empty cell leaves no entry, and neither does a short row, whose missing fields
            // read as empty. So values->contains(key) means "the file gives a value", and the
            // analyses rely on this for optional columns.
            if (text.isEmpty())
                continue;
            const QString name = title(col.key);
            switch (col.value) {
            case Value::UpperText:
                // Done before the length is checked, because upper case can be longer: "ß" becomes
                // "SS".
                text = text.toUpper();
                Q_FALLTHROUGH();
            case Value::Text:
                if (col.size > 0 && text.size() > col.size) {
                    *reason = QStringLiteral("\"%1\" troppo lungo: al massimo %2 caratteri").arg(name).arg(col.size);
                    return false;
                }
                values->insert(col.key, text);
                break;
            case Value::Number:
            case Value::WholeNumber: {
                double v = 0;
                bool tooLarge = false;
                // A number refused for its size alone gets its own message; a text that is no
                // number fails here with tooLarge false and is caught by the next call.
                if (!ImportFormat::readNumber(text, col.key, &v, &tooLarge) && tooLarge) {
                    *reason = QStringLiteral("\"%1\": ").arg(name) + TypedInput::tooLargeMessage(ImportFormat::numberKind(col.key)).arg(text);
                    return false;
                }
                if (!ImportFormat::readNumber(text, col.key, &v)) {
                    *reason = QStringLiteral("\"%1\": \"%2\" non è un numero (i decimali si scrivono con la virgola, "
                                             "senza separatore delle migliaia)")
                                  .arg(name, text);
                    return false;
                }
                if (v < 0) {
                    *reason = QStringLiteral("\"%1\" non può essere negativo").arg(name);
                    return false;
                }
                // 2 equals its floor and passes; 2,5 has floor 2 and is refused.
                if (col.value == Value::WholeNumber && v != std::floor(v)) {
                    *reason = QStringLiteral("\"%1\" deve essere un numero intero").arg(name);
                    return false;
                }
                // Whole numbers are stored as double too, so a reader that needs an int converts
                // it.
                values->insert(col.key, v);
                break;
            }
            }
        }
        // Comes after the loop, so a value that does not read is reported ahead of one that is
        // missing. A required column absent from the header does not get this far: analyseWith
        // stops before the rows.
        for (const Column &col : def.columns)
            if (col.required && !values->contains(col.key)) {
                *reason = QStringLiteral("manca \"%1\"").arg(title(col.key));
                return false;
            }
        return true;
    }
};

// A code of a catalogue: unique in the plant and in the file, without "/".
bool checkCode(const QString &code, const QSet<QString> &existing, QHash<QString, int> &seen, QString *reason)
{
    // Tests in order and gives the first reason that applies. `seen` is only read here: callers
    // add a code once its row is accepted, so a refused row does not block a later, correct one
    // with the same code.
    if (code.contains(QLatin1Char('/')))
        *reason = QStringLiteral("il codice non può contenere \"/\"");
    else if (existing.contains(code))
        *reason = QStringLiteral("già presente nell'impianto");
    else if (seen.contains(code))
        *reason = QStringLiteral("ripetuto: già alla riga %1").arg(seen.value(code));
    else
        return true;
    return false;
}

// Specialisations of operators and types of parts: found by code or name, or added.
struct NewReferences {
    QString table;     // SKILL, SPP_TYPE
    QString what;      // "specializzazione", "tipologia"
    Reference known;
    Writer *writer;              // adds each one at once; none for a preview
    // Keeps the line so that the plan names the row that brought the reference in; later rows with
    // the same text add nothing.
    QHash<QString, int> added;   // text -> line of the first row naming it
    PlantImport::Rows rows;

    // The key of an existing one in *id (null for one to be added); false with the reason.
    bool resolve(const QString &text, int line, QVariant *id, QString *reason)
    {
        // Call it last among a row's checks: for an unknown text it lists a new reference, and
        // with a writer inserts it, which should not happen for a row that is then refused.
        const int found = known.find(text);
        if (found > 0) {
            *id = found;
            return true;
        }
        if (found < 0) {
            *reason = QStringLiteral("più di una %1 si chiama \"%2\": indicarne il codice").arg(what, text);
            return false;
        }
        // The text becomes the new entry's code, so it must obey the rule for codes; this also
        // keeps it from ever equalling the mark.
        if (text.contains(QLatin1Char('/'))) {
            *reason = QStringLiteral("%1 \"%2\" non valida: un codice non può contenere \"/\"").arg(what, text);
            return false;
        }
        // In a preview `known` does not change, so each row naming the same new text comes through
        // here; this test leaves one entry in the plan.
        if (!added.contains(text)) {
            added.insert(text, line);
            rows.append(line, text, QStringLiteral("nuova %1 (riga %2)").arg(what).arg(line), true);
        }
        *id = QVariant();
        if (writer) {
            // Written now, so that the rows that name it find it.
            *id = writer->reference(table, text);
            // Only byCode grows. If byName did too, a second text differing just in letter case
            // would be found during the write but listed as new in the preview, and the two plans
            // would not agree.
            known.byCode.insert(text, id->toInt());
        }
        return true;
    }
};

// Serves the kinds whose rows depend on nothing but their own code: specialisations, types of
// parts and suppliers.
void analyseCatalogue(Work &w, const QString &table, const QString &note)
{
    const QSet<QString> existing = codesOf(w.c, table);
    QHash<QString, int> seen;
    for (int r = 0; r < w.file.rowCount(); ++r) {
        const CsvFile::Row row = w.file.row(r);
        QHash<QString, QVariant> v;
        QString reason;
        // A failed read leaves the values read before the failure, so the refusal can often still
        // show code and name.
        const bool read = w.read(row, &v, &reason);
        const QString code = v.value(QStringLiteral("code")).toString();
        const QString item = itemText(code, v.value(QStringLiteral("name")));
        // The short circuit keeps the reason given by read() from being overwritten by
        // checkCode().
        if (!read || !checkCode(code, existing, seen, &reason)) {
            w.refuse(row, item, reason);
            continue;
        }
        seen.insert(code, row.line);
        w.add(row, item, note, v);
    }
}

void analyseOperators(Work &w)
{
    const QSet<QString> existing = codesOf(w.c, QStringLiteral("OPERATOR"));
    // `known` starts empty and is loaded on the next line; resolve() relies on it to tell existing
    // specialisations from new ones.
    NewReferences skills{QStringLiteral("SKILL"), QStringLiteral("specializzazione"), {}, w.writer, {}, {}};
    skills.known.load(w.c, QStringLiteral("SKILL"), QStringLiteral("ID_SK"));
    // If either of the two name columns is missing, both names are taken from the full name, and a
    // lone first or second name column is overwritten.
    const bool split = !w.header.position.contains(QStringLiteral("first_name"))
        || !w.header.position.contains(QStringLiteral("second_name"));
    QHash<QString, int> seen;
    for (int r = 0; r < w.file.rowCount(); ++r) {
        const CsvFile::Row row = w.file.row(r);
        QHash<QString, QVariant> v;
        QString reason;
        bool ok = w.read(row, &v, &reason);
        const QString code = v.value(QStringLiteral("code")).toString();
        if (ok && split) {
            // "MARIO ROSSI": the first word is the name, the rest the surname.
            const QString full = v.value(QStringLiteral("fullname")).toString().simplified();
            // "MARIO DE ROSSI" has its first blank at 5 and gives "MARIO" and "DE ROSSI".
            // simplified() has left single blanks, so the rest starts with a letter. One word
            // alone leaves the surname empty and the row is refused below.
            const int blank = full.indexOf(QLatin1Char(' '));
            v.insert(QStringLiteral("first_name"), blank < 0 ? full : full.left(blank));
            v.insert(QStringLiteral("second_name"), blank < 0 ? QString() : full.mid(blank + 1));
        }
        const QString first = v.value(QStringLiteral("first_name")).toString(),
                      second = v.value(QStringLiteral("second_name")).toString();
        const QString item = itemText(code, QString(first + QLatin1Char(' ') + second).trimmed());
        // These tests cover both ways of giving the name: a name cut out of the full name has not
        // been read as a column of its own, so its presence and length are checked here.
        if (ok && first.isEmpty()) {
            ok = false;
            reason = QStringLiteral("manca il nome");
        } else if (ok && second.isEmpty()) {
            ok = false;
            reason = QStringLiteral("manca il cognome");
        } else if (ok && first.size() > 20) {
            ok = false;
            reason = QStringLiteral("nome troppo lungo: al massimo 20 caratteri");
        }
        ok = ok && checkCode(code, existing, seen, &reason);
        QVariant skill;
        // Last on purpose: a row refused for its name or code must not bring a new specialisation
        // into the plan or the table.
        ok = ok && skills.resolve(v.value(QStringLiteral("skill")).toString(), row.line, &skill, &reason);
        if (!ok) {
            w.refuse(row, item, reason);
            continue;
        }
        // Null in a preview when the specialisation is new; during a write it is the key just
        // inserted.
        v.insert(QStringLiteral("ID_SK"), skill);
        seen.insert(code, row.line);
        w.add(row, item, QStringLiteral("nuovo operatore, ") + v.value(QStringLiteral("skill")).toString(), v);
    }
    // The new references are collected apart and joined once, since prepending moves the places of
    // all the rows already in the plan.
    w.plan.added.prepend(skills.rows);
}

void analyseSpareParts(Work &w)
{
    Reference parts;
    // Loaded without names: only the codes are wanted, to refuse parts the plant already has.
    parts.load(w.c, QStringLiteral("SPARE_PART"), QStringLiteral("ID_SPP"), false);
    const QSet<QString> existing(parts.byCode.keyBegin(), parts.byCode.keyEnd());
    NewReferences types{QStringLiteral("SPP_TYPE"), QStringLiteral("tipologia"), {}, w.writer, {}, {}};
    types.known.load(w.c, QStringLiteral("SPP_TYPE"), QStringLiteral("ID_SPPTP"));
    Reference suppliers;
    suppliers.load(w.c, QStringLiteral("SUPPLIER"), QStringLiteral("ID_SUP"));
    QHash<QString, int> seen;
    for (int r = 0; r < w.file.rowCount(); ++r) {
        const CsvFile::Row row = w.file.row(r);
        QHash<QString, QVariant> v;
        QString reason;
        bool ok = w.read(row, &v, &reason);
        const QString code = v.value(QStringLiteral("code")).toString();
        const QString item = itemText(code, v.value(QStringLiteral("name")));
        ok = ok && checkCode(code, existing, seen, &reason);
        const QString kind = v.value(QStringLiteral("class")).toString();
        // Turns the class into the one letter the table stores. Only these four spellings, in
        // upper case, pass; an empty cell is refused as well.
        if (ok) {
            if (kind == QLatin1String("E") || kind == QLatin1String("ELETTRICO"))
                v.insert(QStringLiteral("ELETMECC"), QStringLiteral("E"));
            else if (kind == QLatin1String("M") || kind == QLatin1String("MECCANICO"))
                v.insert(QStringLiteral("ELETMECC"), QStringLiteral("M"));
            else {
                ok = false;
                reason = QStringLiteral("\"%1\" non valido: scrivere Elettrico o Meccanico (oppure E o M)")
                             .arg(w.title(QStringLiteral("class")));
            }
        }
        const double stock = v.value(QStringLiteral("quantity")).toDouble();
        // The price is asked for only when there is stock, because the receipt needs one. A price
        // of 0 passes: the test is whether the file gives a value, not how large it is.
        if (ok && stock > 0 && !v.contains(QStringLiteral("unit_cost"))) {
            ok = false;
            reason = QStringLiteral("giacenza senza \"%1\": serve per il carico iniziale").arg(w.title(QStringLiteral("unit_cost")));
        } else if (ok && stock > 0 && w.options.receiptOperator.isNull()) {
            ok = false;
            reason = QStringLiteral("manca l'operatore del carico iniziale: sceglierlo nella finestra "
                                    "(se non ce ne sono, importare prima gli operatori)");
        }
        // The supplier is optional. Unlike the type, an unknown one is refused rather than added,
        // and so is a name that several suppliers share.
        if (ok && v.contains(QStringLiteral("supplier"))) {
            const QString name = v.value(QStringLiteral("supplier")).toString();
            const int found = suppliers.find(name);
            if (found <= 0) {
                ok = false;
                reason = found == 0 ? QStringLiteral("fornitore sconosciuto: \"%1\" (importare prima i fornitori)").arg(name)
                                    : QStringLiteral("più di un fornitore si chiama \"%1\": indicarne il codice").arg(name);
            } else {
                v.insert(QStringLiteral("ID_SUP"), found);
                // Without a supplier's code for the part, the supply row takes the part's own
                // code.
                if (!v.contains(QStringLiteral("supplier_code")))
                    v.insert(QStringLiteral("supplier_code"), code);
            }
        }
        QVariant type;
        // After the other checks, for the same reason as with operators: a refused part must not
        // leave a new type behind.
        ok = ok && types.resolve(v.value(QStringLiteral("type")).toString(), row.line, &type, &reason);
        if (!ok) {
            w.refuse(row, item, reason);
            continue;
        }
        v.insert(QStringLiteral("ID_SPPTP"), type);
        seen.insert(code, row.line);
        QString note = QStringLiteral("nuova parte di ricambio");
        // Fifteen significant digits show a stock of 1234567 in full; the default of six would
        // turn it into exponent form.
        if (stock > 0)
            note += QStringLiteral(", carico iniziale di %1 a %2")
                        .arg(QLocale().toString(stock, 'g', 15), QLocale().toCurrencyString(v.value(QStringLiteral("unit_cost")).toDouble()));
        w.add(row, item, note, v);
    }
    w.plan.added.prepend(types.rows);
}

// Links parts to suppliers that both exist already; nothing is created for an unknown one. Parts
// are named by code only, suppliers by code or name.
void analysePartSuppliers(Work &w)
{
    Reference parts, suppliers;
    parts.load(w.c, QStringLiteral("SPARE_PART"), QStringLiteral("ID_SPP"), false);
    suppliers.load(w.c, QStringLiteral("SUPPLIER"), QStringLiteral("ID_SUP"));
    // A link is identified by its two keys, not by the supplier's code for the part, so a second
    // code for the same pair is refused.
    QSet<QPair<int, int>> existing;
    {
        Query q(w.c, QStringLiteral("select ID_SPP, ID_SUP from PART_SUPPLY"));
        q.exec();
        while (q.next())
            existing.insert({q.value(0).toInt(), q.value(1).toInt()});
    }
    // Keyed by the keys found rather than by the file's text, so two rows giving the same supplier
    // once by code and once by name count as a repetition.
    QHash<QPair<int, int>, int> seen;
    for (int r = 0; r < w.file.rowCount(); ++r) {
        const CsvFile::Row row = w.file.row(r);
        QHash<QString, QVariant> v;
        QString reason;
        bool ok = w.read(row, &v, &reason);
        const QString part = v.value(QStringLiteral("part")).toString(), supplier = v.value(QStringLiteral("supplier")).toString();
        const QString item = part + QStringLiteral(" — ") + supplier;
        // Looked up even when the row did not read; the tests on `ok` below keep the first reason.
        const int partId = parts.byCode.value(part), supplierId = suppliers.find(supplier);
        if (ok && partId == 0) {
            ok = false;
            reason = QStringLiteral("ricambio sconosciuto: \"%1\"").arg(part);
        } else if (ok && supplierId <= 0) {
            ok = false;
            reason = supplierId == 0 ? QStringLiteral("fornitore sconosciuto: \"%1\"").arg(supplier)
                                     : QStringLiteral("più di un fornitore si chiama \"%1\": indicarne il codice").arg(supplier);
        } else if (ok && existing.contains({partId, supplierId})) {
            ok = false;
            reason = QStringLiteral("già presente nell'impianto");
        } else if (ok && seen.contains({partId, supplierId})) {
            ok = false;
            reason = QStringLiteral("ripetuto: già alla riga %1").arg(seen.value({partId, supplierId}));
        }
        if (!ok) {
            w.refuse(row, item, reason);
            continue;
        }
        seen.insert({partId, supplierId}, row.line);
        v.insert(QStringLiteral("ID_SPP"), partId);
        v.insert(QStringLiteral("ID_SUP"), supplierId);
        w.add(row, item, QStringLiteral("nuovo fornitore del ricambio"), v);
    }
}

// Works in two passes. The first checks what a row shows by itself and sorts the rows by level;
// the second takes the levels from machines downwards and checks each row against the plant and
// the rows accepted so far. Parents are thus decided, and written, before the parts that name
// them.
void analyseAssets(Work &w)
{
    Hierarchy plant;
    plant.load(w.c);
    // The Writer looks up the keys of existing parents here, so it must be set before the first
    // row is added.
    if (w.writer)
        w.writer->plant = &plant;
    // A row whose code reads, kept until its level's turn by its index alone (its values are read
    // again then), so that a large file is not held twice.
    struct Candidate {
        int index;
        QString full;
    };
    QList<Candidate> candidates[4];
    for (int r = 0; r < w.file.rowCount(); ++r) {
        const CsvFile::Row row = w.file.row(r);
        QHash<QString, QVariant> v;
        QString reason;
        const bool read = w.read(row, &v, &reason);
        const QString full = v.value(QStringLiteral("code")).toString();
        const QString item = itemText(full, v.value(QStringLiteral("name")));
        // The number of pieces gives the level: "M1" is a machine, "M1/P2" a first level part, and
        // four pieces the deepest part allowed.
        const QStringList pieces = full.split(QLatin1Char('/'));
        if (read && pieces.size() > 4)
            reason = QStringLiteral("troppi livelli: al massimo la macchina e tre livelli di parti");
        else if (read && pieces.contains(QString()))
            reason = QStringLiteral("codice vuoto fra due \"/\" o in cima o in fondo al codice completo");
        else if (read) {
            // The limit of 8 holds for each piece, not for the full code, because each table
            // stores only the last piece as its code.
            for (const QString &piece : pieces)
                if (piece.size() > 8) {
                    reason = QStringLiteral("il codice %1 è più lungo di 8 caratteri").arg(piece);
                    break;
                }
        }
        if (!read || !reason.isEmpty()) {
            w.refuse(row, item, reason);
            continue;
        }
        // Splitting gives at least one piece and more than four were refused above, so the index
        // is between 0 and 3.
        candidates[pieces.size() - 1] << Candidate{r, full};
    }
    // Parents before children, whatever the order of the file.
    QHash<QString, int> accepted, refused;   // full code -> line
    for (int level = 0; level < 4; ++level) {
        // Starts anew at each level, since a code must be unique within its own table: a machine
        // and a part may both be called "M1". It holds the position in `here`, from which the
        // refusal gets both line and full code.
        QHash<QString, int> used;   // code -> the candidate of this file that took it
        const QList<Candidate> &here = candidates[level];
        for (int at = 0; at < here.size(); ++at) {
            const Candidate &cand = here.at(at);
            const CsvFile::Row row = w.file.row(cand.index);
            QHash<QString, QVariant> values;
            QString unused;
            // The same row read without error in the first pass, so the result needs no test.
            w.read(row, &values, &unused);
            const QStringList pieces = cand.full.split(QLatin1Char('/'));
            const QString code = pieces.last();
            // For "M1/P2/C3" at level 2 the first two pieces give the parent "M1/P2". A machine
            // takes none and has an empty parent.
            const QString parent = pieces.mid(0, level).join(QLatin1Char('/'));
            const QString item = itemText(cand.full, values.value(QStringLiteral("name")));
            const double shifts = values.value(QStringLiteral("shifts")).toDouble();
            QString reason;
            // The first reason that applies is given, from the most exact on. A full code already
            // present also has its last piece in `owner`, so testing that first would report a
            // clash of codes instead of a repetition. With "M1/P2" in the plant, "M3/P2" is
            // refused because P2 is taken at that level.
            if (plant.byFullCode.contains(cand.full))
                reason = QStringLiteral("già presente nell'impianto");
            else if (accepted.contains(cand.full))
                reason = QStringLiteral("ripetuto: già alla riga %1").arg(accepted.value(cand.full));
            else if (plant.owner[level].contains(code))
                reason = QStringLiteral("il codice %1 è già usato nell'impianto da %2 (ogni %3 ha un codice suo)")
                             .arg(code, plant.owner[level].value(code), levelName(level));
            else if (used.contains(code))
                reason = QStringLiteral("il codice %1 è già usato alla riga %2 da %3 (ogni %4 ha un codice suo)")
                             .arg(code)
                             .arg(w.file.lineOf(here.at(used.value(code)).index))
                             .arg(here.at(used.value(code)).full, levelName(level));
            else if (level == 0 && !values.contains(QStringLiteral("shifts")))
                reason = QStringLiteral("mancano i turni al giorno della macchina");
            else if (level == 0 && (shifts < 1 || shifts > 3))
                reason = QStringLiteral("turni al giorno: un numero intero da 1 a 3");
            else if (level > 0 && !plant.byFullCode.contains(parent) && !accepted.contains(parent))
                reason = refused.contains(parent)
                    ? QStringLiteral("la parte superiore %1 è stata rifiutata (riga %2)").arg(parent).arg(refused.value(parent))
                    : QStringLiteral("manca la parte superiore %1").arg(parent);
            if (!reason.isEmpty()) {
                // Keeps the line of the first refusal, which is the one a child's message then
                // names.
                if (!refused.contains(cand.full))
                    refused.insert(cand.full, row.line);
                w.refuse(row, item, reason);
                continue;
            }
            // From here on the row counts as a possible parent for the next level and as a taken
            // code for this one. Refused rows take neither place.
            accepted.insert(cand.full, row.line);
            used.insert(code, at);
            // Level and parent are not columns of the file; Writer::write reads them to choose the
            // table and find the parent's key.
            values.insert(QStringLiteral("level"), level);
            values.insert(QStringLiteral("parent"), parent);
            w.add(row, item, level == 0 ? QStringLiteral("nuova macchina")
                                        : QStringLiteral("nuova %1 di %2").arg(levelName(level), parent), values);
        }
    }
}

} // namespace

// ---- the rows of a plan

PlantImport::Row PlantImport::Rows::at(int index) const
{
    // An entry holds byte places in the shared UTF-8 text, so the strings are made anew at each
    // call. `index` must be within the entries.
    const Entry &e = m_entries.at(index);
    return Row{e.line, QString::fromUtf8(m_text.constData() + e.item, e.itemEnd - e.item),
               QString::fromUtf8(m_text.constData() + e.note, e.noteEnd - e.note), e.reference};
}

// Gives the start and the end, one past the last byte, counted in bytes of UTF-8 and not in
// characters: a dash "—" takes three. Places have 32 bits, so the text of one list must stay below
// 4 GB.
QPair<quint32, quint32> PlantImport::Rows::store(const QString &text)
{
    const quint32 from = quint32(m_text.size());
    m_text.append(text.toUtf8());
    return {from, quint32(m_text.size())};
}

void PlantImport::Rows::append(int line, const QString &item, const QString &note, bool reference)
{
    // Most notes repeat ("nuova parte di ricambio", "già presente nell'impianto"): each is held
    // once, as long as there are few different ones.
    QPair<quint32, quint32> noteAt;
    const auto known = m_notes.constFind(note);
    if (known != m_notes.cend()) {
        noteAt = *known;
    } else {
        noteAt = store(note);
        // Reasons that quote a line or a code differ from row to row. After 1024 different notes,
        // new ones are stored but no longer remembered, so the index stops growing; those already
        // in it are still shared.
        if (m_notes.size() < 1024)
            m_notes.insert(note, noteAt);
    }
    const QPair<quint32, quint32> itemAt = store(item);
    m_entries.append(Entry{line, itemAt.first, itemAt.second, noteAt.first, noteAt.second, reference});
}

void PlantImport::Rows::prepend(const Rows &other)
{
    // The other list's text goes in front, so its places stay good and ours move by its length:
    // with 40 bytes in front, an item at 10 to 18 is found at 50 to 58.
    const quint32 shift = quint32(other.m_text.size());
    QVector<Entry> entries = other.m_entries;
    entries.reserve(other.m_entries.size() + m_entries.size());
    for (Entry e : std::as_const(m_entries)) {
        e.item += shift;
        e.itemEnd += shift;
        e.note += shift;
        e.noteEnd += shift;
        entries.append(e);
    }
    m_entries = entries;
    // Must go with the shift above: entries and text are out of step until both are done.
    m_text.prepend(other.m_text);
    // Old places would point into the wrong text. Notes appended later are simply stored afresh.
    m_notes.clear();   // their places moved
}

// Moves only the entries; the text stays where it is, so their places remain good. The sort is
// stable, so entries with the same line keep the order they were added in.
void PlantImport::Rows::sortByLine(bool referencesFirst)
{
    std::stable_sort(m_entries.begin(), m_entries.end(), [referencesFirst](const Entry &a, const Entry &b) {
        // A new reference has the same line as the row that first names it, so the line alone
        // could not put it first.
        if (referencesFirst && a.reference != b.reference)
            return a.reference;
        return a.line < b.line;
    });
}

// Depends on the order of the entries, so lists to be compared must be sorted the same way. Notes
// and the reference flag do not enter: lists that differ only in these give the same digest.
QByteArray PlantImport::Rows::digest() const
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const Entry &e : m_entries) {
        // The raw bytes of the line number, in the machine's own byte order: fit for comparing two
        // plans in the program, not for exchange between machines.
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(&e.line), sizeof e.line));
        hash.addData(QByteArrayView(m_text.constData() + e.item, e.itemEnd - e.item));
        hash.addData(QByteArrayView("\n", 1));
    }
    return hash.result();
}

// Counts the space reserved rather than the space filled, and leaves out the index of notes.
qint64 PlantImport::Rows::bytesHeld() const
{
    return m_entries.capacity() * qint64(sizeof(Entry)) + m_text.capacity();
}

// ---- analysis and writing

namespace {

// The analysis behind both preview and write. With a null `writer` it only reads the database;
// with one it inserts as it goes, and the caller must have a savepoint open to undo it.
PlantImport::Plan analyseWith(Connection &connection, PlantImport::Kind kind, const CsvFile &file,
                              const PlantImport::Options &options, Writer *writer)
{
    using Kind = PlantImport::Kind;
    PlantImport::Plan plan;
    plan.kind = kind;
    const KindDef &def = ImportFormat::definition(kind);
    // Work refers to the local plan, so what the functions below append lands directly in the plan
    // returned.
    Work w{connection, file, def, ImportFormat::match(def, file.header), plan, options, writer};
    plan.ignored = w.header.ignored;
    for (const QString &title : file.header)
        if (!title.isEmpty() && !w.header.ignored.contains(title))
            plan.recognised << title;
    // Without a required column no row could pass, so the plan carries one problem for the whole
    // file and no rows at all.
    if (!w.header.missing.isEmpty()) {
        plan.problem = QStringLiteral("Nel file mancano le colonne %1: senza di esse non si può importare nulla come \"%2\".")
                           .arg(w.header.missing.join(QStringLiteral(", ")), def.name);
        return plan;
    }
    switch (kind) {
    case Kind::Assets: analyseAssets(w); break;
    case Kind::Skills: analyseCatalogue(w, QStringLiteral("SKILL"), QStringLiteral("nuova specializzazione")); break;
    case Kind::PartTypes: analyseCatalogue(w, QStringLiteral("SPP_TYPE"), QStringLiteral("nuova tipologia")); break;
    case Kind::Suppliers: analyseCatalogue(w, QStringLiteral("SUPPLIER"), QStringLiteral("nuovo fornitore")); break;
    case Kind::Operators: analyseOperators(w); break;
    case Kind::SpareParts: analyseSpareParts(w); break;
    case Kind::PartSuppliers: analysePartSuppliers(w); break;
    }
    // Assets are refused in two passes and level by level, so their lines do not come in order by
    // themselves.
    plan.refused.sortByLine(false);
    // New specialisations and types first (they are written first), then the rows in file order.
    plan.added.sortByLine(true);
    return plan;
}

} // namespace

// With no Writer nothing is inserted, so a preview may be repeated freely, for instance after
// other options are chosen.
PlantImport::Plan PlantImport::analyse(Connection &connection, Kind kind, const CsvFile &file, const Options &options)
{
    return analyseWith(connection, kind, file, options, nullptr);
}

// Writes a plan the user has seen, provided the same analysis still gives it. False means nothing
// was kept: either the plan could not be written, and *current is untouched, or the plan has
// changed, and *current holds the new one to show. Database errors come out as DbError.
bool PlantImport::write(Connection &c, const Plan &plan, const CsvFile &file, const Options &options, Plan *current)
{
    if (!plan.canWrite())
        return false;
    // The mark that keeps other imports out and every row: all of it stays, or nothing does.
    Savepoint savepoint(c);
    // Declared outside the try because both are needed after it: the plan for the comparison, the
    // mark's key for its deletion.
    Plan now;
    QVariant lock;
    try {
        // Must come before the analysis: what that reads of the plant is then not altered by
        // another import while the rows are written.
        lock = insertRow(c, QStringLiteral("SKILL"),
                         {{QStringLiteral("code"), LockCode}, {QStringLiteral("name"), QStringLiteral("IMPORTAZIONE IN CORSO")}},
                         QStringLiteral("ID_SK"));
        // The plant as it is now that no other import can write, checked row by row as the rows
        // are written (a file is never held twice in memory); undone when the plan has changed since.
        Writer writer(c, plan.kind, options);
        now = analyseWith(c, plan.kind, file, options, &writer);
    } catch (const DbError &e) {
        // Only conflicts with another desk get the message that invites a retry; any other
        // database error goes on unchanged.
        if (heldElsewhere(e))
            throw e.reworded(collisionMessage());
        throw;
    }
    // Compared after the rows are written, since plan and rows come from the same pass. A
    // difference means that the file, the options or the plant are not as they were at the
    // preview.
    const bool same = now.signature() == plan.signature() && now.problem == plan.problem;
    if (same) {
        // The mark is deleted before the savepoint is released, so it is not among the rows kept.
        // On the other branch the rollback takes it away with the rest.
        Query unlock(c, QStringLiteral("delete from SKILL where ID_SK = :ID"));
        unlock.bind(QStringLiteral("ID"), lock).exec();
        savepoint.release();
    } else {
        savepoint.rollback();
    }
    // Filled in on success too; after an exception it keeps its old content.
    if (current)
        *current = now;
    return same;
}

// Used by write() in place of the database's own text, both for rows held by another desk and for
// duplicate keys.
QString PlantImport::collisionMessage()
{
    return QStringLiteral("Un'altra postazione sta importando o modificando gli stessi dati e non ha ancora confermato: "
                          "non è stato importato nulla e il file con la sua anteprima resta pronto per riprovare tra poco.");
}
