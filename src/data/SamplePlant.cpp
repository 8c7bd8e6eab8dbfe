/*
 * Fills an empty maintenance database with an invented plant and the history of its work, drawn
 * from a seed. generate() runs a Generator between ChangeLogSample's pause() and write().
 * Generator::run() first writes what later rows refer to (reference data, the machine tree, spare
 * parts, preventive plans), then history() walks the days in order, moving stock and prices held
 * in memory and calling preventiveDay() as each day ends. Installed parts and final stock are
 * collected in memory and written once the history is over. Main, store and preventive numbers
 * come from separate sequences, so a draw added, dropped or moved changes what follows it in its
 * own sequence.
 */
#include "SamplePlant.h"

#include "ChangeLogSample.h"
#include "Connection.h"
#include "DbError.h"
#include "PasswordHash.h"
#include "PreventiveSchedule.h"
#include "Clock.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTime>

#include <algorithm>
#include <climits>
#include <functional>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

namespace {

// ---- numbers ---------------------------------------------------------------------------------

// A deterministic source of numbers. The Mersenne Twister's sequence is fixed by the language
// standard and every distribution below is our own integer arithmetic, so one seed gives the same
// plant with any compiler and library.
class Random {
public:
    // Equal seeds give equal sequences. Assigning a new Random to an existing one restarts it,
    // which is how the store and preventive sequences get their seeds later on.
    explicit Random(quint32 seed) : m_engine(seed) {}
    quint32 next() { return quint32(m_engine()); }
    // Scales 32 random bits to 0..n-1 by multiplying and keeping the upper half: with n = 10, a
    // draw of 2147483648 (half the range) gives 5. For n of 1 or less the result is 0 and no
    // number is drawn, so the sequence does not advance.
    int below(int n) { return n <= 1 ? 0 : int((quint64(next()) * quint64(n)) >> 32); }
    // Both ends are included: between(1, 3) gives 1, 2 or 3. If hi is not above lo, the result is
    // lo and nothing is drawn.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // Takes the upper 24 bits, which a double holds exactly, so the result stops at 1 - 2^-24 and
    // never rounds up to 1.
    double unit() { return double(next() >> 8) / double(1u << 24); }   // [0, 1)
    double real(double lo, double hi) { return lo + (hi - lo) * unit(); }
    // Draws one number whatever p is, so changing a probability leaves the sequence aligned as
    // long as the outcome leads to the same later draws.
    bool chance(double p) { return unit() < p; }
    // The array's length is deduced, so a vocabulary table can grow without a count to update. An
    // entry repeated in a table is proportionally more likely, which several small tables below
    // use as weights.
    template <typename T, size_t N>
    const T &pick(const T (&items)[N]) { return items[below(int(N))]; }

private:
    std::mt19937 m_engine;
};

// Rounds the binary value to two decimals, halves away from zero: 22.5 * 1.3 gives 29.25. It is
// local to this file and distinct from SafeSums::cents(), which rounds the shortest decimal form.
double cents(double amount) { return std::round(amount * 100.0) / 100.0; }
// Rounds to the nearest half hour: 4.4 is doubled to 8.8, rounded to 9 and halved to 4.5.
double halves(double hours) { return std::round(hours * 2.0) / 2.0; }

// A weighted choice among n items, by binary search over the running totals.
class WeightedPick {
public:
    // Items are known by the order in which they are added, so the caller must add one weight per
    // element of its own vector, in the same order. Weights 2 and 5 give running totals 2 and 7.
    void add(int weight) { m_total += weight; m_running.push_back(m_total); }
    // Needs at least one item of positive weight: with a total of 0 the index returned would refer
    // to nothing.
    int pick(Random &random) const
    {
        // Scales a draw to 0..total-1. The total has to stay within 32 bits for the product to fit
        // in 64.
        const qint64 r = qint64((quint64(random.next()) * quint64(m_total)) >> 32);
        // The first running total above r is the item's: with totals 2 and 7, r of 0 or 1 gives
        // item 0 and r of 2 to 6 gives item 1. An item of weight 0 repeats the total before it and
        // can't be chosen.
        return int(std::upper_bound(m_running.begin(), m_running.end(), r) - m_running.begin());
    }

private:
    std::vector<qint64> m_running;
    qint64 m_total = 0;
};

// Converts from UTF-8 and leaves the case alone: the vocabulary is already written in capitals,
// and accented letters such as those of RELÈ need the UTF-8 reading.
QString upper(const char *text) { return QString::fromUtf8(text); }

// ---- vocabulary ------------------------------------------------------------------------------

struct Word { const char *code; const char *name; };

// Components (third level).
const Word kComponents[] = {
    {"CUS", "CUSCINETTO"}, {"GUA", "GUARNIZIONE"}, {"TEN", "TENUTA MECCANICA"}, {"CIN", "CINGHIA"},
    {"SEN", "SENSORE DI PROSSIMITÀ"}, {"FUS", "FUSIBILE"}, {"CON", "CONTATTORE"}, {"REL", "RELÈ TERMICO"},
    {"ELV", "ELETTROVALVOLA"}, {"PRE", "PRESSOSTATO"}, {"TER", "TERMOCOPPIA"}, {"ING", "INGRANAGGIO"},
    {"MOL", "MOLLA DI RICHIAMO"}, {"SPZ", "SPAZZOLA"}, {"TUB", "TUBO FLESSIBILE"}, {"VEN", "VENTOLA"},
    {"FIL", "CARTUCCIA FILTRANTE"}, {"ENC", "ENCODER"}, {"SCH", "SCHEDA ELETTRONICA"}, {"PUL", "PULEGGIA"},
    {"PAS", "PASTIGLIA FRENO"},
};
// Indexes into kComponents, in the same order as its rows. A component added to one must go in the
// same place in the other, or the assemblies below would be split into the wrong parts.
enum { CUS, GUA, TEN, CIN, SEN, FUS, CON, REL, ELV, PRE, TER, ING, MOL, SPZ, TUB, VEN, FIL, ENC, SCH, PUL, PAS };

// Assemblies (second level), with the components they may be split into.
struct Assembly { Word word; std::vector<int> parts; };
const Assembly kAssemblies[] = {
    {{"POM", "POMPA"}, {CUS, TEN, GUA, TUB}},
    {{"CIL", "CILINDRO"}, {GUA, SEN, TUB}},
    {{"VDI", "VALVOLA DISTRIBUTRICE"}, {ELV, GUA, PRE}},
    {{"INV", "INVERTER"}, {SCH, VEN, FUS}},
    {{"ALB", "ALBERO DI TRASMISSIONE"}, {CUS, ING, TEN}},
    {{"GIU", "GIUNTO ELASTICO"}, {MOL, GUA}},
    {{"SCA", "SCAMBIATORE DI CALORE"}, {GUA, TER, TUB}},
    {{"VNT", "ELETTROVENTILATORE"}, {CUS, VEN, CON}},
    {{"SER", "SERBATOIO"}, {PRE, GUA, SEN}},
    {{"GFL", "GRUPPO FILTRI"}, {FIL, PRE}},
    {{"PLC", "PLC"}, {SCH, FUS}},
    {{"GUI", "GUIDA LINEARE"}, {CUS, SEN}},
    {{"VRS", "VITE A RICIRCOLO DI SFERE"}, {CUS, ENC}},
    {{"FRN", "FRENO"}, {MOL, PAS}},
    {{"CAT", "CATENA DI TRASMISSIONE"}, {ING, MOL}},
    {{"MAU", "MOTORE AUSILIARIO"}, {CUS, SPZ, VEN}},
    {{"QPO", "PANNELLO OPERATORE"}, {SCH, FUS, CON}},
    {{"RES", "RESISTENZE DI RISCALDO"}, {TER, CON, FUS}},
    {{"RUL", "RULLIERA"}, {CUS, CIN, PUL}},
};
// Indexes into kAssemblies, in row order; kGroups refers to assemblies through them.
enum { POM, CIL, VDI, INV, ALB, GIU, SCA, VNT, SER, GFL, PLC, GUI, VRS, FRN, CAT, MAU, QPO, RES, RUL };

// Groups (first level), with the assemblies they may be split into.
struct Group { Word word; std::vector<int> assemblies; };
const Group kGroups[] = {
    {{"MOT", "MOTORE PRINCIPALE"}, {INV, GIU, VNT, FRN, ALB}},
    {{"RID", "RIDUTTORE"}, {ALB, GIU, CAT}},
    {{"IDR", "IMPIANTO IDRAULICO"}, {POM, CIL, VDI, SER, GFL}},
    {{"QEL", "QUADRO ELETTRICO"}, {PLC, INV, VNT}},
    {{"PNE", "IMPIANTO PNEUMATICO"}, {CIL, VDI, GFL, SER}},
    {{"LUB", "SISTEMA DI LUBRIFICAZIONE"}, {POM, GFL, SER}},
    {{"MAN", "MANDRINO"}, {ALB, MAU, GIU}},
    {{"RAF", "GRUPPO DI RAFFREDDAMENTO"}, {POM, SCA, VNT}},
    {{"ASS", "ASSI DI MOVIMENTAZIONE"}, {GUI, VRS, MAU}},
    {{"CTL", "SISTEMA DI CONTROLLO"}, {PLC, QPO}},
    {{"BRU", "BRUCIATORE"}, {VDI, VNT, SCA}},
    {{"CAM", "CAMERA DI RISCALDO"}, {RES, VNT, SCA}},
    {{"TRA", "TRASPORTATORE"}, {CAT, MAU, RUL}},
    {{"TES", "TESTA DI SALDATURA"}, {MAU, SCA, QPO}},
};
// Indexes into kGroups, in row order; kMachines refers to groups through them.
enum { G_MOT, G_RID, G_IDR, G_QEL, G_PNE, G_LUB, G_MAN, G_RAF, G_ASS, G_CTL, G_BRU, G_CAM, G_TRA, G_TES };

// Machines, with the groups they are made of.
struct MachineKind { Word word; const char *department; std::vector<int> groups; };
// The order of the rows matters: assets() gives the first machines one kind each from the top of
// the table, so a plant of ten machines has the first ten kinds.
const MachineKind kMachines[] = {
    {{"PRI", "PRESSA IDRAULICA"}, "stampaggio", {G_MOT, G_IDR, G_QEL, G_LUB, G_CTL}},
    {{"TOR", "TORNIO CNC"}, "tornitura", {G_MOT, G_MAN, G_ASS, G_QEL, G_RAF, G_LUB}},
    {{"CDL", "CENTRO DI LAVORO"}, "fresatura", {G_MAN, G_ASS, G_QEL, G_RAF, G_PNE, G_CTL}},
    {{"FTE", "FORNO DI TEMPRA"}, "trattamenti termici", {G_BRU, G_CAM, G_QEL, G_RAF, G_TRA, G_CTL}},
    {{"CMP", "COMPRESSORE"}, "servizi generali", {G_MOT, G_PNE, G_RAF, G_QEL, G_LUB}},
    {{"RET", "RETTIFICATRICE"}, "rettifica", {G_MAN, G_ASS, G_IDR, G_RAF, G_QEL}},
    {{"FRE", "FRESATRICE"}, "fresatura", {G_MOT, G_MAN, G_ASS, G_LUB, G_QEL}},
    {{"SAL", "SALDATRICE ROBOTIZZATA"}, "saldatura", {G_TES, G_ASS, G_QEL, G_PNE, G_CTL}},
    {{"NTR", "NASTRO TRASPORTATORE"}, "logistica interna", {G_MOT, G_RID, G_TRA, G_QEL}},
    {{"VER", "IMPIANTO DI VERNICIATURA"}, "verniciatura", {G_PNE, G_BRU, G_TRA, G_QEL, G_RAF}},
    {{"CAL", "CALDAIA"}, "servizi generali", {G_BRU, G_RAF, G_QEL, G_CTL, G_IDR}},
    {{"GFR", "GRUPPO FRIGORIFERO"}, "servizi generali", {G_MOT, G_RAF, G_QEL, G_CTL}},
    {{"PIE", "PIEGATRICE"}, "carpenteria", {G_IDR, G_ASS, G_QEL, G_CTL}},
    {{"PIN", "PRESSA A INIEZIONE"}, "stampaggio", {G_IDR, G_MOT, G_RAF, G_QEL, G_CTL}},
    {{"CRP", "CARROPONTE"}, "logistica interna", {G_MOT, G_RID, G_TRA, G_QEL}},
    {{"IMB", "LINEA DI IMBALLAGGIO"}, "spedizioni", {G_TRA, G_PNE, G_QEL, G_CTL, G_MOT}},
};

const char *const kSurnames[] = {
    "ROSSI", "RUSSO", "FERRARI", "ESPOSITO", "BIANCHI", "ROMANO", "COLOMBO", "RICCI", "MARINO", "GRECO",
    "BRUNO", "GALLO", "CONTI", "DE LUCA", "MANCINI", "COSTA", "GIORDANO", "RIZZO", "LOMBARDI", "MORETTI",
    "BARBIERI", "FONTANA", "SANTORO", "MARIANI", "RINALDI", "CARUSO", "FERRARA", "GALLI", "MARTINI", "LEONE",
    "LONGO", "GENTILE", "MARTINELLI", "VITALE", "SERRA", "COPPOLA", "DE SANTIS", "MARCHETTI", "PARISI", "VILLA",
    "CONTE", "FERRI", "FABBRI", "BIANCO", "MARINI", "GRASSO", "VALENTINI", "MESSINA", "SALA", "GATTI",
};
const char *const kFirstNames[] = {
    "MARCO", "ANDREA", "LUCA", "GIUSEPPE", "FRANCESCO", "ALESSANDRO", "MATTEO", "DAVIDE", "STEFANO", "ROBERTO",
    "PAOLO", "GIOVANNI", "ANTONIO", "SIMONE", "FEDERICO", "MASSIMO", "FABIO", "RICCARDO", "LORENZO", "DANIELE",
    "GIULIA", "FRANCESCA", "SARA", "CHIARA", "ELENA", "VALENTINA", "SILVIA", "LAURA", "ANNA", "MARTINA",
};
struct City { const char *name; const char *area; };
// The area code begins a supplier's phone number, and phone() fills the rest with digits.
const City kCities[] = {
    {"PARMA", "0521"}, {"REGGIO EMILIA", "0522"}, {"MODENA", "059"}, {"BOLOGNA", "051"}, {"MILANO", "02"},
    {"BRESCIA", "030"}, {"BERGAMO", "035"}, {"TORINO", "011"}, {"VERONA", "045"}, {"VICENZA", "0444"},
    {"PADOVA", "049"}, {"PIACENZA", "0523"}, {"CREMONA", "0372"}, {"MANTOVA", "0376"},
};
// The %1 takes a surname from kSurnames. Suppliers go through the patterns in turn, starting again
// from the first when they run out.
const char *const kCompanyPatterns[] = {
    "%1 CUSCINETTI S.R.L.", "ELETTROFORNITURE %1 S.N.C.", "OFFICINE MECCANICHE %1 S.P.A.",
    "%1 OLEODINAMICA S.R.L.", "TECNOSERVICE %1 S.R.L.", "%1 AUTOMAZIONI S.R.L.", "IDRAULICA %1 S.A.S.",
    "%1 TRASMISSIONI S.R.L.", "COMPRESSORI %1 S.R.L.", "%1 IMPIANTI ELETTRICI S.N.C.",
    "MANUTENZIONI INDUSTRIALI %1 S.R.L.", "%1 UTENSILERIA S.R.L.",
};
const Word kSkills[] = {
    {"MECC", "MECCANICO"}, {"ELET", "ELETTRICISTA"}, {"OLEO", "OLEODINAMICO"},
    {"STRU", "STRUMENTISTA"}, {"SALD", "SALDATORE"},
};
// Parallel to kSkills: referenceData() reads both with the same index, so the two tables need
// equal length and order.
const char *const kSkillDescriptions[] = {
    "Manutenzione meccanica: smontaggi, allineamenti, sostituzione di organi di trasmissione.",
    "Impianti elettrici di macchina, quadri e motori.",
    "Circuiti idraulici e pneumatici, pompe e valvole.",
    "Sensori, regolazione e automazione.",
    "Saldatura e carpenteria di riparazione.",
};

struct Variable { const char *name; const char *symbol; const char *description; };
const Variable kVariables[] = {
    {"DIAMETRO INTERNO", "mm", "Diametro del foro"},
    {"DIAMETRO ESTERNO", "mm", "Diametro esterno d'ingombro"},
    {"LARGHEZZA", "mm", "Larghezza o spessore"},
    {"LUNGHEZZA", "mm", "Lunghezza nominale"},
    {"TENSIONE", "V", "Tensione nominale di alimentazione"},
    {"POTENZA", "kW", "Potenza nominale"},
    {"CORRENTE", "A", "Corrente nominale"},
    {"PRESSIONE", "bar", "Pressione massima di esercizio"},
};
// Indexes into kVariables and, through variableIds, into the keys of the rows written from it.
// variableValue() also switches on them to choose a plausible range.
enum { V_DINT, V_DEXT, V_WIDTH, V_LENGTH, V_VOLT, V_POWER, V_AMP, V_PRESS };

struct PartType {
    Word word;
    const char *description;
    // Written as it stands to the ELETMECC column of each part of this type.
    const char *kind;            // ELETMECC
    // The range of base prices in euros; store() draws towards the lower end of it.
    double priceLow, priceHigh;
    // Which of kVariables describe a part of this type (the V_ indexes); store() writes one
    // PART_VAR row for each.
    std::vector<int> variables;
    std::vector<const char *> names;   // "%1" is replaced by a size
    std::vector<const char *> sizes;
};
// The first three letters of a type's code begin the codes of its parts, so CUSC gives CUS-00001.
// The position of a row here is what Spare::type holds.
const PartType kPartTypes[] = {
    {{"CUSC", "CUSCINETTI"}, "Cuscinetti volventi", "M", 8, 120, {V_DINT, V_DEXT, V_WIDTH},
     {"CUSCINETTO RADIALE A SFERE %1", "CUSCINETTO A RULLI CONICI %1", "CUSCINETTO ORIENTABILE A RULLI %1"},
     {"6204", "6205", "6206", "6305", "6308", "30205", "32008", "22210", "22312"}},
    {{"CING", "CINGHIE"}, "Cinghie di trasmissione", "M", 12, 95, {V_LENGTH, V_WIDTH},
     {"CINGHIA TRAPEZOIDALE SPA %1", "CINGHIA DENTATA HTD %1", "CINGHIA PIANA %1"},
     {"1250", "1400", "1600", "1800", "2000", "2240"}},
    {{"GUAR", "GUARNIZIONI E TENUTE"}, "Anelli OR, anelli di tenuta e kit guarnizioni", "M", 1.5, 45,
     {V_DINT, V_DEXT}, {"ANELLO OR %1", "ANELLO DI TENUTA %1", "KIT GUARNIZIONI CILINDRO %1"},
     {"40X3", "52X2", "80X4", "35X52X7", "45X62X8", "D50", "D63"}},
    {{"MOTE", "MOTORI ELETTRICI"}, "Motori e motoriduttori", "E", 280, 2600, {V_POWER, V_VOLT, V_AMP},
     {"MOTORE ASINCRONO TRIFASE %1 KW", "MOTORIDUTTORE %1 KW", "SERVOMOTORE %1 KW"},
     {"0,75", "1,5", "2,2", "4", "7,5", "11", "15"}},
    {{"SENS", "SENSORI"}, "Sensori e trasduttori", "E", 25, 320, {V_VOLT, V_LENGTH},
     {"SENSORE INDUTTIVO %1", "FOTOCELLULA A RIFLESSIONE %1", "TERMOCOPPIA TIPO K %1", "PRESSOSTATO %1"},
     {"M8", "M12", "M18", "M30", "PNP", "NPN"}},
    {{"PROT", "APPARECCHI DI PROTEZIONE"}, "Fusibili, interruttori, contattori e relè", "E", 4, 190,
     {V_AMP, V_VOLT}, {"FUSIBILE NH %1 A", "INTERRUTTORE MAGNETOTERMICO %1 A", "CONTATTORE %1 A", "RELÈ TERMICO %1 A"},
     {"10", "16", "25", "32", "63", "100"}},
    {{"VALV", "VALVOLE"}, "Valvole ed elettrovalvole", "M", 35, 680, {V_PRESS, V_DINT},
     {"ELETTROVALVOLA 5/2 %1", "VALVOLA DI NON RITORNO %1", "VALVOLA LIMITATRICE DI PRESSIONE %1"},
     {"G1/4", "G1/2", "DN15", "DN25", "DN40"}},
    {{"FILT", "FILTRI"}, "Filtri e cartucce filtranti", "M", 12, 150, {V_LENGTH, V_DEXT},
     {"CARTUCCIA FILTRO OLIO %1", "FILTRO ARIA %1", "FILTRO IN ASPIRAZIONE %1"},
     {"10 MICRON", "25 MICRON", "AF-300", "AF-450", "SP-120"}},
    {{"TRAS", "ORGANI DI TRASMISSIONE"}, "Ingranaggi, pignoni, giunti e pulegge", "M", 30, 480,
     {V_DEXT, V_WIDTH}, {"INGRANAGGIO CILINDRICO %1", "PIGNONE PER CATENA %1", "GIUNTO ELASTICO %1", "PULEGGIA %1"},
     {"Z24", "Z32", "Z40", "GE-24", "GE-38", "SPA 160"}},
    {{"OLEO", "COMPONENTI OLEODINAMICI"}, "Pompe, cilindri e tubi per circuiti idraulici", "M", 55, 1700,
     {V_PRESS, V_DINT}, {"POMPA A INGRANAGGI %1", "TUBO FLESSIBILE %1", "CILINDRO OLEODINAMICO %1"},
     {"8 CC", "16 CC", "25 CC", "DN10", "DN16", "D63"}},
};

const char *const kFailures[] = {
    "PERDITA D'OLIO", "RUMOROSITÀ ANOMALA", "SURRISCALDAMENTO", "VIBRAZIONI ECCESSIVE", "MANCATO AVVIO",
    "BLOCCO IMPROVVISO", "ALLARME INVERTER", "PERDITA DI PRESSIONE", "USURA ECCESSIVA", "CORTOCIRCUITO",
    "SENSORE NON RISPONDE", "PERDITA D'ARIA", "ROTTURA", "ERRORE DI COMUNICAZIONE", "SCATTO PROTEZIONE TERMICA",
    "GIOCO ECCESSIVO", "ASSORBIMENTO ANOMALO",
};
const char *const kReports[] = {
    "Segnalato durante il turno del mattino.",
    "Il capoturno ha fermato la macchina per sicurezza.",
    "Anomalia rilevata durante il controllo periodico.",
    "L'operatore di linea segnala che il problema si ripete da alcuni giorni.",
    "Allarme visualizzato sul pannello operatore, macchina ferma in attesa di intervento.",
    "Rilevato dal giro di ispezione del turno di notte.",
};
const char *const kResults[] = {
    "SOSTITUITO IL COMPONENTE DIFETTOSO, PROVA FUNZIONALE SUPERATA",
    "RIPRISTINATO IL FUNZIONAMENTO DOPO PULIZIA E REGOLAZIONE",
    "SERRAGGIO E TARATURA ESEGUITI",
    "LUBRIFICAZIONE E CONTROLLO DEI GIOCHI",
    "RIAVVIO E RESET ALLARMI, NESSUN DANNO RISCONTRATO",
    "SOSTITUZIONE DEI COMPONENTI USURATI",
    "RIPARATO E RIMESSO IN SERVIZIO",
};
// Replaces a result from kResults when an outside supplier worked on the order.
const char *const kOutsideResult = "RIPARAZIONE ESEGUITA DA TECNICO ESTERNO";
const char *const kClosureNotes[] = {
    "Da ricontrollare al prossimo fermo programmato.",
    "Ordinati ricambi di scorta.",
    "Consigliata revisione generale entro l'anno.",
    "Verificare l'usura anche sulle macchine gemelle.",
};
const char *const kSupplierNotes[] = {
    "Intervento tecnico in sede", "Riparazione presso officina esterna",
    "Uscita tecnico con diritto di chiamata", "Fornitura e montaggio",
};
const char *const kExtraNotes[] = {
    "Acquisto utensileria", "Noleggio piattaforma aerea", "Smaltimento oli esausti",
    "Corso di formazione sulla sicurezza", "Materiale di consumo per l'officina", "Trasferta tecnico",
    "Taratura strumenti di misura", "Dispositivi di protezione individuale",
};

// Preventive maintenance plans: a title, its tasks, when it falls due, and its usual duration.
struct PlanTemplate {
    const char *title;
    std::vector<const char *> tasks;
    // The calendar interval, counted in `unit`; 0 for a plan that goes by running hours alone.
    int every;
    const char *unit;
    // Running hours between two occurrences; 0 for a plan that goes by the calendar alone. With
    // both set, as in REVISIONE PERIODICA, whichever comes first decides (see dueAfter()).
    double everyHours;
    double duration;
    bool onMachine;     // on the machine itself, else on one of its groups
};
// Lubrication must stay first: preventivePlans() gives row 0 to every machine and draws the others
// from the rows after it. Each row needs a calendar interval or an hours interval, since
// dueAfter() has no other source for a due day.
const PlanTemplate kPlanTemplates[] = {
    {"LUBRIFICAZIONE", {"INGRASSARE I PUNTI DI LUBRIFICAZIONE", "CONTROLLARE IL LIVELLO DELL'OLIO", "PULIRE GLI INGRASSATORI"},
     1, "M", 0, 1.0, true},
    {"ISPEZIONE GENERALE", {"CONTROLLARE I SERRAGGI", "VERIFICARE RUMORI E VIBRAZIONI", "CONTROLLARE LE PROTEZIONI",
                            "PROVARE GLI ARRESTI DI EMERGENZA"}, 12, "M", 0, 4.0, true},
    {"CAMBIO FILTRI", {"SOSTITUIRE IL FILTRO DELL'OLIO", "SOSTITUIRE IL FILTRO DELL'ARIA", "ANNOTARE IL CAMBIO"},
     0, "", 500, 1.5, false},
    {"CONTROLLO CINGHIE E TENSIONAMENTI", {"VERIFICARE L'USURA DELLE CINGHIE", "REGOLARE IL TENSIONAMENTO"},
     3, "M", 0, 1.0, false},
    {"REVISIONE PERIODICA", {"SMONTARE E PULIRE", "SOSTITUIRE LE GUARNIZIONI", "RIMONTARE E COLLAUDARE"},
     6, "M", 2000, 8.0, false},
    {"PULIZIA QUADRO ELETTRICO", {"SOFFIARE IL QUADRO", "SERRARE I MORSETTI", "CONTROLLARE LE VENTOLE"},
     6, "M", 0, 2.0, true},
    {"CONTROLLO SICUREZZE", {"PROVARE I FINECORSA", "PROVARE LE BARRIERE FOTOELETTRICHE"}, 1, "M", 0, 0.5, true},
};

// ---- sizes of the two plants -----------------------------------------------------------------

struct Plan {
    int machines;
    int operators;
    int suppliers;
    int spareParts;
    int years;
    // A target for the whole history, spread as a daily mean. The number written differs somewhat,
    // because days vary and a failure that finds no free part is dropped.
    int workOrders;
    double routineWithdrawalsPerDay;
    double extraCostsPerDay;
    // Also the stretch at the end in which history() makes sure that one stopped machine has an
    // open order.
    int recentDays;              // work orders started this close to the end may still be open
    double openShareRecent;
    // Counts the lubrication plan too, and can't exceed the number of rows in kPlanTemplates,
    // since a machine gets each template at most once.
    int plansPerMachine;         // preventive maintenance plans
};

// The small plant's 500 work orders over 730 days come to about 0.7 a day; the large one's 200000
// over 3652 days to about 55.
Plan planFor(SamplePlant::Size size)
{
    if (size == SamplePlant::Large)
        return {500, 80, 60, 5000, 10, 200000, 58.0, 0.5, 10, 0.3, 5};
    return {10, 20, 15, 200, 2, 500, 1.4, 0.05, 10, 0.3, 5};
}

// ---- writing ---------------------------------------------------------------------------------

// One insert statement, prepared once and run for every row.
class Insert {
public:
    Insert(Connection &connection, const QString &sql) : m_query(connection, sql) {}
    // Binds to the next question mark of the statement, counting from 0, so values must follow the
    // order of the columns in the SQL. Many calls draw random numbers inside the chain; since
    // C++17 the operands of << are evaluated left to right, so the draws keep their order with any
    // compiler.
    Insert &operator<<(const QVariant &value)
    {
        m_query.bind(m_next++, value);
        return *this;
    }
    // Ends a row: the next << starts again from the first parameter. Each parameter has to be
    // given again for every row, NULLs included, as kNull.
    void run()
    {
        m_query.exec();
        m_next = 0;
        ++m_rows;
    }
    int rows() const { return m_rows; }

private:
    Query m_query;
    int m_next = 0;
    int m_rows = 0;
};

// Keys taken from a table's generator in blocks, so that rows carry keys the database gave out.
class Keys {
public:
    // The block is the number of keys taken per trip to the database: the exact row count where it
    // is known beforehand, a large round number where it is not.
    Keys(Connection &connection, const char *generator, int block)
        : m_connection(connection), m_generator(QString::fromLatin1(generator)), m_block(block) {}
    // gen_id() moves the generator on by the whole block and returns its new value, so the block's
    // keys end there: a generator at 100 with a block of 5 returns 105, and next() hands out 101
    // to 105. Keys of a last block that are not used remain a gap in the numbering.
    int next()
    {
        if (m_next > m_last) {
            Query q(m_connection, QStringLiteral("select gen_id(%1, %2) from RDB$DATABASE")
                                      .arg(m_generator).arg(m_block));
            m_last = q.scalar().toLongLong();
            m_next = m_last - m_block + 1;
        }
        return int(m_next++);
    }

private:
    Connection &m_connection;
    QString m_generator;
    int m_block;
    // m_next starts beyond m_last, so the first call to next() fetches a block and an unused Keys
    // object costs no query.
    qint64 m_next = 1, m_last = 0;
};

// An invalid QVariant, written as NULL. Being a QVariant, it also gives both branches of the
// conditional expressions below the same type.
const QVariant kNull;

// ---- the generator ---------------------------------------------------------------------------

class Generator {
public:
    Generator(Connection &connection, const SamplePlant::Options &options,
              const std::function<void(const QString &)> &progress)
        : c(connection), options(options), plan(planFor(options.size)), random(options.seed),
          progress(progress)
    {
        // The day the plant is looked at. It has index `days` and is not part of the history
        // itself.
        const QDate end = options.endDay.isValid() ? options.endDay : Clock::today();
        // A fixed number of days, so that a seed gives the same history whatever the end day.
        days = plan.years * 365 + plan.years / 4;
        // Days are handled as indexes from firstDay: in the small plant, with 730 days, index 0 is
        // firstDay and index 729 is lastDay.
        lastDay = end.addDays(-1);
        firstDay = end.addDays(-days);
    }

