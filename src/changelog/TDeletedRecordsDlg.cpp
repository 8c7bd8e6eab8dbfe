/*
 * Lists what the change log holds about the deletions in one table and hands back the row key of
 * the entry the user picks. The table's name is kept in m_table, prepare() reads the list through
 * showTable(), and the pick travels back to choose() in m_chosen. The button, a double click and
 * Enter on the grid all end in ChooseBtnClick(), the one place that accepts the window.
 */
#include "TDeletedRecordsDlg.h"

#include "ChangeLogRows.h"
#include "LogVocabulary.h"

#include "app/Messages.h"
#include "app/RecordGrid.h"
#include "data/DataModule.h"
#include "data/RecordSet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The record set is made with :TNAME still without a value; showTable() sets it and opens the
// query.
TDeletedRecordsDlg::TDeletedRecordsDlg(QWidget *parent)
    : CmmsDialog(parent),
      m_deletions(ChangeLogRows::make(this, DataModule1->ZConnection(), QStringLiteral("ZQueryCHANGE_DELETED"),
                                      ChangeLogRows::selectChanges(QStringLiteral("c.TABLE_NAME = :TNAME and c.OPERATION = 'D'"))
                                          + ChangeLogRows::newestFirst(ChangeLogRows::Order::Sorted),
                                      false))
{
    setObjectName(QStringLiteral("DeletedRecordsDlg"));
    setWindowTitle(QStringLiteral("Record eliminati"));
    Title = new QLabel(this);
    Title->setObjectName(QStringLiteral("Title"));
    QFont bold = Title->font();
    bold.setBold(true);
    Title->setFont(bold);
    Grid = new RecordGrid(m_deletions, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setAccessibleName(QStringLiteral("Record eliminati"));
    Grid->addColumn(QStringLiteral("CHANGE_DATE"), QStringLiteral("Data"), 90);
    Grid->addColumn(QStringLiteral("CHANGE_TIME"), QStringLiteral("Ora"), 70);
    Grid->addColumn(QStringLiteral("USER_TEXT"), QStringLiteral("Eliminato da"), 120);
    Grid->addColumn(QStringLiteral("RECORD"), QStringLiteral("Record"), 360);
    Grid->setColumnRole(QStringLiteral("USER_TEXT"), RecordGrid::ColumnRole::Fixed);
    Grid->setColumnRole(QStringLiteral("RECORD"), RecordGrid::ColumnRole::Name);
    Grid->installEventFilter(this);
    connect(Grid, &QAbstractItemView::doubleClicked, this, &TDeletedRecordsDlg::ChooseBtnClick);

    ChooseBtn = new QPushButton(QStringLiteral("Storia del record"), this);
    ChooseBtn->setObjectName(QStringLiteral("ChooseBtn"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press one
    // of them; here Enter on the grid belongs to eventFilter().
    ChooseBtn->setAutoDefault(false);
    CloseBtn = new QPushButton(QStringLiteral("Chiudi"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setAutoDefault(false);
    connect(ChooseBtn, &QPushButton::clicked, this, &TDeletedRecordsDlg::ChooseBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto *main = new QVBoxLayout(this);
    main->addWidget(Title);
    main->addWidget(Grid, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ChooseBtn);
    buttons->addWidget(CloseBtn);
    main->addLayout(buttons);
    setTabOrder(Grid, ChooseBtn);
    setTabOrder(ChooseBtn, CloseBtn);
    resize(760, 480);
}

bool TDeletedRecordsDlg::showTable(const QString &table)
{
    // Kept even if the query then fails, so the next prepare() tries the same table again.
    m_table = table;
    Title->setText(QStringLiteral("Eliminati: %1").arg(LogVocabulary::kind(table)));
    RecordSet *deletions = m_deletions;
    const bool ok = Messages::guard([&] {
        // Closed before the parameter changes, so that open() runs the query for the new table.
        deletions->close();
        deletions->setParam(QStringLiteral("TNAME"), table);
        deletions->open();
    }, this);
    ChooseBtn->setEnabled(ok && !deletions->isEmpty());
    return ok;
}

bool TDeletedRecordsDlg::prepare()
{
    // A choice left by an earlier run is dropped before the list is read again.
    m_chosen.clear();
    const bool ok = m_table.isEmpty() ? true : showTable(m_table);
    Grid->setFocus();
    return ok;
}

QString TDeletedRecordsDlg::choose(const QString &table)
{
    // Only the name is set here; the list is read in prepare().
    m_table = table;
    return Execute() ? m_chosen : QString();
}

QString TDeletedRecordsDlg::currentKey() const
{
    RecordSet *d = m_deletions;
    // The set is inactive before the first showTable() and after an open that failed, so that is
    // tested before its rows.
    return d->isActive() && !d->isEmpty() ? d->asString(QStringLiteral("ROW_KEY")) : QString();
}

void TDeletedRecordsDlg::ChooseBtnClick()
{
    // With no current row the key is empty and the window stays open, so a double click on an
    // empty list does nothing.
    m_chosen = currentKey();
    if (!m_chosen.isEmpty())
        accept();
}

bool TDeletedRecordsDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the keypad carries KeypadModifier, which is masked out; Ctrl+Enter or
        // Shift+Enter goes on to the base class.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            ChooseBtnClick();
            return true;
        }
    }
    return CmmsDialog::eventFilter(watched, event);
}
