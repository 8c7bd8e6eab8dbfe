/*
 * Holds the table of importable kinds and matches the header of a CSV file against it. kinds()
 * builds the table on first use, match() compares normalised header titles with the titles of one
 * kind, and guess() runs match() on all kinds and compares the scores. Number fields go to
 * TypedInput under the limit that their column's key selects. The keys set here are also the names
 * under which PlantImport looks up the values of a row, so renaming one means changing both
 * places.
 */
#include "ImportFormat.h"


#include <algorithm>

namespace ImportFormat {

namespace {

// A size left out stays 0, and the reader then makes no length check. Titles are decoded as UTF-8
// because some hold accented letters, such as "Città".
Column col(const char *key, std::initializer_list<const char *> titles, bool required, Value value, int size = 0)
{
    Column c;
    c.key = QLatin1String(key);
    for (const char *t : titles)
        c.titles << QString::fromUtf8(t);
    c.required = required;
    c.value = value;
    c.size = size;
    return c;
}

constexpr bool Req = true, Opt = false;

// The first title of a column is the one shown in messages when the file lacks that column, so it
// must stay first. The full code of an asset has no size here because its length is checked piece
// by piece during the analysis.
QList<KindDef> build()
{
    const Value U = Value::UpperText, T = Value::Text, N = Value::Number, W = Value::WholeNumber;
    return {
        {Kind::Assets, QStringLiteral("Macchine e parti funzionali"),
         {col("code", {"Codice completo", "Codice", "code", "code_prefix", "Codice esteso", "Codice parte"}, Req, U),
          col("name", {"Nome", "name", "Denominazione"}, Req, U, 255),
          col("description", {"Descrizione", "description"}, Opt, T, 3200),
          col("shifts", {"Turni al giorno", "Turni", "SHIFTS", "Turni giornalieri"}, Opt, W)}},
        {Kind::Skills, QStringLiteral("Specializzazioni degli operatori"),
         {col("code", {"Codice", "code"}, Req, U, 100), col("name", {"Nome", "name"}, Req, U, 100),
          col("description", {"Descrizione", "description"}, Opt, T, 3200)}},
        {Kind::Operators, QStringLiteral("Operatori"),
         {col("code", {"Codice", "code", "Matricola"}, Req, U, 100),
          col("first_name", {"Nome", "first_name"}, Opt, U, 20),
          col("second_name", {"Cognome", "second_name"}, Opt, U, 100),
          col("fullname", {"Nome e cognome", "fullname", "Nominativo", "Operatore"}, Opt, U),
          col("skill", {"Specializzazione", "Tipologia", "Qualifica", "Mansione", "lookuptypename"}, Req, U, 100),
          col("mobile_phone", {"Numero di telefono", "Telefono", "Cellulare", "mobile_phone"}, Opt, U, 20),
          col("hourly_cost", {"Tariffa oraria", "Costo orario", "hourly_cost"}, Opt, N),
          col("extra_cost", {"Tariffa di straordinario", "Tariffa straordinario", "Costo straordinario", "extra_cost"},
              Opt, N)}},
        {Kind::Suppliers, QStringLiteral("Fornitori"),
         {col("code", {"Codice", "code"}, Req, U, 100),
          col("name", {"Ragione sociale", "Nome", "name", "Denominazione"}, Req, U, 255),
          col("city", {"Indirizzo", "Città", "city"}, Opt, U, 255),
          col("country", {"Nazione", "Paese", "country"}, Opt, U, 255),
          col("phone", {"Telefono", "phone"}, Opt, U, 20),
          col("mobile_phone", {"Cellulare", "mobile_phone"}, Opt, U, 20),
          col("fax", {"Fax"}, Opt, U, 20),
          col("e_mail", {"E-Mail", "email", "Posta elettronica", "Mail"}, Opt, T, 20),
          col("description", {"Descrizione", "description", "Note"}, Opt, T, 3200)}},
        {Kind::PartTypes, QStringLiteral("Tipologie dei ricambi"),
         {col("code", {"Codice", "code"}, Req, U, 100), col("name", {"Nome", "name"}, Req, U, 100),
          col("description", {"Descrizione", "description"}, Opt, T, 3200)}},
        {Kind::SpareParts, QStringLiteral("Parti di ricambio"),
         {col("code", {"Codice", "code", "Codice ricambio"}, Req, U, 100),
          col("name", {"Nome", "name", "Ricambio", "Denominazione"}, Req, U, 100),
          col("type", {"Tipologia", "Tipo", "Type_name", "LookupName_type", "Categoria"}, Req, U, 100),
          col("class", {"Classe", "Elettrico o meccanico", "Elettrico/Meccanico", "ELETMECC"}, Req, U),
          col("model", {"Modello", "model"}, Opt, U, 255),
          col("serial", {"Seriale", "serial", "Numero di serie"}, Opt, U, 100),
          col("build_code", {"Codice costruttore", "build_code", "Codice produttore"}, Opt, U, 20),
          col("A_position", {"Posizione in magazzino", "Posizione", "A_position", "Ubicazione"}, Opt, U, 255),
          col("reorder_point", {"Livello di riordino", "P.d.Rioridno", "P.d.Riordino", "Punto di riordino", "reorder_point"},
              Opt, N),
          col("min_reorder", {"Lotto di riordino", "Lotto Riordino", "Lotto", "min_reorder"}, Opt, N),
          col("quantity", {"Quantità a magazzino", "Quantità", "Giacenza", "quantity"}, Opt, N),
          col("unit_cost", {"Costo unitario", "Prezzo attuale", "Prezzo", "Prezzo unitario", "unit_cost"}, Opt, N),
          col("description", {"Descrizione", "description"}, Opt, T, 3200),
          col("supplier", {"Fornitore", "Nome fornitore"}, Opt, U),
          col("supplier_code", {"Codice presso fornitore", "Codice fornitore"}, Opt, U, 100)}},
        {Kind::PartSuppliers, QStringLiteral("Fornitori dei ricambi"),
         {col("part", {"Ricambio", "Codice ricambio", "Parte di ricambio"}, Req, U),
          col("supplier", {"Fornitore", "Nome fornitore"}, Req, U),
          col("code", {"Codice presso fornitore", "Codice", "code"}, Req, U, 100)}},
    };
}

} // namespace

// Gives nullptr for a key the kind does not have, and callers such as Work::title() use the result
// without testing it. The pointer leads into this KindDef's own list and is good only as long as
// that list.
const Column *KindDef::column(const QString &key) const
{
    for (const Column &c : columns)
        if (c.key == key)
            return &c;
    return nullptr;
}

// The local static is filled on the first call and lives until the program ends, so references and
// pointers into it can be kept.
const QList<KindDef> &kinds()
{
    static const QList<KindDef> all = build();
    return all;
}

// Falls back to the first kind, Assets, for a value that is not in the table; a new Kind without
// an entry in build() would be read as assets.
const KindDef &definition(Kind kind)
{
    for (const KindDef &k : kinds())
        if (k.kind == kind)
            return k;
    return kinds().first();
}

QString normalised(const QString &title)
{
    // Form D splits an accented letter into the plain letter and a combining accent, which the
    // filter below then drops. "Quantità" becomes "quantita" and "P.d.Riordino" becomes
    // "pdriordino". A title with no Latin letter or digit becomes empty.
    const QString decomposed = title.normalized(QString::NormalizationForm_D).toLower();
    QString out;
    for (const QChar c : decomposed)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            out += c;
    return out;
}

HeaderMatch match(const KindDef &kind, const QStringList &header)
{
    HeaderMatch m;
    // If two columns of a kind ever share a title, the one listed first in the table keeps it.
    QHash<QString, QString> keyOf;   // normalised title -> key
    for (const Column &c : kind.columns)
        for (const QString &t : c.titles)
            if (!keyOf.contains(normalised(t)))
                keyOf.insert(normalised(t), c.key);
    for (int i = 0; i < header.size(); ++i) {
        const QString key = keyOf.value(normalised(header.at(i)));
        // Of two file columns that mean the same key, the first one is read and the later one goes
        // to the ignored titles. Blank header cells are passed over without being reported.
        if (key.isEmpty() || m.position.contains(key)) {
            if (!header.at(i).isEmpty())
                m.ignored << header.at(i);
            continue;
        }
        m.position.insert(key, i);
        m.title.insert(key, header.at(i));
    }
    for (const Column &c : kind.columns)
        if (c.required && !m.position.contains(c.key))
            m.missing << c.titles.first();
    // An operator's names: first name and surname, or both in one column.
    if (kind.kind == Kind::Operators && !m.position.contains(QStringLiteral("fullname"))
        && !(m.position.contains(QStringLiteral("first_name")) && m.position.contains(QStringLiteral("second_name"))))
        m.missing << QStringLiteral("Nome e Cognome (oppure Nome e cognome)");
    return m;
}

bool guess(const QStringList &header, Kind *kind)
{
    // Starting from 0 means that a kind needs a score of at least 1 to win. For
    // "Codice;Nome;Turni", Assets finds three columns and scores 3, while Skills, PartTypes and
    // Suppliers score 2, so Assets is chosen.
    int best = -1, bestScore = 0, runnerUp = 0;
    for (int k = 0; k < kinds().size(); ++k) {
        const HeaderMatch m = match(kinds().at(k), header);
        // Every column found counts for the kind, every required one missing against it.
        const int score = m.position.size() - m.missing.size();
        if (score > bestScore) {
            runnerUp = bestScore;
            bestScore = score;
            best = k;
        } else if (score > runnerUp) {
            runnerUp = score;
        }
    }
    // A tie decides nothing: "Codice;Nome;Descrizione" scores 3 for Assets as well as for Skills.
    // *kind is then left as the caller set it.
    if (best < 0 || bestScore <= runnerUp)
        return false;
    *kind = kinds().at(best).kind;
    return true;
}

TypedInput::Kind numberKind(const QString &key)
{
    // The ending of the key decides: hourly_cost, extra_cost and unit_cost are money, and other
    // keys, shifts included, are quantities. A new price column needs a key with this ending to
    // get the money limit.
    if (key.endsWith(QLatin1String("_cost")))
        return TypedInput::Kind::Money;
    return TypedInput::Kind::Quantity;
}

bool readNumber(const QString &text, const QString &key, double *value, bool *tooLarge)
{
    return TypedInput::readNumber(text, numberKind(key), value, tooLarge);
}

} // namespace ImportFormat
