/*
 * Lists the changes of the log, newest first, narrowed by period, user, kind of record, single
 * record and text. An edit of a filter starts a short timer through later(); the timer, Enter in
 * the two text fields and "Aggiorna" all lead to applyFilters(). That method turns the filters
 * into conditions, named parameters and one of three orders, then reopens m_log, the record set
 * behind the grid and the counter. The order is settled step by step, by record, then kind, then
 * user, and each step words its condition by what the earlier ones chose, so these steps cannot be
 * swapped.
 */
#include "TChangeLogDlg.h"

#include "ChangeLogRows.h"
#include "LogValues.h"
#include "LogVocabulary.h"

#include "app/DatePicker.h"
#include "app/Messages.h"
#include "app/RecordGrid.h"
#include "data/ChangeLogSchema.h"
#include "data/Clock.h"
#include "data/DataModule.h"
#include "data/DatabaseSchema.h"
#include "data/RecordSet.h"
#include "data/Sql.h"
#include "data/SqlText.h"
#include "data/TypedInput.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// This entry is added without item data, so its table list reads back empty and applyFilters()
// sets no condition on the kind.
const char *const kAllKinds = "Tutti";
// Recognised by its text, since the user box is editable and may hold a name that is no entry of
// the list.
const char *const kAllUsers = "(tutti)";
// Fewer changes than this of a kind of record are found by their own index and sorted.
constexpr int FewChanges = 300;

// The columns a record of a table is found by, as typed in "Record:".
QStringList findingColumns(const QString &table)
{
    // A table that is not logged gives no columns, and so no search.
    const TableDef *t = ChangeLogSchema::loggedTable(table);
    QStringList columns;
    if (!t)
        return columns;
    // Only text columns count, because what was typed is compared as text.
    for (const char *name : {"code", "code_prefix", "USERNAME"})
        if (const ColumnDef *c = t->column(QLatin1String(name)); c && c->type == FieldType::String)
            columns << c->name;
    // The name serves only where none of the three columns above exists.
    if (columns.isEmpty() && table == QLatin1String("P_VARIABLE"))
        columns << QStringLiteral("name");
    return columns;
}

} // namespace

// The text is the entry's only mark: prepare() adds it to the user box and applyFilters() compares
// the box with it, so both must take it from here.
QString TChangeLogDlg::withoutLoginText()
{
    return QStringLiteral("Senza login (altri programmi)");
}