    SamplePlant::Summary run();

private:
    struct Node {
        int level;            // 0 machine, 1-3 functional part
        // Unique only within its level, since each level has its own table and generator;
        // installedParts therefore keys on the level and the id together.
        int id;
        // `code` is the node's own code, `prefix` the full path from the machine down. Work orders
        // and plans store the prefix to say where they belong.
        QString code, prefix, name;
    };
    struct Spare {
        int id = 0;
        int type = 0;
        double basePrice = 0;
        int reorderPoint = 0;
        // The quantity of each delivery after the first; the first one adds the reorder point to
        // it.
        int lot = 0;
        // Moved by receipts and by withdraw() during the history and written to the database by
        // finalStock() at the end.
        double stock = 0;
        double price = -1;    // current unit price; none before the first receipt
        // Set when a lot is ordered and cleared by its receipt, so that further withdrawals in
        // between don't order a second one.
        bool onOrder = false;
    };
    struct Operator { int id; double hourly, overtime; };
    // Criticality and note are filled for the parts fitted at the start and stay NULL for a part
    // first registered by a closed work order.
    struct Installed { double quantity; QVariant criticality; QVariant note; };
    // A machine's running hours grow steadily: `base` at the first day, `rate` a day after it.
    struct RunningMachine {
        int id;
        // Hours at the first day, and hours added per day.
        double base, rate;
        int readingDay;        // the weekday of its weekly reading (0-6 from the first day)
        int replacedWeek;      // the week its counter was replaced; -1 never
    };
    struct PreventivePlan {
        int id;
        // An index, not a database key: runningMachines[machine].id is the key.
        int machine;           // index in runningMachines
        PreventiveSchedule::Plan schedule;
        // The usual duration in hours; preventiveDay() varies it for each execution.
        double duration;
        std::vector<QString> tasks;
        std::vector<std::pair<int, double>> parts;   // spare index, quantity
        int suspendedDay;      // suspended from that day on; days if never
        // The number of the last execution written, so the first one is numbered 1.
        int occurrence = 0;
        // The occurrences carried out: the day each fell due and the day it was done (indexes
        // from the first day), in order; `next` is the one to do next.
        std::vector<std::pair<int, int>> visits;
        // Index into `visits`; it only moves forward, as the days do.
        size_t next = 0;
    };
    using Withdraw = std::function<void(Spare &, double, int, const QDate &, int, int)>;

