/*
 * Finds an Italian sentence for the English text of a failed database, restore or system
 * operation. explanation tries its patterns in a fixed order and the first that matches decides:
 * foreign keys, primary or unique keys, a refused column value, texts or numbers that do not fit,
 * then loose phrases. A constraint name leads into the constant tables, and a name not found there
 * still gets a general sentence. An empty result means no explanation, and explained then hands
 * back the text untouched. The matching depends on the English wording, so the text must still
 * hold it.
 */
#include "DbErrorText.h"

#include <QRegularExpression>

namespace {

// A foreign key: the row it points to ("master", with its gender for the adjectives) and why that
// row cannot go while rows point to it.
struct Reference {
    // Compared whole and with case, so it must be spelled as the database reports it, in capitals.
    const char *constraint;
    // With its article and in lower case, to stand in mid-sentence; capitalised raises the first
    // letter when it opens one.
    const char *master;
    // Chooses the ending in "è stata eliminata" or "è stato eliminato"; any value but 'f' gives
    // the masculine one.
    char gender;   // 'm' or 'f'
    // Continues the sentence after "Impossibile eliminare ...:" with master as its subject, and
    // has no closing full stop because referenceText adds it.
    const char *inUse;
};

// One row per constraint, not per master: the same spare part can be held by stock movements,
// installed parts or attachments, and the constraint tells which. No name occurs twice, so the
// order of the rows has no effect. A foreign key left out falls back to the general sentences at
// the end of referenceText.
const Reference kReferences[] = {
    {"FK_OPERATOR_ID_SK", "la specializzazione", 'f', "è assegnata ad almeno un operatore"},
    {"FK_SPARE_PART_ID_SPPTP", "la tipologia di ricambio", 'f', "è la tipologia di almeno una parte di ricambio del catalogo"},
    {"FK_LEVEL1_ID_MCHN", "la macchina", 'f', "ha parti funzionali di primo livello: eliminare prima quelle"},
    {"FK_LEVEL2_ID_LV1", "la parte funzionale di primo livello", 'f',
     "ha parti funzionali di secondo livello: eliminare prima quelle"},
    {"FK_LEVEL3_ID_LV2", "la parte funzionale di secondo livello", 'f',
     "ha parti funzionali di terzo livello: eliminare prima quelle"},
    {"FK_WORK_ORDER_ID_OP", "l'operatore", 'm', "ha segnalato almeno un Modulo di Guasto"},
    {"FK_WO_CLOSURE_ID_WO", "il Modulo di Guasto", 'm',
     "è chiuso: eliminare prima la sua chiusura (scheda \"Chiusura\" dei dettagli)"},
    {"FK_SPARE_PART_COST_ID_WO", "il Modulo di Guasto", 'm',
     "ha parti di ricambio registrate nei dettagli: eliminarle prima"},
    {"FK_OPERATOR_COST_ID_WO", "il Modulo di Guasto", 'm',
     "ha ore di manodopera interna registrate nei dettagli: eliminarle prima"},
    {"FK_SUPPLIER_COST_ID_WO", "il Modulo di Guasto", 'm',
     "ha costi di fornitori esterni registrati nei dettagli: eliminarli prima"},
    {"FK_SPARE_PART_COST_ID_SPP", "la parte di ricambio", 'f', "è stata usata in almeno un Modulo di Guasto"},
    {"FK_ADD_PICK_ID_SPP", "la parte di ricambio", 'f', "ha movimenti di magazzino (carichi o prelievi)"},
    {"FK_PART_VAR_ID_SPP", "la parte di ricambio", 'f', "ha variabili caratteristiche: eliminarle prima nei suoi dettagli"},
    {"FK_PART_SUPPLY_ID_SPP", "la parte di ricambio", 'f', "ha fornitori associati: eliminarli prima nei suoi dettagli"},
    {"FK_SPP_MCHN_ID_SPP", "la parte di ricambio", 'f', "è installata su almeno una macchina (Ricambi Installati)"},
    {"FK_SPP_LV1_ID_SPP", "la parte di ricambio", 'f', "è installata su almeno una parte funzionale (Ricambi Installati)"},
    {"FK_SPP_LV2_ID_SPP", "la parte di ricambio", 'f', "è installata su almeno una parte funzionale (Ricambi Installati)"},
    {"FK_SPP_LV3_ID_SPP", "la parte di ricambio", 'f', "è installata su almeno una parte funzionale (Ricambi Installati)"},
    {"FK_OPERATOR_COST_ID_OP", "l'operatore", 'm', "ha ore di lavoro registrate in almeno un Modulo di Guasto"},
    {"FK_ADD_PICK_ID_OP", "l'operatore", 'm', "ha eseguito movimenti di magazzino"},
    {"FK_EXTRA_COST_ID_OP", "l'operatore", 'm', "ha spese extra registrate"},
    {"FK_SUPPLIER_COST_ID_SUP", "il fornitore", 'm', "ha costi registrati in almeno un Modulo di Guasto"},
    {"FK_PART_SUPPLY_ID_SUP", "il fornitore", 'm', "fornisce almeno una parte di ricambio del catalogo"},
    {"FK_PART_VAR_ID_VAR", "la variabile caratteristica", 'f', "è usata da almeno una parte di ricambio"},
    {"FK_SPP_MCHN_ID_MCHN", "la macchina", 'f', "ha ricambi installati (Ricambi Installati): eliminarli prima"},
    {"FK_SPP_LV1_ID_LV1", "la parte funzionale", 'f', "ha ricambi installati (Ricambi Installati): eliminarli prima"},
    {"FK_SPP_LV2_ID_LV2", "la parte funzionale", 'f', "ha ricambi installati (Ricambi Installati): eliminarli prima"},
    {"FK_SPP_LV3_ID_LV3", "la parte funzionale", 'f', "ha ricambi installati (Ricambi Installati): eliminarli prima"},
    {"FK_PM_PLAN_ID_SK", "la specializzazione", 'f', "è richiesta da almeno un piano di manutenzione preventiva"},
    {"FK_PM_TASK_ID_PLAN", "il piano di manutenzione", 'm', "ha delle attività"},
    {"FK_PM_PLAN_PART_ID_PLAN", "il piano di manutenzione", 'm', "ha delle parti di ricambio"},
    {"FK_PM_PLAN_PART_ID_SPP", "la parte di ricambio", 'f', "è prevista da almeno un piano di manutenzione preventiva"},
    {"FK_PM_EXECUTION_ID_PLAN", "il piano di manutenzione", 'm',
     "ha delle esecuzioni registrate: la sua storia resterebbe senza piano. Sospenderlo invece"},
    {"FK_PM_EXEC_OPERATOR_ID_EXEC", "l'esecuzione", 'f', "ha degli operatori registrati"},
    {"FK_PM_EXEC_OPERATOR_ID_OP", "l'operatore", 'm', "ha ore registrate in almeno un'esecuzione di manutenzione preventiva"},
    {"FK_PM_EXEC_TASK_ID_EXEC", "l'esecuzione", 'f', "ha delle attività registrate"},
    {"FK_PM_EXEC_PART_ID_EXEC", "l'esecuzione", 'f', "ha delle parti di ricambio registrate"},
    {"FK_PM_EXEC_PART_ID_SPP", "la parte di ricambio", 'f', "è stata usata in almeno un'esecuzione di manutenzione preventiva"},
    {"FK_ATTACHMENT_ID_MCHN", "la macchina", 'f', "ha dei file allegati: eliminarli prima (Allegati…)"},
    {"FK_ATTACHMENT_ID_LV1", "la parte funzionale", 'f', "ha dei file allegati: eliminarli prima (Allegati…)"},
    {"FK_ATTACHMENT_ID_LV2", "la parte funzionale", 'f', "ha dei file allegati: eliminarli prima (Allegati…)"},
    {"FK_ATTACHMENT_ID_LV3", "la parte funzionale", 'f', "ha dei file allegati: eliminarli prima (Allegati…)"},
    {"FK_ATTACHMENT_ID_WO", "il Modulo di Guasto", 'm', "ha dei file allegati: eliminarli prima (Allegati…)"},
    {"FK_ATTACHMENT_ID_SPP", "la parte di ricambio", 'f', "ha dei file allegati: eliminarli prima (Allegati…)"},
    {"FK_ATTACHMENT_ID_PLAN", "il piano di manutenzione", 'm', "ha dei file allegati: eliminarli prima (Allegati…)"},
};

// A primary or unique key: what a second row with the same values means.
struct Unique {
    const char *constraint;
    // A complete sentence, returned as it stands with no places to fill.
    const char *text;
};

// Where the key is a code or a name, the text asks for another value; where it joins two records,
// as in PK_SPP_MCHN, a clash means the pair exists already, and the text can point to the existing
// row instead. Searched before kSingleKeys, and the two share no name.
const Unique kUniques[] = {
    {"UQ_MACHINE_CODE", "Il codice della macchina è già in uso: sceglierne un altro."},
    {"UQ_SPARE_PART_CODE", "Il codice della parte di ricambio è già in uso: sceglierne un altro."},
    {"UQ_SPP_TYPE_CODE", "Il codice della tipologia di ricambio è già in uso: sceglierne un altro."},
    {"UQ_P_VARIABLE_NAME", "Il nome della variabile caratteristica è già in uso: sceglierne un altro."},
    {"UQ_SKILL_CODE", "Il codice della specializzazione è già in uso: sceglierne un altro."},
    {"UQ_OPERATOR_CODE", "Il codice dell'operatore è già in uso: sceglierne un altro."},
    {"UQ_SUPPLIER_CODE", "Il codice del fornitore è già in uso: sceglierne un altro."},
    {"UQ_SYSUSERS_USERNAME", "Il nome utente è già in uso: sceglierne un altro."},
    {"PK_WO_CLOSURE", "Il Modulo di Guasto ha già una chiusura: un'altra postazione lo ha chiuso."},
    {"PK_SPARE_PART_COST", "La parte di ricambio è già registrata su questo Modulo di Guasto (forse da un'altra "
                           "postazione): modificare la riga che c'è già."},
    {"PK_OPERATOR_COST", "L'operatore è già registrato su questo Modulo di Guasto (forse da un'altra postazione): "
                         "modificare la riga che c'è già."},
    {"PK_SUPPLIER_COST", "Il fornitore è già registrato su questo Modulo di Guasto (forse da un'altra postazione): "
                         "modificare la riga che c'è già."},
    {"PK_PART_VAR", "La variabile caratteristica è già associata a questa parte di ricambio."},
    {"PK_PART_SUPPLY", "Il fornitore è già associato a questa parte di ricambio."},
    {"PK_SPP_MCHN", "La parte di ricambio è già installata su questa macchina: modificare la riga che c'è già."},
    {"PK_SPP_LV1", "La parte di ricambio è già installata su questa parte funzionale: modificare la riga che c'è già."},
    {"PK_SPP_LV2", "La parte di ricambio è già installata su questa parte funzionale: modificare la riga che c'è già."},
    {"PK_SPP_LV3", "La parte di ricambio è già installata su questa parte funzionale: modificare la riga che c'è già."},
    {"PK_PM_TASK", "Il piano ha già un'attività in questa posizione: nulla è stato scritto."},
    {"PK_PM_PLAN_PART", "La parte di ricambio è già prevista da questo piano: modificare la riga che c'è già."},
    {"UQ_PM_READING_DAY", "La macchina ha già una lettura del contaore in questo giorno: modificare quella."},
    {"UQ_PM_EXECUTION_OCCURRENCE", "Questa scadenza del piano è già stata registrata come eseguita (forse da un'altra "
                                   "postazione): rileggere lo scadenzario."},
    {"PK_PM_EXEC_OPERATOR", "L'operatore è già registrato in questa esecuzione: modificare la riga che c'è già."},
    {"PK_PM_EXEC_TASK", "L'attività è già registrata in questa esecuzione: nulla è stato scritto."},
    {"PK_PM_EXEC_PART", "La parte di ricambio è già registrata in questa esecuzione: modificare la riga che c'è già."},
    {"PK_FAILED_PART_HOLD", "Un'altra postazione sta registrando un Modulo di Guasto per la stessa parte guastata."},
    {"UQ_ATTACHMENT_NAME", "Il record ha già un allegato con lo stesso nome (forse aggiunto da un'altra postazione): "
                           "nulla è stato scritto. Rinominare il file, o eliminare prima l'allegato che c'è."},
    {"UQ_ATTACHMENT_CONTENT", "Lo stesso file è già allegato al record (forse da un'altra postazione): nulla è stato "
                              "scritto."},
    // Numbered by their generator: a clash means the generator was set back by hand.
    {"PK_CHANGE_LOG", "Il registro delle modifiche non ha potuto registrare la modifica (numero di registrazione già "
                      "usato): nulla è stato scritto."},
    {"PK_CHANGE_LOG_FIELD", "Il registro delle modifiche non ha potuto registrare la modifica: nulla è stato scritto."},
    {"PK_CHANGE_LOG_TEXT", "Il registro delle modifiche non ha potuto registrare la modifica: nulla è stato scritto."},
};

// The keys of single-key tables, given by the database: a clash means a key typed or restored by
// other means.
const char *const kSingleKeys[] = {"PK_MACHINE", "PK_LEVEL1", "PK_LEVEL2", "PK_LEVEL3", "PK_WORK_ORDER",
                                   "PK_SPARE_PART", "PK_SPP_TYPE", "PK_ADD_PICK", "PK_P_VARIABLE", "PK_SKILL",
                                   "PK_OPERATOR", "PK_SUPPLIER", "PK_EXTRA_COST", "PK_SYSUSERS",
                                   "PK_PM_PLAN", "PK_PM_READING", "PK_PM_EXECUTION", "PK_ATTACHMENT"};

// Texts of the restore service and of the system, by a piece of their English text, in order.
struct Phrase {
    // Matched without regard to case anywhere in the text, so it has to be long enough not to
    // occur in unrelated messages.
    const char *contains;
    const char *text;
};

// The first row that matches wins, so a text holding two of these pieces gets the sentence of the
// upper one: with both "No such file or directory" and "Permission denied" in it, the missing file
// is reported. A more specific piece therefore belongs above a more general one.
const Phrase kPhrases[] = {
    {"expected backup description record",
     "Il file non è un backup di un database (o è danneggiato all'inizio): nessun database è stato creato."},
    {"expected backup version",
     "Il file non è un backup che questa versione del database sappia leggere (o non è un backup): nessun database "
     "è stato creato."},
    {"unexpected end of file",
     "Il file di backup è incompleto: è stato copiato solo in parte o la sua scrittura era stata interrotta."},
    {"Unexpected I/O error while reading from backup file",
     "Il file di backup non si può leggere fino in fondo: è incompleto (copiato solo in parte, o la sua scrittura "
     "era stata interrotta) o danneggiato."},
    {"Invalid metadata detected", "Il backup contiene testi in una codifica non valida e non si può ripristinare."},
    {"Database already opened with engine instance",
     "Il database è già aperto da un altro programma su questo computer: un file aperto senza server serve una sola "
     "postazione alla volta (per lavorare da più postazioni usare un server Firebird)."},
    {"No such file or directory",
     "Il file o la cartella indicati non esistono: controllare il percorso (del database, o della cartella sul "
     "server, che deve esistere)."},
    {"Permission denied",
     "Permesso negato: l'utente che esegue il programma (o il server Firebird, per un database su server) non può "
     "leggere o scrivere quel file o quella cartella."},
    {"No space left on device", "Spazio esaurito sul disco (disco pieno): liberare spazio e riprovare."},
    {"Disk quota exceeded", "Spazio su disco esaurito per questo utente (quota superata): liberare spazio e riprovare."},
    {"user name and password are not defined",
     "Utente o password del database non validi: controllare le impostazioni \"user\" e \"password\" (o la variabile "
     "CMMS_DB_PASSWORD)."},
    {"no permission for", "L'utente del database non ha il permesso per questa operazione."},
    {"unsupported on-disk structure",
     "Il file è un database di un'altra versione di Firebird: non si può aprire con questa."},
    {"is not a valid database", "Il file non è un database Firebird."},
    {"Unable to complete network request", "Il server del database non è raggiungibile: controllare che sia acceso e la rete."},
};

// Raises only the first letter and keeps the rest: "l'operatore" becomes "L'operatore".
QString capitalised(const QString &text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

// The same constraint fails in two opposite ways, told apart by Firebird's wording.
// FK_LEVEL1_ID_MCHN with "references are present" means the machine cannot go while parts point to
// it: "Impossibile eliminare la macchina: ha parti funzionali di primo livello: eliminare prima
// quelle." Without those words, a row points to a machine that is not there: "La macchina a cui il
// dato si riferisce non esiste più: è stata eliminata...".
QString referenceText(const QString &constraint, const QString &text)
{
    const bool present = text.contains(QLatin1String("references are present"));
    for (const Reference &r : kReferences) {
        if (constraint != QLatin1String(r.constraint))
            continue;
        // The literals hold accented letters in UTF-8, so they need fromUtf8; QLatin1String would
        // garble them. Constraint names are plain ASCII and can do without.
        const QString master = QString::fromUtf8(r.master);
        if (present)
            return QStringLiteral("Impossibile eliminare %1: %2. Nulla è stato cambiato.")
                .arg(master, QString::fromUtf8(r.inUse));
        return QStringLiteral("%1 a cui il dato si riferisce non esiste più: è stat%2 eliminat%2 da un'altra "
                              "postazione. Nulla è stato scritto: rileggere l'elenco e scegliere di nuovo.")
            .arg(capitalised(master), r.gender == 'f' ? QStringLiteral("a") : QStringLiteral("o"));
    }
    // Reached for a constraint with no row in kReferences; the direction of the failure is still
    // known, only the record cannot be named.
    if (present)
        return QStringLiteral("Impossibile eliminare il record: altri dati lo usano ancora. Nulla è stato cambiato.");
    return QStringLiteral("Il record a cui il dato si riferisce non esiste più (eliminato da un'altra postazione): "
                          "nulla è stato scritto.");
}

// Looks for a sentence from the most telling to the least: the key's own text, then the shared one
// for kSingleKeys, then one that names neither key nor table. Only exact names match, so a new key
// without a row gets the last.
QString uniqueText(const QString &constraint)
{
    for (const Unique &u : kUniques)
        if (constraint == QLatin1String(u.constraint))
            return QString::fromUtf8(u.text);
    for (const char *key : kSingleKeys)
        if (constraint == QLatin1String(key))
            return QStringLiteral("Esiste già un record con la stessa chiave: nulla è stato scritto.");
    return QStringLiteral("Esiste già un record con gli stessi dati (stesso codice o stessa chiave): nulla è stato "
                          "scritto.");
}

} // namespace

QString DbErrorText::explanation(const QString &text)
{
    // Static, so each pattern is compiled once and reused. The constraint name is captured from
    // between the quotes; a message without a quoted name does not match and goes on to the later
    // tests.
    static const QRegularExpression foreign(QStringLiteral("violation of FOREIGN KEY constraint \"(\\w+)\""));
    static const QRegularExpression unique(QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"(\\w+)\""));
    // Firebird writes the table first and the column second, and the sentence below turns them
    // round: column "MACHINE"."CODE" gives "(CODE di MACHINE)".
    static const QRegularExpression missing(QStringLiteral("validation error for column \"(\\w+)\"\\.\"([^\"]+)\""));
    // referenceText gets the whole text besides the name, as the words that show the direction of
    // the failure lie outside the matched part.
    if (const QRegularExpressionMatch m = foreign.match(text); m.hasMatch())
        return referenceText(m.captured(1), text);
    if (const QRegularExpressionMatch m = unique.match(text); m.hasMatch())
        return uniqueText(m.captured(1));
    if (const QRegularExpressionMatch m = missing.match(text); m.hasMatch())
        return QStringLiteral("Manca un dato obbligatorio (%1 di %2): nulla è stato scritto.")
            .arg(m.captured(2), m.captured(1));
    // Has to come before the numeric test: Firebird heads a too-long text with "arithmetic
    // exception, numeric overflow, or string truncation", which contains "numeric overflow" as
    // well. The other way round, a name too long for its column would be reported as a number too
    // large.
    if (text.contains(QLatin1String("string right truncation")))
        return QStringLiteral("Un testo è più lungo di quanto il campo del database possa contenere: nulla è stato "
                              "scritto.");
    if (text.contains(QLatin1String("numeric value is out of range"))
        || text.contains(QLatin1String("numeric overflow")))
        return QStringLiteral("Un numero è troppo grande per il campo del database o per un calcolo: nulla è stato "
                              "scritto.");
    // Comes last because these pieces are loose and ignore case, while the tests above can name
    // the exact constraint or column. A message matching both kinds gets the more precise
    // sentence.
    for (const Phrase &p : kPhrases)
        if (text.contains(QLatin1String(p.contains), Qt::CaseInsensitive))
            return QString::fromUtf8(p.text);
    return QString();
}

QString DbErrorText::explained(const QString &text)
{
    const QString words = explanation(text);
    // The second test keeps a repeated call from adding the sentence twice: the first call gives
    // sentence, blank line, original; passed in again, that still contains the English, yields the
    // same sentence, is seen to start with it and comes back unchanged.
    if (words.isEmpty() || text.startsWith(words))
        return text;
    // The original stays behind the sentence, so code that looks for the database's English words
    // in a text, as isPermissionError does in DatabaseSchema.cpp, can still find them.
    return words + QStringLiteral("\n\n") + text;
}

// Gives the names that have a sentence of their own or the shared one for single keys, in the
// order references, uniques, single keys. Comparing them with a schema's constraints shows which
// would get only the general sentences, and which rows here name a constraint the schema does not
// have.
QStringList DbErrorText::explainedConstraints()
{
    QStringList names;
    for (const Reference &r : kReferences)
        names << QLatin1String(r.constraint);
    for (const Unique &u : kUniques)
        names << QLatin1String(u.constraint);
    for (const char *key : kSingleKeys)
        names << QLatin1String(key);
    return names;
}
