/*
 * Turns the table names, column names, flag letters and operation letters of the change log into
 * Italian words, either as C++ strings or as SQL case expressions. The constant tables at the top
 * are the common source: the lookups search them and most of the SQL builders write out the same
 * entries, so a text computed by the database reads like one computed here. Titles and flags are
 * gathered into hashes on first use and stay unchanged afterwards. A table, column or operation
 * without an entry is shown under its raw name, while a flag without one gives an empty text.
 */
#include "LogVocabulary.h"

#include "data/ChangeLogSchema.h"
#include "data/DataModule.h"
#include "data/SqlText.h"

#include <QHash>
#include <QSet>

namespace LogVocabulary {

namespace {

// One table of the log and the words for a single record of it. The words are UTF-8, since some
// have accents ("Attività eseguita"), so they must be read with fromUtf8; the table names are
// plain ASCII and can be compared as Latin-1.
struct Kind {
    const char *table;
    const char *name;
};

// In the order of the tiles that open them.
const Kind kKinds[] = {
    {"OPERATOR", "Operatore"},
    {"SPARE_PART", "Parte di ricambio"},
    {"PART_VAR", "Variabile del ricambio"},
    {"PART_SUPPLY", "Fornitore del ricambio"},
    {"MACHINE", "Macchina"},
    {"LEVEL1", "Parte funzionale di livello 1"},
    {"LEVEL2", "Parte funzionale di livello 2"},
    {"LEVEL3", "Parte funzionale di livello 3"},
    {"SUPPLIER", "Fornitore"},
    {"SPP_MCHN", "Ricambio installato sulla macchina"},
    {"SPP_LV1", "Ricambio installato sulla parte di livello 1"},
    {"SPP_LV2", "Ricambio installato sulla parte di livello 2"},
    {"SPP_LV3", "Ricambio installato sulla parte di livello 3"},
    {"ADD_PICK", "Movimento di magazzino"},
    {"WORK_ORDER", "Modulo Guasto"},
    {"WO_CLOSURE", "Chiusura del Modulo Guasto"},
    {"SPARE_PART_COST", "Ricambio usato"},
    {"OPERATOR_COST", "Manodopera interna"},
    {"SUPPLIER_COST", "Fornitore esterno"},
    {"EXTRA_COST", "Spesa extra"},
    {"SKILL", "Specializzazione"},
    {"SPP_TYPE", "Tipologia di ricambio"},
    {"P_VARIABLE", "Variabile caratteristica"},
    {"PM_PLAN", "Piano di manutenzione"},
    {"PM_TASK", "Attività del piano"},
    {"PM_PLAN_PART", "Ricambio del piano"},
    {"PM_READING", "Lettura contaore"},
    {"PM_EXECUTION", "Esecuzione preventiva"},
    {"PM_EXEC_OPERATOR", "Operatore dell'esecuzione"},
    {"PM_EXEC_TASK", "Attività eseguita"},
    {"PM_EXEC_PART", "Ricambio dell'esecuzione"},
    {"SYSUSERS", "Utente"},
};

// A heading and the tables gathered under it, in constant form; groups() converts each entry to
// the Group it returns.
struct Group_ {
    const char *title;
    // The list refers to an array that lives as long as kGroups only because the entries are
    // initialised as plain aggregates. With a constructor taking the list, the array would be gone
    // once the constructor returned, and groups() would read freed memory.
    std::initializer_list<const char *> tables;
};
// The order here is the order groups() returns. A table should stand in one group only, as nothing
// removes a repeated one.
const Group_ kGroups[] = {
    {"Operatori", {"OPERATOR"}},
    {"Parti di ricambio", {"SPARE_PART", "PART_VAR", "PART_SUPPLY"}},
    {"Macchine e parti funzionali", {"MACHINE", "LEVEL1", "LEVEL2", "LEVEL3"}},
    {"Fornitori", {"SUPPLIER"}},
    {"Ricambi installati", {"SPP_MCHN", "SPP_LV1", "SPP_LV2", "SPP_LV3"}},
    {"Movimenti di magazzino", {"ADD_PICK"}},
    {"Moduli Guasto", {"WORK_ORDER", "WO_CLOSURE", "SPARE_PART_COST", "OPERATOR_COST", "SUPPLIER_COST"}},
    {"Spese extra", {"EXTRA_COST"}},
    {"Specializzazioni", {"SKILL"}},
    {"Tipologie di ricambio", {"SPP_TYPE"}},
    {"Variabili caratteristiche", {"P_VARIABLE"}},
    {"Piani di manutenzione", {"PM_PLAN", "PM_TASK", "PM_PLAN_PART"}},
    {"Letture contaore", {"PM_READING"}},
    {"Esecuzioni preventive", {"PM_EXECUTION", "PM_EXEC_OPERATOR", "PM_EXEC_TASK", "PM_EXEC_PART"}},
    {"Utenti", {"SYSUSERS"}},
};

// Fields as the windows title them, by table; "*" holds the titles shared by every table that has
// the column and does not title it otherwise.
const QHash<QString, QString> &titles()
{
    // Built once, at the first call, and shared by every later one; the language makes this
    // initialisation safe across threads.
    static const QHash<QString, QString> all = [] {
        // Keys are "TABLE.column", or "*.column" for a shared title, and are case sensitive: that
        // is why both "quantity" and "QUANTITY" are listed. If a key is written twice, the later
        // pair replaces the earlier one on insertion.
        const char *const pairs[][2] = {
            {"*.code", "Codice"},
            {"*.name", "Nome"},
            {"*.description", "Descrizione"},
            {"*.code_prefix", "Codice completo"},
            {"*.notes", "Note"},
            {"*.note", "Note"},
            {"*.ID_MCHN", "Macchina"},
            {"*.ID_LV1", "Parte di livello 1"},
            {"*.ID_LV2", "Parte di livello 2"},
            {"*.ID_LV3", "Parte di livello 3"},
            {"*.ID_SPP", "Ricambio"},
            {"*.ID_OP", "Operatore"},
            {"*.ID_SUP", "Fornitore"},
            {"*.ID_SK", "Specializzazione"},
            {"*.ID_SPPTP", "Tipologia"},
            {"*.ID_VAR", "Variabile"},
            {"*.ID_WO", "Modulo Guasto"},
            {"*.ID_PLAN", "Piano"},
            {"*.ID_EXEC", "Esecuzione"},
            {"*.ID_USER", "Utente"},
            {"*.ID_ADDPCK", "Movimento"},
            {"*.A_date", "Data"},
            {"*.time", "Ora"},
            {"*.quantity", "Quantità"},
            {"*.QUANTITY", "Quantità"},
            {"*.COST", "Costo"},
            {"*.hours", "Ore"},
            {"*.position", "N."},
            {"*.text", "Attività"},
            {"MACHINE.SHIFTS", "Turni al giorno"},
            {"WORK_ORDER.ID_OP", "Richiesto da"},
            {"WORK_ORDER.code_prefix", "Parte guastata"},
            {"WORK_ORDER.start_date", "Data d'apertura"},
            {"WORK_ORDER.start_time", "Ora d'apertura"},
            {"WORK_ORDER.short_descr", "Breve descrizione"},
            {"WORK_ORDER.SUPCOST", "Costo fornitori esterni"},
            {"WORK_ORDER.OPECOST", "Costo operatori"},
            {"WORK_ORDER.SPPCOST", "Costo ricambi"},
            {"WORK_ORDER.STATUS", "Stato"},
            {"WORK_ORDER.MACHINE_STATUS", "Stato macchina"},
            {"WORK_ORDER.PRIORITY", "Gravità del guasto"},
            {"WO_CLOSURE.end_date", "Data di chiusura"},
            {"WO_CLOSURE.end_time", "Ora di chiusura"},
            {"WO_CLOSURE.result", "Risultato"},
            {"SPARE_PART_COST.COST", "Totale"},
            {"OPERATOR_COST.hours", "Ore ordinarie"},
            {"OPERATOR_COST.extra_time", "Ore straordinarie"},
            {"OPERATOR_COST.COST", "Totale"},
            {"SPARE_PART.model", "Modello"},
            {"SPARE_PART.serial", "Seriale"},
            {"SPARE_PART.build_code", "Codice costruttore"},
            {"SPARE_PART.unit_cost", "Prezzo attuale"},
            {"SPARE_PART.quantity", "Quantità a magazzino"},
            {"SPARE_PART.min_reorder", "Lotto di riordino"},
            {"SPARE_PART.reorder_point", "Livello di riordino"},
            {"SPARE_PART.A_position", "Posizione in magazzino"},
            {"SPARE_PART.ELETMECC", "Elettrico o Meccanico"},
            {"ADD_PICK.ADDPICK", "Operazione"},
            {"ADD_PICK.PRICE", "Prezzo"},
            {"P_VARIABLE.symbol", "Simbolo"},
            {"PART_VAR.a_value", "Valore"},
            {"PART_SUPPLY.code", "Codice presso fornitore"},
            {"SPP_MCHN.quantity", "Quantità installata"},
            {"SPP_LV1.quantity", "Quantità installata"},
            {"SPP_LV2.quantity", "Quantità installata"},
            {"SPP_LV3.quantity", "Quantità installata"},
            {"SPP_MCHN.criticality", "Livello di criticità"},
            {"SPP_LV1.criticality", "Livello di criticità"},
            {"SPP_LV2.criticality", "Livello di criticità"},
            {"SPP_LV3.criticality", "Livello di criticità"},
            {"OPERATOR.first_name", "Nome"},
            {"OPERATOR.second_name", "Cognome"},
            {"OPERATOR.mobile_phone", "Numero di telefono"},
            {"OPERATOR.hourly_cost", "Tariffa oraria"},
            {"OPERATOR.extra_cost", "Tariffa di straordinario"},
            {"SUPPLIER.name", "Ragione sociale"},
            {"SUPPLIER.city", "Indirizzo"},
            {"SUPPLIER.country", "Nazione"},
            {"SUPPLIER.phone", "Telefono"},
            {"SUPPLIER.mobile_phone", "Cellulare"},
            {"SUPPLIER.fax", "Fax"},
            {"SUPPLIER.e_mail", "E-Mail"},
            {"EXTRA_COST.expense_value", "Spese sostenuta"},
            {"EXTRA_COST.A_date", "Data della spesa"},
            {"SYSUSERS.FIRST_NAME", "Nome"},
            {"SYSUSERS.SECOND_NAME", "Cognome"},
            {"SYSUSERS.USERNAME", "User Name"},
            {"SYSUSERS.PASSWORD", "Password"},
            {"SYSUSERS.PERMISSION", "Permessi"},
            {"PM_PLAN.code_prefix", "Macchina o parte"},
            {"PM_PLAN.title", "Titolo"},
            {"PM_PLAN.duration", "Durata stimata (ore)"},
            {"PM_PLAN.every", "Ogni"},
            {"PM_PLAN.unit", "Unità dell'intervallo"},
            {"PM_PLAN.every_hours", "Ogni (ore di moto)"},
            {"PM_PLAN.from_date", "A partire dal"},
            {"PM_PLAN.from_hours", "Ore di moto alla partenza"},
            {"PM_PLAN.SUSPENDED", "Stato"},
            {"PM_READING.A_date", "Data della lettura"},
            {"PM_READING.hours", "Ore del contaore"},
            {"PM_READING.total_hours", "Ore di moto totali"},
            {"PM_READING.REPLACED", "Contatore sostituito"},
            {"PM_EXECUTION.occurrence", "Scadenza n."},
            {"PM_EXECUTION.due_date", "Scadenza"},
            {"PM_EXECUTION.A_date", "Data dell'esecuzione"},
            {"PM_EXECUTION.time", "Ora dell'esecuzione"},
            {"PM_EXECUTION.hours", "Ore di moto"},
            {"PM_EXECUTION.OPECOST", "Costo operatori"},
            {"PM_EXECUTION.SPPCOST", "Costo ricambi"},
            {"PM_EXEC_TASK.DONE", "Eseguita"},
        };
        QHash<QString, QString> map;
        for (const auto &p : pairs)
            map.insert(QString::fromUtf8(p[0]), QString::fromUtf8(p[1]));
        return map;
    }();
    return all;
}

// A column whose value is a single letter, with the words for each letter it can hold. As with the
// groups, the list stays valid because the entries are plain aggregates.
struct Flag {
    const char *column;   // table.column
    std::initializer_list<std::pair<const char *, const char *>> letters;
};
// WORK_ORDER.STATUS and ADD_PICK.ADDPICK are flags too, but flags() adds them itself. The same
// letter can mean different things by column: "M" is "Media" for a priority, "Meccanico" for a
// part and "Mesi" for a plan's unit, so a letter is never looked up without its column.
const Flag kFlags[] = {
    {"WORK_ORDER.MACHINE_STATUS", {{"Y", "Funzionante"}, {"H", "Metà funzionante"}, {"N", "Non funzionante"}}},
    {"WORK_ORDER.PRIORITY", {{"H", "Alta"}, {"M", "Media"}, {"L", "Bassa"}}},
    {"SPARE_PART.ELETMECC", {{"E", "Elettrico"}, {"M", "Meccanico"}}},
    {"SYSUSERS.PERMISSION", {{"A", "Amministratore"}, {"U", "Utente"}}},
    {"PM_PLAN.unit", {{"D", "Giorni"}, {"W", "Settimane"}, {"M", "Mesi"}}},
    {"PM_PLAN.SUSPENDED", {{"S", "Sospeso"}, {"N", "Attivo"}}},
    {"PM_READING.REPLACED", {{"S", "Sì"}, {"N", "No"}}},
    {"PM_EXEC_TASK.DONE", {{"S", "Sì"}, {"N", "No"}}},
};

// The letters of every flag column with their words; the register's and the movements' own
// words from the data module.
const QHash<QString, QHash<QString, QString>> &flags()
{
    static const QHash<QString, QHash<QString, QString>> all = [] {
        QHash<QString, QHash<QString, QString>> map;
        // The first letter of a column creates its inner hash and the others join it, so
        // WORK_ORDER.MACHINE_STATUS ends as one entry holding Y, H and N.
        for (const Flag &f : kFlags)
            for (const auto &[letter, text] : f.letters)
                map[QString::fromUtf8(f.column)].insert(QString::fromUtf8(letter), QString::fromUtf8(text));
        // The letters must be listed here because the data module only translates one it is given.
        // A new status needs its letter added to this loop, or flagText() returns an empty text
        // for it.
        for (const char *letter : {"O", "C"})
            map[QStringLiteral("WORK_ORDER.STATUS")].insert(QLatin1String(letter),
                                                            TDataModule1::statusText(QLatin1String(letter)));
        for (const char *letter : {"A", "P"})
            map[QStringLiteral("ADD_PICK.ADDPICK")].insert(QLatin1String(letter),
                                                           TDataModule1::movementKind(QLatin1String(letter)));
        return map;
    }();
    return all;
}

// Scans the list for the table and returns a null string when it is not there, which lets kind()
// tell an unknown table from a named one.
QString kindOf(const QString &table)
{
    for (const Kind &k : kKinds)
        if (table == QLatin1String(k.table))
            return QString::fromUtf8(k.name);
    return QString();
}

} // namespace

// An unknown table is shown under its own name, so a newly logged table still has a readable kind
// before it gets an entry in kKinds.
QString kind(const QString &table)
{
    const QString k = kindOf(table);
    return k.isEmpty() ? table : k;
}

// Looks for the table's own title first, then for the shared one, then gives back the column name.
// For ID_OP, WORK_ORDER finds "Richiesto da" at the first step, while OPERATOR_COST has no title
// of its own and gets "Operatore" from "*.ID_OP".
QString fieldTitle(const QString &table, const QString &field)
{
    const QHash<QString, QString> &all = titles();
    auto it = all.constFind(table + QLatin1Char('.') + field);
    if (it == all.cend())
        it = all.constFind(QStringLiteral("*.") + field);
    return it == all.cend() ? field : *it;
}

// Both lookups return an empty value when nothing matches, so an unknown column and an unknown
// letter look the same to the caller; isFlag() tells them apart.
QString flagText(const QString &table, const QString &field, const QString &letter)
{
    return flags().value(table + QLatin1Char('.') + field).value(letter);
}

// Tests the column alone, whatever letter it holds. There are no shared "*." entries among the
// flags, so a column counts as a flag only under the table it is listed with.
bool isFlag(const QString &table, const QString &field)
{
    return flags().contains(table + QLatin1Char('.') + field);
}

// The letters and words are written again in operationSql(); change both together, or a search in
// the database will not match what is displayed.
QString operationText(const QString &operation)
{
    if (operation == QLatin1String("I"))
        return QStringLiteral("Creazione");
    if (operation == QLatin1String("U"))
        return QStringLiteral("Modifica");
    if (operation == QLatin1String("D"))
        return QStringLiteral("Eliminazione");
    return operation;
}

// Without a user name the database user stands in, marked as such: "SYSDBA" becomes "SYSDBA (senza
// login)". The suffix is repeated in userSql().
QString userText(const QString &userName, const QString &databaseUser)
{
    return userName.isEmpty() ? databaseUser + QStringLiteral(" (senza login)") : userName;
}

// The leading space is part of the text, as it is appended directly to an operation's word:
// "Modifica (da confermare)".
QString pendingText()
{
    return QStringLiteral(" (da confermare)");
}

QList<Group> groups()
{
    QList<Group> all;
    // Tables already placed by kGroups, so that the second loop adds only the others.
    QSet<QString> named;
    for (const Group_ &g : kGroups) {
        Group group{QString::fromUtf8(g.title), {}};
        for (const char *t : g.tables) {
            group.tables << QLatin1String(t);
            named.insert(QLatin1String(t));
        }
        all << group;
    }
    // Tables of areas this list does not know yet, each a kind of its own.
    for (const TableDef &t : ChangeLogSchema::loggedTables())
        if (!named.contains(t.name))
            all << Group{kind(t.name), {t.name}};
    // The listed groups come first, in their fixed order, followed by the tables found only in the
    // schema, in the schema's order.
    return all;
}

// The argument is an SQL expression that yields a table name, such as a column, not the name
// itself. It is pasted in as it stands, twice, so it must come from the program and not from typed
// text.
QString kindSql(const QString &table)
{
    QString sql = QStringLiteral("case %1").arg(table);
    // The words go through SqlText::literal because some hold an apostrophe ("Operatore
    // dell'esecuzione"), which would end a plainly quoted string. Table names are quoted directly,
    // so they must not contain one.
    for (const Kind &k : kKinds)
        sql += QStringLiteral(" when '%1' then %2").arg(QLatin1String(k.table), SqlText::literal(QString::fromUtf8(k.name)));
    return sql + QStringLiteral(" else %1 end").arg(table);
}

// Builds two nested cases that follow the steps of fieldTitle(): the outer one compares
// "TABLE.column", its else holds the inner one on the column alone, and the inner else yields the
// column name.
QString fieldTitleSql(const QString &table, const QString &field)
{
    // The titles of one table first, then those shared by every table.
    QString own = QStringLiteral("case %1 || '.' || %2").arg(table, field);
    QString shared = QStringLiteral("case %1").arg(field);
    const QHash<QString, QString> &all = titles();
    QStringList keys = all.keys();
    // A QHash gives its keys in an order that can vary between runs; sorting keeps the SQL text
    // the same each time. The result does not depend on it, as the keys within each case are
    // distinct.
    keys.sort();
    for (const QString &key : std::as_const(keys)) {
        // Dropping the two characters "*." leaves the bare column, which is what the inner case
        // compares: "*.ID_SPP" becomes a branch for 'ID_SPP'.
        if (key.startsWith(QLatin1String("*.")))
            shared += QStringLiteral(" when %1 then %2").arg(SqlText::literal(key.mid(2)), SqlText::literal(all.value(key)));
        else
            own += QStringLiteral(" when %1 then %2").arg(SqlText::literal(key), SqlText::literal(all.value(key)));
    }
    // The first "end" closes the shared case and the second closes the table's own, so the shared
    // part must stay last in the outer else.
    return own + QStringLiteral(" else ") + shared + QStringLiteral(" else %1 end end").arg(field);
}

QString operationSql(const QString &operation, const QString &pending)
{
    // The suffix is added only when the pending flag is 'S'; for another value or a null, iif
    // gives an empty string and the word stands alone. The three arguments are replaced in a
    // single call, so a percent sign inside one is not taken for a placeholder.
    return QStringLiteral("case %1 when 'I' then 'Creazione' when 'U' then 'Modifica' when 'D' then 'Eliminazione' "
                          "else %1 end || iif(%2 = 'S', %3, '')")
        .arg(operation, pending, SqlText::literal(pendingText()));
}

// Takes two SQL expressions and falls back to the database user when the user name is null.
QString userSql(const QString &userName, const QString &databaseUser)
{
    return QStringLiteral("coalesce(%1, %2 || ' (senza login)')").arg(userName, databaseUser);
}

} // namespace LogVocabulary