    void say(const QString &text) { if (progress) progress(text); }
    // Adds to what the table already has in the summary, so a table may be counted in several
    // steps. report() reads these totals by table name.
    int count(const QString &table, int rows) { summary.rows[table] += rows; return rows; }

    void referenceData();
    void assets();
    void store();
    void history();
    void installed();
    void finalStock();
    void users();
    void preventivePlans();
    int dueAfter(const PreventivePlan &p, int day) const;
    int lastDayDueBy(const PreventivePlan &p, int day) const;
    void schedule(PreventivePlan &p, int index);
    void preventiveDay(int day, const QDate &date, const Withdraw &withdraw);
    void readings();
    // The machine's total on a day, to a tenth of an hour: base 1000 and rate 8.25 give 1082.5 on
    // day 10. Readings, executions and due days all use this one formula, so they agree with one
    // another.
    double totalHours(const RunningMachine &m, int day) const { return std::round((m.base + m.rate * day) * 10.0) / 10.0; }

    QString phone(const City &city);
    // Pads the number with zeros to the width: POM, 7 and 3 give POM007. A number longer than the
    // width is kept whole.
    QString codeWithWidth(const char *prefix, int number, int width) const
    {
        return QString::fromLatin1(prefix) + QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
    }
    // 999 items get three digits and 1000 get four, so the codes of one level have the same number
    // of digits.
    static int widthFor(int count) { return count < 1000 ? 3 : count < 10000 ? 4 : 5; }
    QVariant variableValue(int variable);

    Connection &c;
    SamplePlant::Options options;
    Plan plan;
    Random random;
    std::function<void(const QString &)> progress;
    QDate firstDay, lastDay;
    int days = 0;
    SamplePlant::Summary summary;

    // The database keys in the order of the vocabulary tables or of creation: skillIds[i] belongs
    // to kSkills[i], typeIds[i] to kPartTypes[i], variableIds[i] to kVariables[i].
    std::vector<int> skillIds, typeIds, variableIds, supplierIds;
    // Parallel to supplierIds: the letters that begin the supplier's own codes for the parts it
    // sells.
    std::vector<QString> supplierCodes;
    std::vector<Operator> operators;
    // In the order the tree was drawn: a machine, then each of its groups followed by what lies
    // under it. preventivePlans() finds the groups of a machine by this order.
    std::vector<Node> nodes;
    // Parallel to `nodes`, weighted by how often a node fails.
    WeightedPick nodePick;
    // Must not grow or be reordered once store() has filled it: withdraw() works out a part's
    // index from its address, and sparePick and the preventive plans hold indexes into it.
    std::vector<Spare> spares;
    WeightedPick sparePick;
    std::map<std::tuple<int, int, int>, Installed> installedParts;   // level, node key, part key

