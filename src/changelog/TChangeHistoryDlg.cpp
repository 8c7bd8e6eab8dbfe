/*
 * Shows the logged changes of one record in a grid, below a title that names the record and a
 * summary of its creation and deletion. setRecord() only notes the table and key; prepare() then
 * loads them through showRecord(), which gives the query m_history the SQL of that table, reopens
 * it and lets showSummary() read the log once more for the two summary sentences. A deleted record
 * chosen from the other dialog takes the same way through showRecord(). m_table and m_key hold the
 * record asked for, also when loading it failed.
 */
#include "TChangeHistoryDlg.h"

#include "ChangeLogRows.h"
#include "LogValues.h"
#include "LogVocabulary.h"
#include "TDeletedRecordsDlg.h"

#include "app/Messages.h"
#include "app/RecordGrid.h"
#include "data/ChangeLogSchema.h"
#include "data/DataModule.h"
#include "data/RecordSet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString when(const QDate &day, const QString &time)
{
    return QStringLiteral("il %1 alle %2").arg(day.toString(QStringLiteral("dd/MM/yyyy")), time);
}

} // namespace

// DataModule1 must exist before this runs. The SQL for MACHINE is only a first statement for the
// record set: showRecord() replaces it before it opens the set.
TChangeHistoryDlg::TChangeHistoryDlg(QWidget *parent)
    : CmmsDialog(parent),
      m_history(ChangeLogRows::make(this, DataModule1->ZConnection(), QStringLiteral("ZQueryCHANGE_HISTORY"),
                                    ChangeLogRows::historySql(QStringLiteral("MACHINE")), true)),
      m_deletedRunner([](TDeletedRecordsDlg &d, const QString &table) { return d.choose(table); })
{
    setObjectName(QStringLiteral("ChangeHistoryDlg"));
    setWindowTitle(QStringLiteral("Storia del record"));

    Title = new QLabel(QStringLiteral("Nessun record scelto."), this);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Title->setWordWrap(true);
    QFont bold = Title->font();
    bold.setBold(true);
    Title->setFont(bold);
    Summary = new QLabel(this);
    Summary->setObjectName(QStringLiteral("Summary"));
    Summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Summary->setWordWrap(true);

    Grid = new RecordGrid(m_history, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setAccessibleName(QStringLiteral("Storia del record"));
    ChangeLogRows::showIn(Grid, ChangeLogRows::Columns::History);
    // Title and subtitle are passed as functions, because both labels change with each record
    // shown.
    Grid->setPrintable([this] { return QStringLiteral("Storia del record: ") + Title->text(); },
                       [this] { return Summary->text(); });

    DeletedBtn = new QPushButton(QStringLiteral("Record eliminati…"), this);
    DeletedBtn->setObjectName(QStringLiteral("DeletedBtn"));
    DeletedBtn->setToolTip(QStringLiteral("I record dello stesso tipo eliminati, e la storia di quello scelto"));
    // An auto default button would take Enter over from "Chiudi" as soon as it had the focus.
    DeletedBtn->setAutoDefault(false);
    DeletedBtn->setEnabled(false);
    CloseBtn = new QPushButton(QStringLiteral("Chiudi"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setDefault(true);
    connect(DeletedBtn, &QPushButton::clicked, this, &TChangeHistoryDlg::DeletedBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);

    auto *main = new QVBoxLayout(this);
    main->addWidget(Title);
    main->addWidget(Summary);
    main->addWidget(Grid, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(DeletedBtn);
    buttons->addStretch(1);
    buttons->addWidget(CloseBtn);
    main->addLayout(buttons);
    setTabOrder(Grid, DeletedBtn);
    setTabOrder(DeletedBtn, CloseBtn);
    resize(1180, 560);
}

// Reads nothing: a window already open keeps its rows until prepare() or showRecord() runs.
void TChangeHistoryDlg::setRecord(const QString &table, const QString &rowKey)
{
    m_table = table;
    m_key = rowKey;
}

bool TChangeHistoryDlg::prepare()
{
    // Having no record is no error: the window is emptied, so that nothing of an earlier record
    // stays, and the result is true.
    if (m_table.isEmpty()) {
        m_history->close();
        Title->setText(QStringLiteral("Nessun record scelto."));
        Summary->clear();
        DeletedBtn->setEnabled(false);
        return true;
    }
    const bool ok = showRecord(m_table, m_key);
    Grid->setFocus();
    return ok;
}

bool TChangeHistoryDlg::showRecord(const QString &table, const QString &rowKey)
{
    m_table = table;
    m_key = rowKey;
    RecordSet *history = m_history;
    QString title;
    const bool ok = Messages::guard([&] {
        history->close();
        // The parameters come from the SQL text, so they can be set only once the statement for
        // this table is in place.
        history->setSql(ChangeLogRows::historySql(table));
        history->setParam(QStringLiteral("RKEY"), rowKey);
        // The separator ends the parent's key: for key 12 the text is "12;", with which "12;3"
        // begins but "120;3" does not.
        if (history->paramNames().contains(QStringLiteral("BELOW")))   // a record with rows of its own
            history->setParam(QStringLiteral("BELOW"), rowKey + QLatin1Char(';'));
        history->open();
        LogValues names(history->connection());
        // The record is announced first, looked up by resolve() and only then asked for its name;
        // keep this order.
        names.needRecord(table, rowKey);
        names.resolve();
        title = LogVocabulary::kind(table) + QStringLiteral(" ") + names.record(table, rowKey);
    }, this);
    // A table without child tables lists changes of one record only, so these two columns would
    // repeat the title in every row.
    const bool parts = !ChangeLogSchema::childTables(table).isEmpty();
    Grid->setColumnVisible(QStringLiteral("KIND"), parts);
    Grid->setColumnVisible(QStringLiteral("RECORD"), parts);
    // After a failure the title may still be empty, so the kind alone is shown.
    Title->setText(ok ? title : LogVocabulary::kind(table));
    DeletedBtn->setEnabled(ok && m_deleted);
    if (ok)
        showSummary();
    else
        Summary->clear();
    return ok;
}

// Runs under a guard of its own: if this query fails, showRecord() still reports success and the
// grid keeps its rows.
void TChangeHistoryDlg::showSummary()
{
    QStringList said;
    Messages::guard([&] {
        // The creation and the deletion, each by the whole key of the index of a record's changes
        // (a list of operations would read every change of the kind).
        Connection &c = m_history->connection();
        // The time is cut to its first eight characters, so 14:05:09.1230 reads 14:05:09. The "+
        // 0" makes the order an expression, which an index on ID_CHANGE cannot supply.
        Query q(c, QStringLiteral("select c.OPERATION, c.CHANGE_DATE, substring(cast(c.CHANGE_TIME as varchar(13)) from 1 for 8), "
                                  "c.USER_NAME, c.DB_USER from CHANGE_LOG c where (c.TABLE_NAME = :T and c.OPERATION = 'I' and "
                                  "c.ROW_KEY = :K) or (c.TABLE_NAME = :T and c.OPERATION = 'D' and c.ROW_KEY = :K) "
                                  "order by c.ID_CHANGE + 0"));
        q.bind(QStringLiteral("T"), m_table).bind(QStringLiteral("K"), m_key).exec();
        QString created, deleted;
        while (q.next()) {
            const QString text = QStringLiteral("%1 da %2")
                                     .arg(when(q.value(1).toDate(), q.value(2).toString()),
                                          LogVocabulary::userText(q.value(3).toString(), q.value(4).toString()));
            if (q.value(0).toString() == QLatin1String("I") && created.isEmpty())
                created = QStringLiteral("Creato ") + text + QLatin1Char('.');
            else if (q.value(0).toString() == QLatin1String("D"))
                deleted = QStringLiteral("Eliminato ") + text + QLatin1Char('.');
        }
        said << (created.isEmpty() ? QStringLiteral("Creazione non registrata: il record è di prima del registro delle modifiche.")
                                   : created);
        if (!deleted.isEmpty())
            said << deleted;
    }, this);
    Summary->setText(said.join(QLatin1Char(' ')));
}

// The table stays the same and only the key changes. An empty answer means that nothing was
// chosen, and the record shown remains.
void TChangeHistoryDlg::DeletedBtnClick()
{
    if (!m_deleted || m_table.isEmpty())
        return;
    const QString chosen = m_deletedRunner(*m_deleted, m_table);
    if (!chosen.isEmpty())
        showRecord(m_table, chosen);
    Grid->setFocus();
}