// The condition "1 = 0" gives the record set a valid statement that finds no rows until
// applyFilters() writes the real one. The filters get their first values before their signals are
// connected, so filling them here starts no timer.
TChangeLogDlg::TChangeLogDlg(QWidget *parent)
    : CmmsDialog(parent),
      m_log(ChangeLogRows::make(this, DataModule1->ZConnection(), QStringLiteral("ZQueryCHANGE_LOG"),
                                ChangeLogRows::select(QStringLiteral("1 = 0")), false)),
      m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("ChangeLogDlg"));
    setWindowTitle(QStringLiteral("Registro modifiche"));

    const QDate today = Clock::today();
    FromDate = newDatePicker(this);
    FromDate->setObjectName(QStringLiteral("FromDate"));
    // The period is set here and prepare() leaves it alone. A month back from 31 March is the last
    // day of February, as addMonths() stays within the shorter month.
    FromDate->setDate(today.addMonths(-1));
    ToDate = newDatePicker(this);
    ToDate->setObjectName(QStringLiteral("ToDate"));
    ToDate->setDate(today);
    UserBox = new QComboBox(this);
    UserBox->setObjectName(QStringLiteral("UserBox"));
    UserBox->setEditable(true);
    // A database account typed here is used as a filter, but Enter must not add it to the list of
    // users.
    UserBox->setInsertPolicy(QComboBox::NoInsert);
    UserBox->setMinimumContentsLength(18);
    UserBox->setToolTip(QStringLiteral("Un utente del programma, o un utente del database scritto qui"));
    KindBox = new QComboBox(this);
    KindBox->setObjectName(QStringLiteral("KindBox"));
    KindBox->addItem(QLatin1String(kAllKinds));
    // The tables travel as the entry's data, and applyFilters() reads them back from the current
    // entry.
    for (const LogVocabulary::Group &g : LogVocabulary::groups())
        KindBox->addItem(g.title, g.tables);
    RecordEdit = new QLineEdit(this);
    RecordEdit->setObjectName(QStringLiteral("RecordEdit"));
    RecordEdit->setPlaceholderText(QStringLiteral("codice o numero"));
    RecordEdit->setMaxLength(100);
    RecordEdit->setToolTip(QStringLiteral("Il codice, il codice completo o il numero di un record del tipo scelto"));
    TextEdit = new QLineEdit(this);
    TextEdit->setObjectName(QStringLiteral("TextEdit"));
    TextEdit->setMaxLength(100);
    TextEdit->setToolTip(QStringLiteral("Un testo che il valore precedente o il nuovo valore contiene"));
    RefreshBtn = new QPushButton(QStringLiteral("Aggiorna"), this);
    RefreshBtn->setObjectName(QStringLiteral("RefreshBtn"));
    RefreshBtn->setShortcut(QKeySequence::Refresh);
    RefreshBtn->setAutoDefault(false);
    Notice = new QLabel(this);
    Notice->setObjectName(QStringLiteral("Notice"));
    Notice->setWordWrap(true);
    Notice->setStyleSheet(QStringLiteral("color: #8b0000;"));
    Notice->hide();

    Grid = new RecordGrid(m_log, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setAccessibleName(QStringLiteral("Registro modifiche"));
    ChangeLogRows::showIn(Grid, ChangeLogRows::Columns::Log);
    Grid->setPrintable([] { return QStringLiteral("Registro modifiche"); }, [this] { return subtitle(); });
    Counter = new QLabel(this);
    Counter->setObjectName(QStringLiteral("Counter"));
    PrintBtn = new QPushButton(QStringLiteral("Stampa…"), this);
    PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
    PrintBtn->setAutoDefault(false);
    CloseBtn = new QPushButton(QStringLiteral("Chiudi"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    // None of the three buttons is auto default: Enter in the record or text field applies the
    // filters, and the dialog would otherwise press a button as well, possibly this one.
    CloseBtn->setAutoDefault(false);

    auto *filters = new QGridLayout;
    auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    filters->addWidget(label(QStringLiteral("&Dal"), FromDate), 0, 0);
    filters->addWidget(FromDate, 0, 1);
    filters->addWidget(label(QStringLiteral("a&l"), ToDate), 0, 2);
    filters->addWidget(ToDate, 0, 3);
    filters->addWidget(label(QStringLiteral("&Utente:"), UserBox), 0, 4);
    filters->addWidget(UserBox, 0, 5);
    filters->addWidget(label(QStringLiteral("&Tipo di record:"), KindBox), 0, 6);
    filters->addWidget(KindBox, 0, 7);
    filters->addWidget(label(QStringLiteral("&Record:"), RecordEdit), 1, 0);
    filters->addWidget(RecordEdit, 1, 1, 1, 3);
    filters->addWidget(label(QStringLiteral("Te&sto:"), TextEdit), 1, 4);
    filters->addWidget(TextEdit, 1, 5, 1, 3);
    filters->addWidget(RefreshBtn, 1, 8);
    filters->setColumnStretch(5, 1);
    filters->setColumnStretch(7, 1);

    auto *main = new QVBoxLayout(this);
    main->addLayout(filters);
    main->addWidget(Notice);
    main->addWidget(Grid, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Counter, 1);
    bottom->addWidget(PrintBtn);
    bottom->addWidget(CloseBtn);
    main->addLayout(bottom);
    setTabOrder(FromDate, ToDate);
    setTabOrder(ToDate, UserBox);
    setTabOrder(UserBox, KindBox);
    setTabOrder(KindBox, RecordEdit);
    setTabOrder(RecordEdit, TextEdit);
    setTabOrder(TextEdit, RefreshBtn);
    setTabOrder(RefreshBtn, Grid);
    setTabOrder(Grid, PrintBtn);
    setTabOrder(PrintBtn, CloseBtn);

    // The list follows the filters a moment after they change, as the filter line of a list does.
    m_timer->setSingleShot(true);
    // Starting a running timer begins the wait anew: a code typed with 100 ms between its letters
    // costs one query, 350 ms after the last letter.
    m_timer->setInterval(350);
    connect(m_timer, &QTimer::timeout, this, [this] { applyFilters(); });
    connect(FromDate, &QDateEdit::dateChanged, this, &TChangeLogDlg::later);
    connect(ToDate, &QDateEdit::dateChanged, this, &TChangeLogDlg::later);
    connect(UserBox, &QComboBox::currentTextChanged, this, &TChangeLogDlg::later);
    connect(KindBox, &QComboBox::currentIndexChanged, this, &TChangeLogDlg::later);
    connect(RecordEdit, &QLineEdit::textChanged, this, &TChangeLogDlg::later);
    connect(TextEdit, &QLineEdit::textChanged, this, &TChangeLogDlg::later);
    connect(RecordEdit, &QLineEdit::returnPressed, this, [this] { applyFilters(); });
    connect(TextEdit, &QLineEdit::returnPressed, this, [this] { applyFilters(); });
    connect(RefreshBtn, &QPushButton::clicked, this, [this] { applyFilters(); });
    connect(PrintBtn, &QPushButton::clicked, this, [this] {
        Grid->print();
        Grid->setFocus();
    });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_log, &RecordSet::rowsReset, this, &TChangeLogDlg::showCount);
    connect(m_log, &RecordSet::countChanged, this, &TChangeLogDlg::showCount);
    resize(1300, 640);
}

// Two cases start no timer: while prepare() refills the user box, whose text changes with every
// step, and while the window is hidden, since prepare() applies the filters itself when it opens.
void TChangeLogDlg::later()
{
    if (!m_filling && isVisible())
        m_timer->start();
}

// Returns false when the log's table cannot be used, after saying why, and also when the first
// query fails. The filters are applied directly here, because m_filling has kept the timer from
// starting.
bool TChangeLogDlg::prepare()
{
    const QString missing = DataModule1->ownTableProblem(QStringLiteral("CHANGE_LOG"));
    if (!missing.isEmpty()) {
        Messages::warning(missing, this);
        return false;
    }
    m_filling = true;
    // The users of the program, as they are now.
    const QString typed = UserBox->currentText();
    UserBox->clear();
    UserBox->addItem(QLatin1String(kAllUsers));
    // If the users cannot be read, the window still opens: the two fixed entries remain and a name
    // can be typed.
    Messages::guard([this] {
        Query q(DataModule1->ZConnection(), QStringLiteral("select USERNAME from SYSUSERS order by USERNAME"));
        q.exec();
        while (q.next())
            UserBox->addItem(q.value(0).toString());
    }, this);
    UserBox->addItem(withoutLoginText());
    // Sets the text of the editable box even if no entry matches, so a typed database account
    // outlives the refill. The filters read this text, not the entry's index.
    UserBox->setCurrentText(typed.isEmpty() ? QLatin1String(kAllUsers) : typed);
    m_filling = false;
    const bool ok = applyFilters();
    FromDate->setFocus();
    return ok;
}

// Turns what was typed into pairs of table and row key. Each column is tried among the present
// records, then in what deletions logged, and a number is taken as a key only when all of that
// found nothing. Query errors are not caught here: applyFilters() calls it under Messages::guard.
QVector<TChangeLogDlg::Target> TChangeLogDlg::findRecords(const QStringList &tables, const QString &typed)
{
    QVector<Target> found;
    Connection &c = m_log->connection();
    const QString text = typed.trimmed();
    for (const QString &table : tables) {
        const TableDef *t = ChangeLogSchema::loggedTable(table);
        // With a single key column, the one value selected below is the whole row key; tables with
        // longer keys are passed over.
        if (!t || t->keys.size() != 1)
            continue;
        const QString key = t->keys.first();
        for (const QString &column : findingColumns(table)) {
            // Names of tables and columns cannot be parameters, so they are written into the SQL,
            // while the typed text is bound. It is put in capitals and compared whole: ab12 looks
            // for AB12, not for codes that contain it.
            Query live(c, QStringLiteral("select %1 from %2 where %3 = :X").arg(quotedIdentifier(key), table, quotedIdentifier(column)));
            live.bind(QStringLiteral("X"), text.toUpper()).exec();
            while (live.next())
                found.append({table, live.value(0).toString()});
            // The list spans all tables and columns, so after the first match deletions are no
            // longer searched, while the present records still are. A record matching by two
            // columns enters twice, which repeats a condition but lists no row twice.
            if (!found.isEmpty())
                continue;
            // A record deleted since, by what its deletion logged.
            Query gone(c, QStringLiteral("select c.ROW_KEY from CHANGE_LOG c join CHANGE_LOG_FIELD f on f.ID_CHANGE = c.ID_CHANGE "
                                         "where c.TABLE_NAME = :T and c.OPERATION = 'D' and f.FIELD = :F and f.OLD_VALUE = :X"));
            gone.bind(QStringLiteral("T"), table).bind(QStringLiteral("F"), column).bind(QStringLiteral("X"), text.toUpper()).exec();
            while (gone.next())
                found.append({table, gone.value(0).toString()});
        }
    }
    int number = 0;
    // Codes go first: 125 is taken as a key only if no code is 125. The key goes to the first
    // table of the group with a single key column and is not checked, so an unknown number gives
    // an empty list rather than the notice that no record was found.
    if (found.isEmpty() && TypedInput::readInteger(text, &number, 1)) {
        for (const QString &table : tables) {
            const TableDef *t = ChangeLogSchema::loggedTable(table);
            if (t && t->keys.size() == 1) {
                found.append({table, QString::number(number)});
                break;
            }
        }
    }
    return found;
}

// How many of a kind's or a user's changes are counted, at most, to tell whether they are few.
int TChangeLogDlg::countUpTo(const QString &sql, const QVector<QPair<QString, QVariant>> &params)
{
    // If the count fails, the limit stands as the answer, and the callers treat the kind or user
    // as one with many changes.
    int seen = FewChanges;
    Messages::guard([&] {
        // The inner select stops at the limit, so the answer lies between 0 and 300, and 300 means
        // "300 or more". The condition passed in must use the alias c.
        Query few(m_log->connection(), QStringLiteral("select count(*) from (select first %1 1 as ONE from CHANGE_LOG c %2)")
                                           .arg(FewChanges)
                                           .arg(sql));
        for (const auto &p : params)
            few.bind(p.first, p.second);
        seen = few.scalar().toInt();
    }, this);
    return seen;
}

bool TChangeLogDlg::applyFilters()
{
    // A wait still running would repeat the same query just after Enter or "Aggiorna".
    m_timer->stop();
    // Three ways to the first rows: walking every change of the period newest first; walking one
    // user's changes newest first; or, when the other conditions find few rows (one record, a kind
    // or a user seldom seen), sorting those. A condition that is no way in only filters what the
    // way meets: written so that the database does not gather its rows through an index first
    // ("|| ''", "+ 0").
    ChangeLogRows::Order order = ChangeLogRows::Order::ByMoment;
    QStringList where;
    // Names and values are gathered here and set at the end, when the statement that holds them is
    // complete.
    QVector<QPair<QString, QVariant>> params{{QStringLiteral("DFROM"), FromDate->date()},
                                             {QStringLiteral("DTO"), ToDate->date()}};
    QStringList notices;
    // The query still runs: a "between" whose lower bound is above the upper one matches nothing.
    // Equal dates are a period of one day.
    if (FromDate->date() > ToDate->date())
        notices << QStringLiteral("Il periodo finisce prima di cominciare: nessuna modifica.");

    const QStringList tables = KindBox->currentData().toStringList();
    const QString record = RecordEdit->text().trimmed();
    bool ok = true;
    // A record of the kind: its own changes and those of the rows that belong to it, found by the
    // index of each record's changes.
    if (!record.isEmpty()) {
        // Without a kind there are no tables to search, so the record is left out of the
        // conditions and only the notice speaks of it; the other filters still apply.
        if (tables.isEmpty()) {
            notices << QStringLiteral("Scegliere il tipo di record per cercare il record \"%1\".").arg(record);
        } else {
            QVector<Target> targets;
            ok = Messages::guard([&] { targets = findRecords(tables, record); }, this);
            QStringList any;
            for (int i = 0; i < targets.size(); ++i) {
                const QString n = QString::number(i);
                // Each target gets parameters of its own: two records found use RK0 and RB0, RK1
                // and RB1. RB is the key with the separator, so the rows below record 12 are
                // sought by "12;" and those of 120 stay out.
                any << ChangeLogRows::recordCondition(targets.at(i).table, QStringLiteral("RK") + n, QStringLiteral("RB") + n);
                params.append({QStringLiteral("RK") + n, targets.at(i).key});
                params.append({QStringLiteral("RB") + n, targets.at(i).key + QLatin1Char(';')});
            }
            if (targets.isEmpty()) {
                notices << QStringLiteral("Nessun record \"%1\" fra: %2.").arg(record, KindBox->currentText());
                where << QStringLiteral("1 = 0");
            } else {
                where << QStringLiteral("(%1)").arg(any.join(QStringLiteral(" or ")));
            }
            // Holds also when no record was found: the user is then only a filter, and nothing is
            // counted for it.
            order = ChangeLogRows::Order::Sorted;
        }
    }
    // A kind of record seldom changed (users, specialisations...): its few changes, sorted. Counted
    // up to the few by walking the index of each record's changes (which stops there).
    if (!tables.isEmpty() && record.isEmpty()) {
        QStringList quoted;
        int seen = 0;
        for (const QString &t : tables) {
            quoted << SqlText::literal(t);
            // The counts of the group's tables add up: 180 and 90 make 270, still few, while 180
            // and 150 make 330, too many. Once the limit is reached the counting stops, but the
            // loop goes on, since every table must enter the condition.
            if (seen < FewChanges)
                seen += countUpTo(QStringLiteral("where c.TABLE_NAME = :T order by c.TABLE_NAME, c.OPERATION, c.ROW_KEY"),
                                  {{QStringLiteral("T"), t}});
        }
        // A sum of exactly 300 is "many", as countUpTo() cannot tell it from more.
        const bool few = seen < FewChanges;
        if (few)
            order = ChangeLogRows::Order::Sorted;
        where << (few ? QStringLiteral("c.TABLE_NAME in (%1)") : QStringLiteral("c.TABLE_NAME || '' in (%1)"))
                     .arg(quoted.join(QStringLiteral(", ")));
    }
    // A user: by the index of each user's changes when still walking (a user seldom seen: those
    // few and the database account's of the same name, sorted), else as a filter.
    const QString user = UserBox->currentText().trimmed();
    // Both forms find the same rows, because null joined with an empty text is still null in SQL.
    // This choice is not counted first: it walks whenever no earlier filter has asked for sorting.
    if (user == withoutLoginText()) {
        if (order == ChangeLogRows::Order::ByMoment) {
            order = ChangeLogRows::Order::ByUser;
            where << QStringLiteral("c.USER_NAME is null");
        } else {
            where << QStringLiteral("c.USER_NAME || '' is null");
        }
    } else if (!user.isEmpty() && user != QLatin1String(kAllUsers)) {
        // User names are compared in capitals, however they were typed.
        params.append({QStringLiteral("UNAME"), user.toUpper()});
        if (order == ChangeLogRows::Order::ByMoment) {
            const int seen = countUpTo(QStringLiteral("where c.USER_NAME = :U order by c.USER_NAME desc, c.CHANGE_DATE desc, "
                                                      "c.CHANGE_TIME desc, c.ID_CHANGE desc"),
                                       {{QStringLiteral("U"), user.toUpper()}});
            // The walk uses one plain equality on USER_NAME; the wider condition with DB_USER
            // belongs to the other two forms. A name known only as a database account counts 0
            // changes here, so it takes the sorted form, where DB_USER finds it.
            if (seen >= FewChanges) {
                order = ChangeLogRows::Order::ByUser;
                where << QStringLiteral("c.USER_NAME = :UNAME");
            } else {
                order = ChangeLogRows::Order::Sorted;
                where << QStringLiteral("(c.USER_NAME = :UNAME or (c.USER_NAME is null and c.DB_USER = :UNAME))");
            }
        } else {
            where << QStringLiteral("(c.USER_NAME || '' = :UNAME or (c.USER_NAME || '' is null and c.DB_USER = :UNAME))");
        }
    }

    QString fields;   // what the values hold
    const QString text = TextEdit->text().trimmed();
    if (!text.isEmpty()) {
        // As typed, and as the log keeps a number or a day typed as the windows show it.
        QStringList forms{text};
        double number = 0;
        QDate day;
        // Fifteen significant digits and no trailing zeros: a value read as 1200.50 is also sought
        // as 1200.5.
        if (TypedInput::readNumber(text, TypedInput::Kind::Measure, &number))
            forms << QString::number(number, 'g', 15);
        // The ISO form puts the year first and the day last, so 7 March is also sought as a text
        // ending in -03-07.
        if (TypedInput::readDate(text, &day))
            forms << day.toString(Qt::ISODate);
        // A plain 12 is its own number form, and without this the same test would be made twice.
        forms.removeDuplicates();
        QStringList any;
        for (int i = 0; i < forms.size(); ++i) {
            const QString p = QStringLiteral(":TXT%1").arg(i);
            any << QStringLiteral("f.OLD_VALUE containing %1 or f.NEW_VALUE containing %1 or t.OLD_TEXT containing %1 "
                                  "or t.NEW_TEXT containing %1")
                       .arg(p);
            // The SQL needs the colon and the parameter's name does not: ":TXT0" is set as "TXT0".
            // One value serves all four comparisons of its form.
            params.append({p.mid(1), forms.at(i)});
        }
        // Kept apart from the other conditions and handed to select() by itself, since it tests
        // the values (f and t) and not the change (c).
        fields = any.join(QStringLiteral(" or "));
    }

    // What the log does not record until the database's owner opens it.
    Messages::guard([&] {
        // The outcome of this guard is not added to ok: if the check fails, the notice is missing
        // but the list still opens.
        const QStringList stale = DatabaseSchema::staleLogTriggers(m_log->connection());
        if (!stale.isEmpty())
            notices << QStringLiteral("Le modifiche di %1 non vengono registrate: il database va aperto una volta dal suo "
                                      "proprietario (o da SYSDBA).")
                           .arg(stale.join(QStringLiteral(", ")));
    }, this);
    Notice->setText(notices.join(QLatin1Char('\n')));
    Notice->setVisible(!notices.isEmpty());

    // Walking, the period bounds the walk; sorting, it only filters the few rows found.
    where.prepend(order == ChangeLogRows::Order::Sorted ? QStringLiteral("c.CHANGE_DATE + 0 between :DFROM and :DTO")
                                                        : QStringLiteral("c.CHANGE_DATE between :DFROM and :DTO"));
    RecordSet *log = m_log;
    // When the search for the record failed, nothing is reopened and the earlier rows stay.
    // Otherwise the order matters: the parameter names are read from the new statement, so they
    // come after setSql(), and the values must be set before open().
    ok = ok && Messages::guard([&] {
        log->close();
        log->setSql(ChangeLogRows::select(where.join(QStringLiteral(" and ")), ChangeLogRows::newestFirst(order), fields));
        const QStringList named = log->paramNames();
        for (const auto &p : std::as_const(params))
            if (named.contains(p.first))   // a record without rows of its own names no RB
                log->setParam(p.first, p.second);
        log->open();
    }, this);
    // Needed after a failure too: if opening failed once the set was closed, the counter must not
    // keep the old number.
    showCount();
    return ok;
}

void TChangeLogDlg::showCount()
{
    const RecordSet *log = m_log;
    if (!log->isActive()) {
        Counter->clear();
        return;
    }
    // The number is written with the separators of the default locale; in an Italian one, 1234
    // reads "1.234".
    const int n = log->recordCount();
    Counter->setText(n == 0 ? QStringLiteral("Nessuna modifica.")
                     : n == 1 ? QStringLiteral("1 riga.")
                              : QStringLiteral("%1 righe.").arg(QLocale().toString(n)));
}

// Describes the filters as the controls show them now, leaving out those that narrow nothing.
// During the timer's wait this can be ahead of the rows listed.
QString TChangeLogDlg::subtitle() const
{
    QStringList parts{QStringLiteral("Dal %1 al %2").arg(FromDate->date().toString(QStringLiteral("dd/MM/yyyy")),
                                                           ToDate->date().toString(QStringLiteral("dd/MM/yyyy")))};
    const QString user = UserBox->currentText().trimmed();
    if (!user.isEmpty() && user != QLatin1String(kAllUsers))
        parts << QStringLiteral("utente: %1").arg(user);
    // Entry 0 is the one for all kinds, added first in the constructor.
    if (KindBox->currentIndex() > 0)
        parts << QStringLiteral("tipo: %1").arg(KindBox->currentText());
    if (!RecordEdit->text().trimmed().isEmpty())
        parts << QStringLiteral("record: %1").arg(RecordEdit->text().trimmed());
    if (!TextEdit->text().trimmed().isEmpty())
        parts << QStringLiteral("testo: %1").arg(TextEdit->text().trimmed());
    return parts.join(QStringLiteral(" - "));
}