    // Preventive maintenance draws from its own sequence, so the rest of the plant does not
    // depend on how many plans there are; the store (deliveries, their prices and times) from
    // another, so that the failures do not depend on what the shelves hold on a given day (the
    // preventive withdrawals fall on calendar days, which differ with the day the plant is made).
    Random pm{0};
    // The seed of 0 is a placeholder, as for pm: history() seeds this sequence and
    // preventivePlans() the other before drawing from them.
    Random storeRandom{0};
    std::vector<RunningMachine> runningMachines;
    std::vector<PreventivePlan> preventive;
    // Prepared by preventivePlans(), run by preventiveDay() day after day and counted by
    // readings(), which is why they are members and not locals.
    std::unique_ptr<Insert> pmExecution, pmOperator, pmTask, pmPart;
    std::unique_ptr<Keys> pmKeys;
    // Set by the withdrawal function in history(); preventiveDay() reads it right after a
    // withdrawal to link the execution's part to its store movement.
    int pmLastMovement = 0;   // the key of the last withdrawal written
};

// Fills the number up to ten digits whatever the length of the area code: six digits follow 0521,
// eight follow 02.
QString Generator::phone(const City &city)
{
    QString number = QString::fromLatin1(city.area);
    while (number.size() < 10)
        number += QChar(QLatin1Char(char('0' + random.below(10))));
    return number;
}

// Returns text, with the decimal comma where there is one. The ranges are for show: an inner
// diameter runs from 10 to 120 in steps of 5, a length from 100 to 2500 in steps of 10.
QVariant Generator::variableValue(int variable)
{
    switch (variable) {
    case V_DINT: return QString::number(random.between(2, 24) * 5);
    case V_DEXT: return QString::number(random.between(6, 60) * 5);
    case V_WIDTH: return QString::number(random.between(6, 40));
    case V_LENGTH: return QString::number(random.between(10, 250) * 10);
    case V_VOLT: { static const char *v[] = {"24", "230", "400"}; return QString::fromLatin1(random.pick(v)); }
    case V_POWER: { static const char *v[] = {"0,55", "0,75", "1,5", "2,2", "4", "7,5", "11", "15"};
                    return QString::fromLatin1(random.pick(v)); }
    case V_AMP: return QString::number(random.between(1, 160));
    default: { static const char *v[] = {"6", "10", "16", "40", "160", "250"}; return QString::fromLatin1(random.pick(v)); }
    }
}

// Writes the tables that depend on no others and keeps their keys for the later steps. The block
// of keys for each table is exactly its number of rows.
void Generator::referenceData()
{
    say(QStringLiteral("Dati di base: specializzazioni, operatori, fornitori, tipologie, variabili..."));
    {
        Keys keys(c, "GEN_SKILL", int(std::size(kSkills)));
        Insert skill(c, QStringLiteral("insert into SKILL (ID_SK, \"code\", \"name\", \"description\") values (?, ?, ?, ?)"));
        for (size_t i = 0; i < std::size(kSkills); ++i) {
            skillIds.push_back(keys.next());
            skill << skillIds.back() << upper(kSkills[i].code) << upper(kSkills[i].name)
                  << QString::fromUtf8(kSkillDescriptions[i]);
            skill.run();
        }
        count(QStringLiteral("SKILL"), skill.rows());
    }
    {
        Keys keys(c, "GEN_OPERATOR", plan.operators);
        Insert op(c, QStringLiteral("insert into OPERATOR (ID_OP, \"first_name\", \"second_name\", \"code\", "
                                    "\"mobile_phone\", \"hourly_cost\", \"extra_cost\", ID_SK) values (?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < plan.operators; ++i) {
            const int id = keys.next();
            // From 22 to 34 euros an hour, in steps of half a euro.
            const double hourly = 22.0 + random.between(0, 24) * 0.5;
            const double overtime = cents(hourly * 1.3);
            QString mobile = QStringLiteral("3");
            // Two digits from 20 to 49 after the 3, then seven more, make ten.
            mobile += QString::number(random.between(20, 49));
            while (mobile.size() < 10)
                mobile += QChar(QLatin1Char(char('0' + random.below(10))));
            // Most operators are mechanics or electricians.
            static const int skillShare[] = {0, 0, 0, 1, 1, 1, 2, 2, 3, 4};
            // The repeated indexes in skillShare are weights: of ten entries, three are mechanics,
            // three electricians, two hydraulics, and one each of the last two skills.
            op << id << upper(random.pick(kFirstNames)) << upper(random.pick(kSurnames))
               << codeWithWidth("OP", i + 1, 3) << mobile << hourly << overtime
               << skillIds.at(size_t(random.pick(skillShare)));
            op.run();
            operators.push_back({id, hourly, overtime});
        }
        count(QStringLiteral("OPERATOR"), op.rows());
    }
    {
        Keys keys(c, "GEN_SUPPLIER", plan.suppliers);
        Insert sup(c, QStringLiteral("insert into SUPPLIER (ID_SUP, \"code\", \"name\", \"description\", \"city\", "
                                     "\"country\", \"phone\", \"mobile_phone\", \"fax\", \"e_mail\") "
                                     "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < plan.suppliers; ++i) {
            const int id = keys.next();
            // Stepping by 7 through the fifty surnames visits them all before coming round, and
            // the draw moves the choice by up to two places: supplier 3 gets surname 21, 22 or 23.
            const QString surname = upper(kSurnames[(i * 7 + random.below(3)) % std::size(kSurnames)]);
            const QString name = upper(kCompanyPatterns[i % std::size(kCompanyPatterns)]).arg(surname);
            const City &city = random.pick(kCities);
            QString mail = surname.toLower().remove(QLatin1Char(' ')).left(11);
            // Once the surnames have all had a turn, the supplier's number goes into the mail
            // name, cut to nine letters first so that it stays within eleven characters.
            if (i >= int(std::size(kSurnames)))
                mail = mail.left(9) + QString::number(i % 100);
            const QString code = codeWithWidth("FOR", i + 1, 3);
            supplierIds.push_back(id);
            // The space is removed after the cut, so DE LUCA gives the two letters DE.
            supplierCodes.push_back(surname.left(3).remove(QLatin1Char(' ')));
            const QString phoneNumber = phone(city);
            QString fax = phoneNumber;
            // The fax number is the phone number with its last digit raised by one, 9 becoming 0.
            fax[fax.size() - 1] = QLatin1Char(fax.at(fax.size() - 1) == QLatin1Char('9') ? '0' : char(fax.at(fax.size() - 1).toLatin1() + 1));
            QString mobile = QStringLiteral("3") + QString::number(random.between(20, 49));
            while (mobile.size() < 10)
                mobile += QChar(QLatin1Char(char('0' + random.below(10))));
            // The mobile number has been drawn already, and the chance decides only whether it is
            // stored, so its digits are used up either way.
            sup << id << code << name
                << QStringLiteral("Fornitore di ricambi e servizi di manutenzione, %1.").arg(QString::fromUtf8(city.name))
                << upper(city.name) << QStringLiteral("ITALIA") << phoneNumber
                << (random.chance(0.7) ? QVariant(mobile) : kNull) << fax
                << QString(QStringLiteral("info@") + mail + QStringLiteral(".it"));
            sup.run();
        }
        count(QStringLiteral("SUPPLIER"), sup.rows());
    }
    {
        Keys keys(c, "GEN_SPP_TYPE", int(std::size(kPartTypes)));
        Insert type(c, QStringLiteral("insert into SPP_TYPE (ID_SPPTP, \"code\", \"name\", \"description\") values (?, ?, ?, ?)"));
        for (const PartType &t : kPartTypes) {
            typeIds.push_back(keys.next());
            type << typeIds.back() << upper(t.word.code) << upper(t.word.name) << QString::fromUtf8(t.description);
            type.run();
        }
        count(QStringLiteral("SPP_TYPE"), type.rows());
    }
    {
        Keys keys(c, "GEN_P_VARIABLE", int(std::size(kVariables)));
        Insert var(c, QStringLiteral("insert into P_VARIABLE (ID_VAR, \"name\", \"description\", \"symbol\") values (?, ?, ?, ?)"));
        for (const Variable &v : kVariables) {
            variableIds.push_back(keys.next());
            var << variableIds.back() << upper(v.name) << QString::fromUtf8(v.description) << QString::fromLatin1(v.symbol);
            var.run();
        }
        count(QStringLiteral("P_VARIABLE"), var.rows());
    }
}

// Works in two passes: the first draws the whole tree as drafts and counts each level, the second
// turns the drafts into rows. The counts give both the width of the codes and the size of the key
// blocks.
void Generator::assets()
{
    say(QStringLiteral("Macchine e parti funzionali..."));
    // The tree is drawn first, so that codes can be numbered with a width that fits every table.
    struct Draft { int level; int parent; int word; };
    // A draft holds its level, the index of its parent in this vector (-1 for a machine) and the
    // index of its word in the table of that level. Parents are added before their children, and
    // the second pass relies on it.
    std::vector<Draft> drafts;
    std::vector<int> kindOf;
    int perLevel[4] = {0, 0, 0, 0};
    for (int m = 0; m < plan.machines; ++m) {
        // The first sixteen machines take the kinds in table order, so a small plant shows
        // different machines; beyond them the kind is drawn.
        const int kind = m < int(std::size(kMachines)) ? m : random.below(int(std::size(kMachines)));
        kindOf.push_back(kind);
        const int machine = int(drafts.size());
        drafts.push_back({0, -1, kind});
        ++perLevel[0];
        // A copy, from which each chosen group is removed, so a machine has no group twice.
        // Assemblies and components are chosen the same way below.
        std::vector<int> groups = kMachines[kind].groups;
        // Three to five groups, but no more than the kind has: a conveyor, with four in the table,
        // gets three or four.
        const int groupCount = std::min<int>(random.between(3, 5), int(groups.size()));
        for (int g = 0; g < groupCount; ++g) {
            const int at = random.below(int(groups.size()));
            const int group = groups[size_t(at)];
            groups.erase(groups.begin() + at);
            const int l1 = int(drafts.size());
            drafts.push_back({1, machine, group});
            ++perLevel[1];
            std::vector<int> assemblies = kGroups[group].assemblies;
            const int assemblyCount = std::min<int>(random.between(1, 3), int(assemblies.size()));
            for (int a = 0; a < assemblyCount; ++a) {
                const int at2 = random.below(int(assemblies.size()));
                const int assembly = assemblies[size_t(at2)];
                assemblies.erase(assemblies.begin() + at2);
                const int l2 = int(drafts.size());
                drafts.push_back({2, l1, assembly});
                ++perLevel[2];
                std::vector<int> parts = kAssemblies[assembly].parts;
                // None, one or two components: many assemblies are left unsplit.
                const int partCount = std::min<int>(random.between(0, 2), int(parts.size()));
                for (int p = 0; p < partCount; ++p) {
                    const int at3 = random.below(int(parts.size()));
                    drafts.push_back({3, l2, parts[size_t(at3)]});
                    parts.erase(parts.begin() + at3);
                    ++perLevel[3];
                }
            }
        }
    }

    // One trip to the generator per level is enough, as the counts are exact. A level without
    // drafts would ask for a block of 0, but next() is then not called on it.
    Keys machineKeys(c, "GEN_MACHINE", perLevel[0]);
    Keys levelKeys[3] = {Keys(c, "GEN_LEVEL1", perLevel[1]), Keys(c, "GEN_LEVEL2", perLevel[2]),
                         Keys(c, "GEN_LEVEL3", perLevel[3])};
    Insert machine(c, QStringLiteral("insert into MACHINE (ID_MCHN, \"code\", \"name\", \"description\", SHIFTS) "
                                     "values (?, ?, ?, ?, ?)"));
    // Indexed by level minus one, like levelKeys, because the machines have their own statement.
    Insert level[3] = {
        Insert(c, QStringLiteral("insert into LEVEL1 (ID_LV1, \"code\", \"code_prefix\", \"name\", \"description\", ID_MCHN) "
                                 "values (?, ?, ?, ?, ?, ?)")),
        Insert(c, QStringLiteral("insert into LEVEL2 (ID_LV2, \"code\", \"code_prefix\", \"name\", \"description\", ID_LV1) "
                                 "values (?, ?, ?, ?, ?, ?)")),
        Insert(c, QStringLiteral("insert into LEVEL3 (ID_LV3, \"code\", \"code_prefix\", \"name\", \"description\", ID_LV2) "
                                 "values (?, ?, ?, ?, ?, ?)")),
    };
    const int machineWidth = plan.machines < 100 ? 2 : 3;
    // Numbers run through a whole level, not per kind or per parent, so no two codes of a level
    // end in the same number.
    int number[4] = {0, 0, 0, 0};
    std::vector<int> sameKind(std::size(kMachines), 0);
    nodes.reserve(drafts.size());
    // Each draft becomes the node with the same index, which is what makes nodes[d.parent] the
    // right parent.
    for (const Draft &d : drafts) {
        Node n;
        n.level = d.level;
        ++number[d.level];
        if (d.level == 0) {
            const MachineKind &kind = kMachines[d.word];
            n.id = machineKeys.next();
            // For the first machine of the table this gives PRI01. If its first group is the
            // hydraulic one with a pump first in it, that pump's full code is PRI01/IDR001/POM001.
            n.code = codeWithWidth(kind.word.code, number[0], machineWidth);
            n.prefix = n.code;
            // Numbered among machines of the same kind, unlike the code, so the second press is
            // PRESSA IDRAULICA N. 2 whatever its code says.
            n.name = upper(kind.word.name) + QStringLiteral(" N. %1").arg(++sameKind[size_t(d.word)]);
            // Installed one to fifteen years before the year the history begins.
            const QString description = QStringLiteral("Reparto %1, installata nel %2.")
                                            .arg(QString::fromUtf8(kind.department))
                                            .arg(firstDay.year() - random.between(1, 15));
            machine << n.id << n.code << n.name << description << random.between(1, 3);
            machine.run();
        } else {
            const Word &word = d.level == 1 ? kGroups[d.word].word
                             : d.level == 2 ? kAssemblies[d.word].word : kComponents[d.word];
            const Node &parent = nodes[size_t(d.parent)];
            n.id = levelKeys[d.level - 1].next();
            n.code = codeWithWidth(word.code, number[d.level], widthFor(perLevel[d.level]));
            // The full code: the parent's full code, "/", the part's own code.
            n.prefix = parent.prefix + QLatin1Char('/') + n.code;
            n.name = upper(word.name);
            level[d.level - 1] << n.id << n.code << n.prefix << n.name
                               << (random.chance(0.3) ? QVariant(QStringLiteral("Parte di %1").arg(parent.name.toLower()))
                                                      : kNull)
                               << parent.id;
            level[d.level - 1].run();
        }
        nodes.push_back(n);
        // Failures fall mostly on functional parts; some parts fail far more often than others.
        static const int levelWeight[4] = {2, 5, 6, 7};
        // Multiplies a weight for the level by a factor of the node's own: a machine ends up
        // between 2 and 12, a component between 7 and 42. Added once per node, so nodePick keeps
        // the indexes of `nodes`.
        nodePick.add(levelWeight[n.level] * random.between(1, 6));
    }
    count(QStringLiteral("MACHINE"), machine.rows());
    count(QStringLiteral("LEVEL1"), level[0].rows());
    count(QStringLiteral("LEVEL2"), level[1].rows());
    count(QStringLiteral("LEVEL3"), level[2].rows());
}

// Writes the spare parts with no stock and no price, their technical values and their suppliers,
// and then draws the parts fitted at the start. Stock and price come from the movements of
// history(), and finalStock() writes the result.
void Generator::store()
{
    say(QStringLiteral("Ricambi..."));
    Keys keys(c, "GEN_SPARE_PART", plan.spareParts);
    Insert part(c, QStringLiteral("insert into SPARE_PART (ID_SPP, ID_SPPTP, \"code\", \"name\", \"model\", \"description\", "
                                  "\"build_code\", \"unit_cost\", \"serial\", \"quantity\", \"A_position\", "
                                  "\"reorder_point\", \"min_reorder\", ELETMECC) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    Insert value(c, QStringLiteral("insert into PART_VAR (\"a_value\", ID_SPP, ID_VAR) values (?, ?, ?)"));
    Insert supply(c, QStringLiteral("insert into PART_SUPPLY (\"code\", ID_SUP, ID_SPP) values (?, ?, ?)"));
    const int width = plan.spareParts < 10000 ? 5 : 6;
    spares.reserve(size_t(plan.spareParts));
    for (int i = 0; i < plan.spareParts; ++i) {
        Spare s;
        s.id = keys.next();
        s.type = random.below(int(std::size(kPartTypes)));
        const PartType &t = kPartTypes[s.type];
        const double u = random.unit();
        // Squaring the draw pulls prices towards the low end: for a bearing, from 8 to 120 euros,
        // a draw of 0.5 gives 8 + 112 * 0.25 = 36 and not 64.
        s.basePrice = cents(t.priceLow + (t.priceHigh - t.priceLow) * u * u);
        // From 1 to 5 pieces, with lots of 4 to 16, so a part opens with between 5 and 21 on the
        // shelf.
        s.reorderPoint = random.between(1, 5);
        s.lot = random.between(4, 16);
        const QString name = upper(t.names[size_t(random.below(int(t.names.size())))])
                                 .arg(upper(t.sizes[size_t(random.below(int(t.sizes.size())))]));
        // The number is the part's position in the plant, not within its type: the second part, if
        // a belt, is CIN-00002.
        const QString code = QString::fromLatin1(t.word.code).left(3) + QLatin1Char('-')
                             + QStringLiteral("%1").arg(i + 1, width, 10, QLatin1Char('0'));
        const QString model = QStringLiteral("SERIE %1%2").arg(QChar(QLatin1Char(char('A' + random.below(6)))))
                                  .arg(random.between(10, 99));
        const QString position = QStringLiteral("SCAFFALE %1%2 RIPIANO %3")
                                     .arg(QChar(QLatin1Char(char('A' + random.below(8)))))
                                     .arg(random.between(1, 12)).arg(random.between(1, 5));
        part << s.id << typeIds[size_t(s.type)] << code << name << model
             << (random.chance(0.4) ? QVariant(QStringLiteral("Ricambio a magazzino per %1.").arg(QString::fromUtf8(t.description).toLower()))
                                    : kNull)
             << QStringLiteral("FB%1").arg(random.between(100000, 999999))
             << kNull   // no price before the first receipt
             << (random.chance(0.3) ? QVariant(QStringLiteral("SN%1").arg(random.between(1000000, 9999999))) : kNull)
             << 0.0 << position << double(s.reorderPoint) << double(s.lot) << QString::fromLatin1(t.kind);
        part.run();
        // Follows the part's own row, to which these values refer.
        for (int v : t.variables) {
            value << variableValue(v) << s.id << variableIds[size_t(v)];
            value.run();
        }
        // The indexes of all the suppliers; a chosen one is removed, so a part does not list the
        // same supplier twice.
        std::vector<int> choice(supplierIds.size());
        for (size_t k = 0; k < choice.size(); ++k)
            choice[k] = int(k);
        const int supplierCount = random.between(1, 3);
        for (int k = 0; k < supplierCount && !choice.empty(); ++k) {
            const int at = random.below(int(choice.size()));
            const int sup = choice[size_t(at)];
            choice.erase(choice.begin() + at);
            supply << QStringLiteral("%1-%2").arg(supplierCodes[size_t(sup)]).arg(random.between(10000, 999999))
                   << supplierIds[size_t(sup)] << s.id;
            supply.run();
        }
        // Added to sparePick as well, in the same order, so one index serves both. The weight is 1
        // plus the product of two draws from 0 to 3: 1 for seven combinations in sixteen, and at
        // most 10.
        spares.push_back(s);
        // A few parts are used all the time, most only now and then.
        sparePick.add(1 + random.below(4) * random.below(4));
    }
    count(QStringLiteral("SPARE_PART"), part.rows());
    count(QStringLiteral("PART_VAR"), value.rows());
    count(QStringLiteral("PART_SUPPLY"), supply.rows());

    // Parts fitted when the plant was set up, with their criticality.
    for (const Node &n : nodes) {
        // Half of the machines and a fifth of the functional parts start with something fitted.
        if (!random.chance(n.level == 0 ? 0.5 : 0.2))
            continue;
        const int fitted = random.between(1, 2);
        for (int k = 0; k < fitted; ++k) {
            const Spare &s = spares[size_t(sparePick.pick(random))];
            // emplace() keeps the entry already there, so if the same spare is drawn twice for a
            // node, the first quantity and criticality stand.
            installedParts.emplace(std::make_tuple(n.level, n.id, s.id),
                                   Installed{double(random.between(1, 4)), double(random.between(1, 5)),
                                             QStringLiteral("Dotazione iniziale")});
        }
    }
}

// Plays the history one day at a time: it gathers the day's receipts, failures and withdrawals,
// sorts them by time, and carries them out against the stock in memory. Taking them in time order
// is what keeps a part from being used before it was delivered.
void Generator::history()
{
    // The number of orders and movements is not known beforehand, so the keys come in large
    // blocks.
    Keys woKeys(c, "GEN_WORK_ORDER", 4096);
    Keys movementKeys(c, "GEN_ADD_PICK", 4096);
    Keys extraKeys(c, "GEN_EXTRA_COST", 256);
    Insert workOrder(c, QStringLiteral("insert into WORK_ORDER (ID_WO, ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                                       "\"short_descr\", \"description\", SUPCOST, OPECOST, SPPCOST, STATUS, MACHINE_STATUS, "
                                       "PRIORITY) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    Insert closure(c, QStringLiteral("insert into WO_CLOSURE (ID_WO, \"end_date\", \"end_time\", \"result\", \"notes\") "
                                     "values (?, ?, ?, ?, ?)"));
    Insert spareCost(c, QStringLiteral("insert into SPARE_PART_COST (ID_SPP, ID_WO, QUANTITY, COST) values (?, ?, ?, ?)"));
    Insert labourCost(c, QStringLiteral("insert into OPERATOR_COST (ID_WO, ID_OP, \"hours\", \"extra_time\", COST) "
                                        "values (?, ?, ?, ?, ?)"));
    Insert supplierCost(c, QStringLiteral("insert into SUPPLIER_COST (ID_SUP, ID_WO, COST, \"notes\") values (?, ?, ?, ?)"));
    Insert movement(c, QStringLiteral("insert into ADD_PICK (ID_ADDPCK, ID_SPP, ID_OP, \"A_date\", \"time\", QUANTITY, "
                                      "ADDPICK, PRICE) values (?, ?, ?, ?, ?, ?, ?, ?)"));
    Insert extra(c, QStringLiteral("insert into EXTRA_COST (ID_EXCOST, ID_OP, \"expense_value\", \"A_date\", \"notes\") "
                                   "values (?, ?, ?, ?, ?)"));

    enum Kind { Receipt, Failure, Withdrawal };
    // `spare` is set for receipts alone; the others carry -1 and choose their part or node when
    // they are carried out.
    struct Event { int minute; int kind; int sequence; int spare; };
    std::vector<Event> events;
    // For each day, the indexes of the parts delivered on it.
    std::vector<std::vector<int>> arrivals(size_t(days) + 1);
    // Parallel to `nodes`. Times here and below are minutes from the first midnight of the
    // history, so that a repair can run over several days.
    std::vector<qint64> busyUntil(nodes.size(), 0);   // a part with an open work order is busy for ever
    const qint64 historyEnd = qint64(days) * 1440;
    // Over all the days, although some failures are later dropped because the parts tried were
    // busy.
    const double workOrdersPerDay = double(plan.workOrders) / days;

    auto randomOperator = [this]() -> const Operator & { return operators[size_t(random.below(int(operators.size())))]; };
    auto timeOf = [](int minute) { return QTime(minute / 60, minute % 60); };
    // Writes a movement out of the store and lowers the stock in memory. It checks nothing:
    // callers make sure first that the part has a price and enough stock. Its own draw comes from
    // storeRandom, so a withdrawal that could not be made leaves the sequence of failures where it
    // was.
    auto withdraw = [&](Spare &s, double quantity, int op, const QDate &date, int minute, int day) {
        // Kept for preventiveDay(), which stores the key of the movement with the part it used.
        pmLastMovement = movementKeys.next();
        movement << pmLastMovement << s.id << op << date << timeOf(minute) << quantity
                 << QStringLiteral("P") << kNull;
        movement.run();
        s.stock -= quantity;
        // Below the reorder level a lot is ordered; it arrives within two weeks.
        if (s.stock < s.reorderPoint && !s.onOrder) {
            s.onOrder = true;
            // At least two days ahead, so it can't fall in the list of the day being played. A lot
            // due after the end does not arrive, and its part stays on order.
            const int arrival = day + storeRandom.between(2, 12);
            if (arrival < days)
                arrivals[size_t(arrival)].push_back(int(&s - spares.data()));
        }
    };
    // How many of a daily mean happen on one day: the mean, give or take 60%.
    auto dailyCount = [this](double mean) {
        // The fraction left over becomes a chance of one more: 1.3 gives 1 most of the time and 2
        // in three cases out of ten. The factor from 0.4 to 1.6 centres on 1, so the mean is kept
        // over many days.
        const double x = mean * random.real(0.4, 1.6);
        const int whole = int(x);
        return whole + (random.unit() < x - whole ? 1 : 0);
    };

    // The store opens with a first receipt of every part.
    for (size_t i = 0; i < spares.size(); ++i)
        arrivals[0].push_back(int(i));

    // Seeded here, before the first delivery is timed, from the same seed as the rest but with
    // other bits, so that it does not repeat the main sequence.
    storeRandom = Random(options.seed ^ 0x5702Eu);
    // Whether the end of the history already has its stopped machine and its late open order. They
    // are set only when an order is really made, so a forced failure that found no free part is
    // tried again with the next one.
    bool downOpened = false, lateOpened = false;
    int lastYear = -1;
    for (int day = 0; day < days; ++day) {
        const QDate date = firstDay.addDays(day);
        // The limit covers the days beyond ten times 365: day 3650 would otherwise be announced as
        // year 11 of 10.
        if (progress && options.size == SamplePlant::Large && std::min(day / 365, plan.years - 1) != lastYear) {
            lastYear = std::min(day / 365, plan.years - 1);
            say(QStringLiteral("Storico: anno %1 di %2...").arg(lastYear + 1).arg(plan.years));
        }
        events.clear();
        // Numbers the events as they are made. With it no two compare equal, so std::sort, which
        // may swap equals, gives one order everywhere.
        int sequence = 0;
        // Deliveries come between 7:00 and 10:59, ahead of the preventive work, which starts at
        // 13:00.
        for (int spare : arrivals[size_t(day)])
            events.push_back({7 * 60 + storeRandom.below(240), Receipt, sequence++, spare});
        int failures = dailyCount(workOrdersPerDay);
        // On the last day, the failures the end of the history needs (below) if none came.
        if (day == days - 1)
            failures += (downOpened ? 0 : 1) + (lateOpened ? 0 : 1);
        for (int k = 0; k < failures; ++k) {
            // Most failures are noticed while the shifts run, from six to ten.
            const int minute = random.chance(0.85) ? 6 * 60 + random.below(16 * 60) : random.below(24 * 60);
            events.push_back({minute, Failure, sequence++, -1});
        }
        const int routine = dailyCount(plan.routineWithdrawalsPerDay);
        for (int k = 0; k < routine; ++k)
            events.push_back({7 * 60 + random.below(11 * 60), Withdrawal, sequence++, -1});
        // In the same minute a receipt goes before a failure and a failure before a withdrawal, by
        // the order of Kind, so a delivery can serve a need that arises with it.
        std::sort(events.begin(), events.end(), [](const Event &a, const Event &b) {
            return std::tie(a.minute, a.kind, a.sequence) < std::tie(b.minute, b.kind, b.sequence);
        });

        for (const Event &e : events) {
            const qint64 now = qint64(day) * 1440 + e.minute;
            if (e.kind == Receipt) {
                Spare &s = spares[size_t(e.spare)];
                // The first receipt puts a part a full lot above its reorder point.
                const double quantity = day == 0 ? s.reorderPoint + s.lot : s.lot;
                // Prices rise about 2.5% a year, and each delivery is priced a little differently.
                const double price = cents(s.basePrice * (1.0 + 0.025 * day / 365.0) * storeRandom.real(0.96, 1.06));
                movement << movementKeys.next() << s.id << operators[size_t(storeRandom.below(int(operators.size())))].id
                         << date << timeOf(e.minute)
                         << quantity << QStringLiteral("A") << price;
                movement.run();
                s.stock += quantity;
                // The latest delivery sets the price of the whole stock; older prices are not
                // averaged in. On day 365 a base price of 100 gives 102.50 before the variation
                // from 0.96 to 1.06.
                s.price = price;
                s.onOrder = false;
            } else if (e.kind == Withdrawal) {
                Spare &s = spares[size_t(sparePick.pick(random))];
                const double quantity = random.chance(0.7) ? 1.0 : double(random.between(2, 3));
                const int op = randomOperator().id;   // drawn whatever the shelf holds
                // If the shelf has too little, nothing is withdrawn and the event leaves no trace.
                if (s.price >= 0 && s.stock >= quantity)
                    withdraw(s, quantity, op, date, e.minute, day);
            } else {
                // The end of the history always has work in hand: the first failure of its last days
                // stops its machine, the first of its last four days is still open too.
                const bool forcedDown = !downOpened && day >= days - plan.recentDays;
                // The failure that stops its machine is kept open as well; later, in the last four
                // days, another is forced open unless one was already.
                const bool forcedOpen = forcedDown || (!lateOpened && day >= days - 4);
                // A failure: at most one open work order per failed part, so a busy part is passed over.
                int node = -1;
                // A forced failure tries harder to find a free part, since the end of the history
                // depends on it. An ordinary one gives up after six draws.
                for (int attempt = 0; attempt < (forcedOpen ? 60 : 6) && node < 0; ++attempt) {
                    const int candidate = nodePick.pick(random);
                    if (busyUntil[size_t(candidate)] <= now)
                        node = candidate;
                }
                if (node < 0)
                    continue;
                const Node &n = nodes[size_t(node)];
                const int id = woKeys.next();
                // Repair time, in minutes: mostly hours, now and then days.
                const int band = random.below(100);
                // Three in ten take half an hour to two hours, four two to eight hours, two up to
                // a day; of the remaining tenth, most take one to three days and the rest up to a
                // week.
                const int duration = band < 30 ? random.between(30, 120)
                                   : band < 70 ? random.between(120, 480)
                                   : band < 90 ? random.between(480, 1440)
                                   : band < 98 ? random.between(1440, 4320) : random.between(4320, 10080);
                const qint64 end = now + duration;
                // Open in three cases: the repair would end after the history does, the order is
                // recent and the draw says so, or it is forced. An order that ends beyond the
                // history must be open, or its closure would carry a date that has not come yet.
                const bool open = end >= historyEnd
                                  || (day >= days - plan.recentDays && random.chance(plan.openShareRecent)) || forcedOpen;
                downOpened = downOpened || forcedDown;
                lateOpened = lateOpened || (forcedOpen && day >= days - 4);
                // An open order blocks its node for good; a closed one frees it at the minute the
                // repair ends.
                busyUntil[size_t(node)] = open ? LLONG_MAX : end;

                // Bookings, each costed when it is posted, as the work starts.
                struct Booking { int item; double quantity; double extra; double cost; };
                // One structure for three kinds of booking. For labour `quantity` is the hours and
                // `extra` the overtime hours; for an outside supplier only the item and the cost
                // count.
                std::vector<Booking> labour, parts, outside;
                // One operator in 70% of cases, two in 24%, three in 6%.
                const int crew = random.chance(0.7) ? 1 : random.chance(0.8) ? 2 : 3;
                std::vector<int> crewIndex;
                // Draws again until the operators differ, which needs at least three of them in
                // the plant, or the loop would not end.
                while (int(crewIndex.size()) < crew) {
                    const int k = random.below(int(operators.size()));
                    if (std::find(crewIndex.begin(), crewIndex.end(), k) == crewIndex.end())
                        crewIndex.push_back(k);
                }
                for (int k : crewIndex) {
                    const Operator &op = operators[size_t(k)];
                    // An operator works between 30% and 100% of the repair time, in half hours,
                    // from half an hour to eight: of 480 minutes, a share of 0.55 is 4.4 hours,
                    // booked as 4.5.
                    const double hours = std::clamp(halves(duration / 60.0 * random.real(0.3, 1.0)), 0.5, 8.0);
                    const double extraTime = random.chance(0.2) ? 0.5 * random.between(1, 8) : 0.0;
                    // Overtime is paid at its own rate on top: 4.5 hours at 24 euros and one extra
                    // hour at 31.20 make 139.20.
                    labour.push_back({op.id, hours, extraTime, op.hourly * hours + op.overtime * extraTime});
                }
                // Both -1 and 0 mean no parts, so two orders in five use none, and one, two or
                // three parts are equally likely after that.
                const int partCount = std::min(3, std::max(0, random.between(-1, 3)));
                for (int k = 0; k < partCount; ++k) {
                    const int index = sparePick.pick(random);
                    Spare &s = spares[size_t(index)];
                    const double quantity = random.chance(0.75) ? 1.0 : double(random.between(2, 4));
                    // A part drawn twice is booked once, so an order has at most one cost row per
                    // part.
                    bool booked = false;
                    for (const Booking &b : parts)
                        booked = booked || b.item == s.id;
                    // Skips the part after its draws have been made, so the failures that follow
                    // do not depend on what the shelf held.
                    if (booked || s.price < 0 || s.stock < quantity)
                        continue;
                    // The cost is the quantity at the part's current price; the parts leave the store.
                    parts.push_back({s.id, quantity, 0.0, quantity * s.price});
                    // The store movement is in the name of the first operator of the crew, at the
                    // minute the failure was reported.
                    withdraw(s, quantity, operators[size_t(crewIndex.front())].id, date, e.minute, day);
                }
                if (random.chance(0.12)) {
                    const int sup = random.below(int(supplierIds.size()));
                    outside.push_back({supplierIds[size_t(sup)], 0, 0, cents(random.real(80, 2500))});
                }

                // An open order keeps zero totals although its booking rows are written below with
                // their costs; the totals are filled only for a closed one.
                double supTotal = 0, opeTotal = 0, sppTotal = 0;
                if (!open) {
                    for (const Booking &b : outside) supTotal += b.cost;
                    for (const Booking &b : labour) opeTotal += b.cost;
                    for (const Booking &b : parts) sppTotal += b.cost;
                }
                // Repeated entries are weights: Y has one chance in five, H and N two each.
                static const char *machineStatus[] = {"Y", "H", "H", "N", "N"};
                static const char *priority[] = {"H", "M", "M", "L"};
                // The operator on the order itself is drawn apart from the crew, so the two may
                // differ.
                workOrder << id << randomOperator().id << n.prefix << date << timeOf(e.minute)
                          << QString(upper(random.pick(kFailures)) + QStringLiteral(" - ") + n.name)
                          << (random.chance(0.7) ? QVariant(QString::fromUtf8(random.pick(kReports))) : kNull)
                          << supTotal << opeTotal << sppTotal << QString(QLatin1String(open ? "O" : "C"));
                // Drawn even when forcedDown is going to replace it, so forcing a stop does not
                // shift the numbers after it.
                const char *state = random.pick(machineStatus);
                workOrder << QString::fromLatin1(forcedDown ? "N" : state) << QString::fromLatin1(random.pick(priority));
                // The order goes in before the cost and closure rows, which refer to its key.
                workOrder.run();
                for (const Booking &b : parts) {
                    spareCost << b.item << id << b.quantity << b.cost;
                    spareCost.run();
                }
                for (const Booking &b : labour) {
                    labourCost << id << b.item << b.quantity << b.extra << b.cost;
                    labourCost.run();
                }
                for (const Booking &b : outside) {
                    supplierCost << b.item << id << b.cost
                                 << (random.chance(0.5) ? QVariant(QString::fromUtf8(random.pick(kSupplierNotes))) : kNull);
                    supplierCost.run();
                }
                if (!open) {
                    // The end, in minutes, splits into a day index and a minute of that day: 1500
                    // is day 1 at 1:00. For a closed order it lies before the end of the history.
                    const QDate endDate = firstDay.addDays(int(end / 1440));
                    closure << id << endDate << timeOf(int(end % 1440))
                            << upper(outside.empty() ? random.pick(kResults) : kOutsideResult)
                            << (random.chance(0.25) ? QVariant(QString::fromUtf8(random.pick(kClosureNotes))) : kNull);
                    closure.run();
                    // The closure registers every used part on the failed machine or part; the
                    // installed quantity becomes the larger of the installed and the used one.
                    for (const Booking &b : parts) {
                        // The level is part of the key because a machine and a functional part may
                        // have the same id.
                        auto key = std::make_tuple(n.level, n.id, b.item);
                        auto it = installedParts.find(key);
                        if (it == installedParts.end())
                            installedParts.emplace(key, Installed{b.quantity, kNull, kNull});
                        else if (it->second.quantity < b.quantity)
                            it->second.quantity = b.quantity;
                    }
                }
            }
        }

        // After the day's events, so preventive work finds the shelf as the failures and routine
        // withdrawals of the whole day left it, later hours included.
        preventiveDay(day, date, withdraw);

        if (random.chance(plan.extraCostsPerDay)) {
            extra << extraKeys.next() << randomOperator().id << cents(random.real(20, 800)) << date
                  << QString::fromUtf8(random.pick(kExtraNotes));
            extra.run();
        }
    }
    count(QStringLiteral("WORK_ORDER"), workOrder.rows());
    count(QStringLiteral("WO_CLOSURE"), closure.rows());
    count(QStringLiteral("SPARE_PART_COST"), spareCost.rows());
    count(QStringLiteral("OPERATOR_COST"), labourCost.rows());
    count(QStringLiteral("SUPPLIER_COST"), supplierCost.rows());
    // Includes the preventive withdrawals, which went through the same statement.
    count(QStringLiteral("ADD_PICK"), movement.rows());
    count(QStringLiteral("EXTRA_COST"), extra.rows());
}

// Gives each machine its running hours and its plans, and draws the executions of each plan ahead
// of time; history() then has preventiveDay() write them on their days. It needs the tree, the
// spare parts and the skills, and must come before history().
void Generator::preventivePlans()
{
    say(QStringLiteral("Piani di manutenzione preventiva..."));
    pm = Random(options.seed ^ 0x5EEDu);
    Keys planKeys(c, "GEN_PM_PLAN", 256);
    Insert planRow(c, QStringLiteral("insert into PM_PLAN (ID_PLAN, ID_MCHN, \"code_prefix\", \"title\", \"description\", ID_SK, "
                                     "\"duration\", \"every\", \"unit\", \"every_hours\", \"from_date\", \"from_hours\", SUSPENDED) "
                                     "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    Insert taskRow(c, QStringLiteral("insert into PM_TASK (ID_PLAN, \"position\", \"text\") values (?, ?, ?)"));
    Insert partRow(c, QStringLiteral("insert into PM_PLAN_PART (ID_PLAN, ID_SPP, \"quantity\") values (?, ?, ?)"));
    // The machines and their groups, in the order of the tree.
    std::vector<std::vector<int>> groupsOf;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].level == 0) {
            // The hour counter starts between 0 and 20000 hours and runs 4 to 14 a day. One
            // counter in ten is replaced, in a week drawn from the whole history.
            runningMachines.push_back({nodes[i].id, pm.real(0, 20000), pm.real(4, 14), pm.below(7),
                                       pm.chance(0.1) ? pm.below(plan.years * 52) : -1});
            groupsOf.emplace_back();
        } else if (nodes[i].level == 1) {
            // The last list belongs to the machine met most recently, which is the group's own
            // because `nodes` lists a machine before what lies under it.
            groupsOf.back().push_back(int(i));
        }
    }
    // Walks `nodes` alongside runningMachines: for the m-th machine it moves on to the m-th node
    // of level 0, starting from just before the first.
    int machineNode = -1;
    for (size_t m = 0; m < runningMachines.size(); ++m) {
        do
            ++machineNode;
        while (nodes[size_t(machineNode)].level != 0);
        // Lubrication on every machine, then other plans drawn from the rest.
        std::vector<int> kinds{0};
        std::vector<int> rest;
        for (int k = 1; k < int(std::size(kPlanTemplates)); ++k)
            rest.push_back(k);
        // Four more plans for a total of five, each taken out of `rest` so that a machine has no
        // template twice.
        while (int(kinds.size()) < plan.plansPerMachine && !rest.empty()) {
            const int at = pm.below(int(rest.size()));
            kinds.push_back(rest[size_t(at)]);
            rest.erase(rest.begin() + at);
        }
        for (int kind : kinds) {
            const PlanTemplate &t = kPlanTemplates[kind];
            const std::vector<int> &groups = groupsOf[m];
            // A plan for a group falls back on the machine itself if it has no groups.
            const Node &node = t.onMachine || groups.empty() ? nodes[size_t(machineNode)]
                                                             : nodes[size_t(groups[size_t(pm.below(int(groups.size())))])];
            PreventivePlan p;
            p.id = planKeys.next();
            p.machine = int(m);
            p.schedule.every = t.every;
            p.schedule.unit = QString::fromLatin1(t.unit);
            p.schedule.everyHours = t.everyHours;
            p.duration = t.duration;
            // One plan in eight is overdue at the end of the history, and never suspended.
            const int index = int(preventive.size());
            // Plans 3, 11, 19 and so on. schedule() applies the same test to the same index, so
            // the two must change together.
            const bool overdue = index % 8 == 3;
            // Drawn for overdue plans as well, and then overridden, so the sequence does not
            // depend on which plans are overdue. A suspension falls 30 to 700 days before the end.
            p.suspendedDay = pm.chance(0.08) ? days - pm.between(30, 700) : days;
            if (overdue)
                p.suspendedDay = days;
            p.schedule.suspended = p.suspendedDay < days;
            // Needs the machine, the intervals and suspendedDay set by now, and fills in the
            // starting day, the starting hours and the visits.
            schedule(p, index);
            for (const char *task : t.tasks)
                p.tasks.push_back(QString::fromUtf8(task));
            // Uses the store's weights with the preventive sequence's numbers, so parts in common
            // use are also common in plans and the main sequence does not move.
            if (pm.chance(0.4))
                p.parts.push_back({sparePick.pick(pm), pm.chance(0.8) ? 1.0 : 2.0});
            const QString title = QString::fromUtf8(t.title) + QStringLiteral(" - ") + node.name;
            // Interval and unit are NULL together for a plan that goes by hours alone. The
            // starting hours are dereferenced without a test because schedule() has just set them.
            planRow << p.id << runningMachines[m].id << node.prefix << title.left(255)
                    << (pm.chance(0.3) ? QVariant(QStringLiteral("Secondo il manuale del costruttore.")) : kNull)
                    << skillIds[size_t(pm.below(int(skillIds.size())))] << p.duration
                    << (t.every > 0 ? QVariant(t.every) : kNull) << (t.every > 0 ? QVariant(p.schedule.unit) : kNull)
                    << (t.everyHours > 0 ? QVariant(t.everyHours) : kNull) << p.schedule.fromDate << *p.schedule.fromHours
                    << QString(QLatin1String(p.schedule.suspended ? "S" : "N"));
            planRow.run();
            int position = 0;
            for (const QString &task : p.tasks) {
                taskRow << p.id << ++position << task;
                taskRow.run();
            }
            for (const auto &part : p.parts) {
                partRow << p.id << spares[size_t(part.first)].id << part.second;
                partRow.run();
            }
            // Moved in only after its rows are written, since its tasks and parts leave the local
            // copy with it.
            preventive.push_back(std::move(p));
        }
    }
    count(QStringLiteral("PM_PLAN"), planRow.rows());
    count(QStringLiteral("PM_TASK"), taskRow.rows());
    count(QStringLiteral("PM_PLAN_PART"), partRow.rows());
    pmKeys = std::make_unique<Keys>(c, "GEN_PM_EXECUTION", 4096);
    pmExecution = std::make_unique<Insert>(c, QStringLiteral(
        "insert into PM_EXECUTION (ID_EXEC, ID_PLAN, \"occurrence\", \"due_date\", \"A_date\", \"time\", \"hours\", \"notes\", "
        "ID_WO, OPECOST, SPPCOST) values (?, ?, ?, ?, ?, ?, ?, ?, null, ?, ?)"));
    pmOperator = std::make_unique<Insert>(c, QStringLiteral(
        "insert into PM_EXEC_OPERATOR (ID_EXEC, ID_OP, \"hours\", COST) values (?, ?, ?, ?)"));
    pmTask = std::make_unique<Insert>(c, QStringLiteral(
        "insert into PM_EXEC_TASK (ID_EXEC, \"position\", \"text\", DONE) values (?, ?, ?, ?)"));
    pmPart = std::make_unique<Insert>(c, QStringLiteral(
        "insert into PM_EXEC_PART (ID_EXEC, ID_SPP, QUANTITY, COST, ID_ADDPCK) values (?, ?, ?, ?, ?)"));
}

// The day the occurrence after one done on `day` (or after the plan's start that day) falls
// due, as the due list computes it: the calendar's day, or the day the machine's steady use
// reaches the hours, whichever comes first; never before `day`.
int Generator::dueAfter(const PreventivePlan &p, int day) const
{
    // Worked example on hours alone: base 1000, rate 8, every 500 hours, done on day 10. The total
    // then is 1080, the target 1580, reached after 72.5 days, so it falls due on day 73.
    const RunningMachine &m = runningMachines[size_t(p.machine)];
    // Stands for no due day yet, so that the hours can take over when there is no calendar
    // interval.
    int due = INT_MAX;
    if (p.schedule.every > 0)
        due = int(firstDay.daysTo(PreventiveSchedule::addInterval(firstDay.addDays(day), p.schedule.every, p.schedule.unit)));
    if (p.schedule.everyHours > 0) {
        const double target = totalHours(m, day) + p.schedule.everyHours;
        due = std::min(due, int(std::ceil((target - m.base) / m.rate)));
    }
    // The total is rounded to a tenth of an hour, so the limit keeps the result from falling
    // before the day it starts from.
    return std::max(due, day);
}

// The last day after which the next occurrence is due on `day` or before (the due day grows with
// the day done).
int Generator::lastDayDueBy(const PreventivePlan &p, int day) const
{
    // A first guess: one interval back, measured at `day`, plus eight days, from which the two
    // loops step to the exact answer. With the plan of dueAfter()'s example and day 100, the
    // interval is 63, the guess 45, and stepping down ends at 37, due on day 100; 38 would be due
    // on 101. The result may be negative, meaning before the history.
    int d = day - (dueAfter(p, day) - day) + 8;
    while (dueAfter(p, d) > day)
        --d;
    while (dueAfter(p, d + 1) <= day)
        ++d;
    return d;
}

// Draws a plan's history backwards from the day the plant is looked at, so that a seed gives the
// same plans due whatever that day: first when the plan falls due next (`overdue` plans a few
// days ago, the others within one interval from now, by their own sequence of numbers), then the
// last execution that gives that day, then each earlier one, done mostly on time, now and then
// a few days or weeks late, back to the plan's start in the first weeks of the history. Months
// have the lengths of the days they fall on: only a due day after a short month moves by up to
// three days.
void Generator::schedule(PreventivePlan &p, int index)
{
    // A sequence of its own for each plan, from the seed and the plan's index, so the length of
    // one plan's history does not shift the draws of another.
    Random own(options.seed * 2654435761u + quint32(index) * 40503u + 17u);
    // A suspended plan is looked at on the day it was suspended, so its executions stop there.
    const int end = std::min(p.suspendedDay, days);   // the day the plan is looked at
    const bool overdue = index % 8 == 3 && end == days;
    // At least 6, so that the range of 3 to interval - 3 used for the next due day is not empty.
    const int interval = std::max(6, dueAfter(p, end) - end);
    // For a monthly plan with an interval of 31 days, the next due day is 3 to 28 days ahead; for
    // an overdue one it is 3 to 25 days past.
    const int target = overdue ? end - own.between(3, 25) : end + own.between(3, std::max(3, interval - 3));
    int last;
    if (overdue) {
        last = lastDayDueBy(p, target);
    } else {
        last = lastDayDueBy(p, target);
        // lastDayDueBy() may land on a due day before the target, as months differ in length;
        // stepping forward makes the plan fall due on the target or after it, not too early. The
        // overdue branch leaves this out, so as not to pass its target.
        while (dueAfter(p, last) < target)
            ++last;
    }
    // The plan starts within about the first sixty days, so plans don't all begin on the first
    // day.
    const int startBy = own.below(60);
    std::vector<int> done;   // backwards
    int from = last;
    // Without a last execution inside the history there is nothing to build on; the plan then has
    // no visits and just a start.
    if (last >= 0 && last < end) {
        done.push_back(last);
        for (;;) {
            // Seven in ten are done within two days of falling due, a quarter 3 to 10 days late
            // and one in twenty 11 to 30 days late.
            const int band = own.below(100);
            const int late = band < 70 ? own.below(3) : band < 95 ? own.between(3, 10) : own.between(11, 30);
            // Works back from a visit: if the one on day 100 was 2 days late, it fell due by day
            // 98, and the visit before it is the last day that leads to that.
            const int previous = lastDayDueBy(p, done.back() - late);
            if (previous >= startBy) {
                done.push_back(previous);
                continue;
            }
            // A day inside the history but before startBy becomes the plan's start and not an
            // execution.
            if (previous >= 0) {
                from = previous;
            } else {
                from = done.back();   // no room before it: the plan started that day
                done.pop_back();
            }
            break;
        }
    } else {
        // Keeps the start within the history, on the day before the plan is looked at or earlier.
        from = std::clamp(last, 0, std::max(0, end - 1));
    }
    p.schedule.fromDate = firstDay.addDays(from);
    p.schedule.fromHours = totalHours(runningMachines[size_t(p.machine)], from);
    // Goes through the visits forwards to work out each due day from the visit before it, or from
    // the start for the first, as the application's due list would.
    int base = from;
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        p.visits.push_back({dueAfter(p, base), *it});
        base = *it;
    }
}

// Writes the executions that fall on this day, with their labour, tasks and parts. Parts leave the
// store through the function handed over by history(), so both share one stock and one set of
// movements.
void Generator::preventiveDay(int day, const QDate &date, const Withdraw &withdraw)
{
    for (PreventivePlan &p : preventive) {
        // Visits are in order of day, so looking at the next one is enough. The tests also pass
        // over a plan that has run out of visits or is suspended.
        if (p.next >= p.visits.size() || p.visits[p.next].second != day || day >= p.suspendedDay)
            continue;
        const int dueDay = p.visits[p.next++].first;
        const RunningMachine &m = runningMachines[size_t(p.machine)];
        // In the afternoon, after the day's deliveries.
        const int minute = 13 * 60 + pm.below(5 * 60);
        const int id = pmKeys->next();
        const int crew = pm.chance(0.7) ? 1 : 2;
        std::vector<const Operator *> team;
        // Compares addresses in `operators` to keep the team distinct; a team of two needs at
        // least two operators.
        while (int(team.size()) < crew) {
            const Operator *op = &operators[size_t(pm.below(int(operators.size())))];
            if (std::find(team.begin(), team.end(), op) == team.end())
                team.push_back(op);
        }
        // The rows are drawn first; the execution goes in before the rows that refer to it.
        struct Row { int item; double quantity; double cost; int movement; };
        std::vector<Row> labourRows, partRows;
        double labour = 0, parts = 0;
        for (const Operator *op : team) {
            // Between 80% and 130% of the usual time, to the half hour: a plan of 8 hours takes
            // from 6.5 to 10.5.
            const double hours = std::max(0.5, halves(p.duration * pm.real(0.8, 1.3)));
            labourRows.push_back({op->id, hours, op->hourly * hours, 0});
            labour += op->hourly * hours;
        }
        for (const auto &[index, quantity] : p.parts) {
            Spare &s = spares[size_t(index)];
            // A missing part makes no draw from pm, so the executions after it stay as they are,
            // whatever the shelf held.
            if (s.price < 0 || s.stock < quantity)
                continue;   // not on the shelf that day: done without it
            const double cost = quantity * s.price;
            // Sets pmLastMovement, which the next line stores; another withdrawal in between would
            // link the wrong movement.
            withdraw(s, quantity, team.front()->id, date, minute, day);
            partRows.push_back({s.id, quantity, cost, pmLastMovement});
            parts += cost;
        }
        const double hours = totalHours(m, day);
        (*pmExecution) << id << p.id << ++p.occurrence << firstDay.addDays(dueDay) << date
                       << QTime(minute / 60, minute % 60) << hours
                       << (pm.chance(0.1) ? QVariant(QStringLiteral("Tutto regolare.")) : kNull) << labour << parts;
        // Runs before the rows of operators, tasks and parts, which carry this execution's key.
        pmExecution->run();
        for (const Row &r : labourRows) {
            (*pmOperator) << id << r.item << r.quantity << r.cost;
            pmOperator->run();
        }
        int position = 0;
        // Every task of the plan is copied into the execution with its text, and about three in a
        // hundred are marked as not done.
        for (const QString &task : p.tasks) {
            (*pmTask) << id << ++position << task << QString(QLatin1String(pm.chance(0.97) ? "S" : "N"));
            pmTask->run();
        }
        for (const Row &r : partRows) {
            (*pmPart) << id << r.item << r.quantity << r.cost << r.movement;
            pmPart->run();
        }
    }
}

// Weekly readings of every machine's hour counter; now and then a counter is replaced and the
// new one starts from the hours since the reading before.
void Generator::readings()
{
    say(QStringLiteral("Letture contaore..."));
    Keys keys(c, "GEN_PM_READING", 4096);
    Insert reading(c, QStringLiteral("insert into PM_READING (ID_READING, ID_MCHN, \"A_date\", \"hours\", \"total_hours\", "
                                     "REPLACED) values (?, ?, ?, ?, ?, ?)"));
    // Week by week, as the readings come in.
    std::vector<double> offsets(runningMachines.size(), 0.0);
    for (int week = 0; week * 7 < days; ++week) {
        for (size_t i = 0; i < runningMachines.size(); ++i) {
            const RunningMachine &m = runningMachines[i];
            // Each machine is read on its own weekday, counted from the first day, so the last
            // week may lack the readings that would fall after the end.
            const int day = m.readingDay + 7 * week;
            if (day >= days)
                continue;
            const double total = totalHours(m, day);
            // Not in the first week: the new counter starts from the reading of seven days before,
            // which would not exist.
            const bool replaced = week == m.replacedWeek && day >= 7;
            // If the total was 4930 at the previous reading and is 5000 now, the new counter shows
            // 70, while the total column goes on to 5000. The offset stays for the weeks that
            // follow.
            if (replaced)
                offsets[i] = totalHours(m, day - 7);
            reading << keys.next() << m.id << firstDay.addDays(day) << std::round((total - offsets[i]) * 10.0) / 10.0
                    << total << QString(QLatin1String(replaced ? "S" : "N"));
            reading.run();
        }
    }
    count(QStringLiteral("PM_READING"), reading.rows());
    // Counted here because the executions are complete once history() has ended.
    count(QStringLiteral("PM_EXECUTION"), pmExecution->rows());
    count(QStringLiteral("PM_EXEC_OPERATOR"), pmOperator->rows());
    count(QStringLiteral("PM_EXEC_TASK"), pmTask->rows());
    count(QStringLiteral("PM_EXEC_PART"), pmPart->rows());
}

void Generator::installed()
{
    say(QStringLiteral("Ricambi installati..."));
    // Indexed by the level of the node, 0 for the machine, which is the first element of the key
    // in installedParts.
    Insert rows[4] = {
        Insert(c, QStringLiteral("insert into SPP_MCHN (\"quantity\", ID_SPP, ID_MCHN, \"criticality\", \"note\") values (?, ?, ?, ?, ?)")),
        Insert(c, QStringLiteral("insert into SPP_LV1 (\"quantity\", ID_SPP, ID_LV1, \"criticality\", \"note\") values (?, ?, ?, ?, ?)")),
        Insert(c, QStringLiteral("insert into SPP_LV2 (\"quantity\", ID_SPP, ID_LV2, \"criticality\", \"note\") values (?, ?, ?, ?, ?)")),
        Insert(c, QStringLiteral("insert into SPP_LV3 (\"quantity\", ID_SPP, ID_LV3, \"criticality\", \"note\") values (?, ?, ?, ?, ?)")),
    };
    // Written after the history, when closures have stopped adding parts or raising quantities, so
    // each pair of node and part takes a single insert.
    for (const auto &[key, row] : installedParts) {
        Insert &insert = rows[std::get<0>(key)];
        insert << row.quantity << std::get<2>(key) << std::get<1>(key) << row.criticality << row.note;
        insert.run();
    }
    count(QStringLiteral("SPP_MCHN"), rows[0].rows());
    count(QStringLiteral("SPP_LV1"), rows[1].rows());
    count(QStringLiteral("SPP_LV2"), rows[2].rows());
    count(QStringLiteral("SPP_LV3"), rows[3].rows());
}

void Generator::finalStock()
{
    // Stock and current price as the movements left them.
    Query update(c, QStringLiteral("update SPARE_PART set \"quantity\" = ?, \"unit_cost\" = ? where ID_SPP = ?"));
    for (const Spare &s : spares) {
        // Parameters count from 0. A part without a receipt would have a price of -1 in memory and
        // is written as NULL.
        update.bind(0, s.stock).bind(1, s.price >= 0 ? QVariant(s.price) : kNull).bind(2, s.id);
        update.exec();
    }
}

void Generator::users()
{
    say(QStringLiteral("Utenti..."));
    // Passwords must not be guessable from the seed: they come from the system's secure source.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    // Eight characters from an alphabet without the look-alikes I, O, l, o, 0 and 1. The size less
    // one leaves out the zero that ends the string, and bounded() excludes its upper limit.
    auto password = []() {
        QString p;
        for (int i = 0; i < 8; ++i)
            p += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
        return p;
    };
    Keys keys(c, "GEN_SYSUSERS", 2);
    Insert user(c, QStringLiteral("insert into SYSUSERS (ID_USER, FIRST_NAME, SECOND_NAME, PASSWORD, USERNAME, PERMISSION) "
                                  "values (?, ?, ?, ?, ?, ?)"));
    const SamplePlant::Account accounts[] = {
        {QStringLiteral("Amministratore"), QStringLiteral("ADMIN"), password(), QStringLiteral("A")},
        {QStringLiteral("Utente"), QStringLiteral("UTENTE"), password(), QStringLiteral("U")},
    };
    const char *names[][2] = {{"GIULIA", "FERRARI"}, {"LUCA", "MARINI"}};
    for (int i = 0; i < 2; ++i) {
        // The database gets the hash; the readable password goes only into the summary, for
        // report() to show.
        user << keys.next() << upper(names[i][0]) << upper(names[i][1]) << PasswordHash::hash(accounts[i].password)
             << accounts[i].username << accounts[i].permission;
        user.run();
        summary.accounts << accounts[i];
    }
    count(QStringLiteral("SYSUSERS"), user.rows());
}

// Runs the steps in the order their data needs. Each one leaves keys and vectors in the members
// for those after it, so they can't be swapped freely.
SamplePlant::Summary Generator::run()
{
    QElapsedTimer timer;
    timer.start();
    summary.size = options.size;
    summary.seed = options.seed;
    summary.firstDay = firstDay;
    summary.lastDay = lastDay;
    {
        // Stops before the first insert if there is any machine, so an existing plant does not get
        // mixed with the sample.
        Query q(c, QStringLiteral("select count(*) from MACHINE"));
        if (q.scalar().toInt() != 0)
            throw DbError(QStringLiteral("Il database contiene già delle macchine: l'impianto di esempio "
                                         "va creato in un database vuoto."));
    }
    referenceData();
    assets();
    store();
    preventivePlans();
    say(QStringLiteral("Storico dal %1 al %2...").arg(firstDay.toString(QStringLiteral("dd/MM/yyyy")),
                                                       lastDay.toString(QStringLiteral("dd/MM/yyyy"))));
    // Needs the spare parts, the tree and the prepared preventive statements; readings(),
    // installed() and finalStock() then write what it left in memory.
    history();
    readings();
    installed();
    finalStock();
    // Sample accounts go with the small plant alone, even if the options ask for users.
    if (options.users && options.size == SamplePlant::Small)
        users();
    summary.milliseconds = timer.elapsed();
    return summary;
}

} // namespace

// ---------------------------------------------------------------------------------------------

SamplePlant::Summary SamplePlant::generate(Connection &connection, const Options &options,
                                           const std::function<void(const QString &)> &progress)
{
    // Comes before the first insert, and write() after the last, so the bulk of the sample rows
    // lies between the two calls.
    ChangeLogSample::pause(connection);
    Generator generator(connection, options, progress);
    const Summary summary = generator.run();
    ChangeLogSample::write(connection, summary.lastDay, ChangeLogSample::SampleDays, options.seed);
    return summary;
}

// A shorthand that leaves the end day and the users at the defaults of Options.
SamplePlant::Summary SamplePlant::generate(Connection &connection, Size size, quint32 seed,
                                           const std::function<void(const QString &)> &progress)
{
    Options options;
    options.size = size;
    options.seed = seed;
    return generate(connection, options, progress);
}

// Accepts the two names with spaces around them and in any case. On any other text it returns
// false and leaves *size untouched; the pointer must be valid.
bool SamplePlant::parseSize(const QString &text, Size *size)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("small"))
        *size = Small;
    else if (t == QLatin1String("large"))
        *size = Large;
    else
        return false;
    return true;
}

QStringList SamplePlant::Summary::report() const
{
    QStringList lines;
    // value() gives 0 for a table that was not counted, so the sum holds even if a level has no
    // entry.
    const int parts = rows.value(QStringLiteral("LEVEL1")) + rows.value(QStringLiteral("LEVEL2"))
                      + rows.value(QStringLiteral("LEVEL3"));
    // The placeholders are filled from the lowest number up, so the arguments must stay in the
    // order of the sentence.
    lines << QStringLiteral("Impianto di esempio (seme %1): %2 macchine, %3 parti funzionali, %4 moduli guasto, "
                            "%5 ricambi, %6 movimenti di magazzino, dal %7 al %8, in %9 s.")
                 .arg(seed).arg(rows.value(QStringLiteral("MACHINE"))).arg(parts)
                 .arg(rows.value(QStringLiteral("WORK_ORDER"))).arg(rows.value(QStringLiteral("SPARE_PART")))
                 .arg(rows.value(QStringLiteral("ADD_PICK")))
                 .arg(firstDay.toString(QStringLiteral("dd/MM/yyyy")), lastDay.toString(QStringLiteral("dd/MM/yyyy")))
                 .arg(double(milliseconds) / 1000.0, 0, 'f', 1);
    if (rows.value(QStringLiteral("PM_PLAN")) > 0)
        lines << QStringLiteral("Manutenzione preventiva: %1 piani, %2 letture contaore, %3 esecuzioni.")
                     .arg(rows.value(QStringLiteral("PM_PLAN")))
                     .arg(rows.value(QStringLiteral("PM_READING")))
                     .arg(rows.value(QStringLiteral("PM_EXECUTION")));
    // Shows the passwords in clear. They exist in readable form only in this summary, hence the
    // line that asks to write them down.
    for (const Account &a : accounts)
        lines << QStringLiteral("%1: %2 / %3").arg(a.role, a.username, a.password);
    if (!accounts.isEmpty())
        lines << QStringLiteral("Le password sono mostrate solo ora: annotarle.");
    return lines;
}
