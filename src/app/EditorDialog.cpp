/*
 * Builds the frame shared by record editors and runs their rules. Before a navigator action,
 * beforeAction() asks the page first and then, for a Post, postChecks(). The check helpers end in
 * a warning, the focus on the field and false, so checks chained with && stop at the first
 * failure. The layout is made only when the dialog is prepared or shown, after a derived dialog
 * has had the chance to add its fields. The reopen and guard lists each have a flag that tells a
 * list never given from one given empty.
 */
#include "EditorDialog.h"

#include "BoundFields.h"
#include "Messages.h"
#include "RecordCounter.h"
#include "RecordGrid.h"
#include "data/Connection.h"
#include "data/RecordSet.h"
#include "data/Sql.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

EditorDialog::EditorDialog(QWidget *parent)
    : CmmsDialog(parent),
      m_heading(new QLabel(this)),
      m_page(new EditorPage(nullptr, this, EditorPage::List | EditorPage::Counter)),
      m_ok(new QPushButton(QStringLiteral("OK"), this)),
      m_cancel(new QPushButton(QStringLiteral("Cancella"), this))
{
    // The dialog's own page is the first entry and starts without a record set. It joins the list
    // here so that the OK guard covers it like the pages of addPage().
    m_pages << m_page;
    m_heading->setObjectName(QStringLiteral("heading"));
    m_heading->setWordWrap(true);
    m_heading->hide();
    m_ok->setObjectName(QStringLiteral("OKBtn"));
    m_cancel->setObjectName(QStringLiteral("CancelBtn"));
    m_ok->setDefault(true);
    // An auto-default button takes over Enter when it gets the focus; with this off, OK stays the
    // default button while the focus is on Cancel.
    m_cancel->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &EditorDialog::OKBtnClick);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog's own page goes through beforeAction(), which dialogs override.
    navigator()->setBeforeAction([this](Navigator::Button button) { return beforeAction(button); });
}

EditorDialog::~EditorDialog() = default;

void EditorDialog::setRecordSet(RecordSet *set)
{
    m_page->setRecordSet(set);
}

EditorPage *EditorDialog::addPage(RecordSet *set, EditorPage::Elements elements)
{
    auto *page = new EditorPage(set, this, elements);
    m_pages << page;
    return page;
}

// The flag is raised even for an empty list: prepare() then reopens nothing instead of falling
// back to the dialog's own record set.
void EditorDialog::setReopenSets(const QList<RecordSet *> &sets)
{
    m_reopen.clear();
    for (RecordSet *s : sets)
        m_reopen << s;
    m_reopenSet = true;
}

QList<RecordSet *> EditorDialog::reopenSets() const
{
    if (!m_reopenSet)
        return recordSet() ? QList<RecordSet *>{recordSet()} : QList<RecordSet *>{};
    QList<RecordSet *> sets;
    // The list holds QPointers, so a record set destroyed since it was given reads as null and
    // drops out.
    for (const auto &s : m_reopen)
        if (s)
            sets << s.data();
    return sets;
}

void EditorDialog::setGuardedSets(const QList<RecordSet *> &sets)
{
    m_guarded.clear();
    for (RecordSet *s : sets)
        m_guarded << s;
    m_guardSet = true;
}

void EditorDialog::setHeading(const QString &text)
{
    m_heading->setText(text);
    m_heading->setVisible(!text.isEmpty());
}

// For A, B, C this links A to B, then B to C; the first widget only starts the chain.
void EditorDialog::setTabChain(std::initializer_list<QWidget *> widgets)
{
    QWidget *previous = nullptr;
    for (QWidget *widget : widgets) {
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
    }
}

void EditorDialog::keepInOrder(Navigator *navigator)
{
    // The record set is asked of the navigator at each post, not captured here, so a set assigned
    // to it later is the one refreshed.
    connect(navigator, &Navigator::actionDone, this, [this, navigator](Navigator::Button button) {
        RecordSet *set = navigator->recordSet();
        if (button == Navigator::Post && set && set->isActive())
            Messages::guard([set] { set->refresh(); }, this);
    });
}

// Runs from both prepare() and showEvent(); whichever comes first does the work. A dialog that
// already has a layout of its own keeps it, and nothing is placed here.
void EditorDialog::ensureLayout()
{
    if (layout())
        return;
    auto *main = new QVBoxLayout(this);
    main->addWidget(m_heading);
    m_page->layOut(main);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    main->addLayout(buttons);
    // Qt sets WA_Resized once a size was given explicitly, and that size is kept. Otherwise the
    // hint is raised to the minimum in each direction: 700x300 becomes 700x480.
    if (!testAttribute(Qt::WA_Resized))
        resize(sizeHint().expandedTo(QSize(560, 480)));
}

void EditorDialog::showEvent(QShowEvent *event)
{
    ensureLayout();
    CmmsDialog::showEvent(event);
}

// Stops at the first record set that fails to reopen: those before it stay reopened, those after
// it are not touched.
bool EditorDialog::prepare()
{
    ensureLayout();
    for (RecordSet *set : reopenSets()) {
        const bool ok = Messages::guard([set] {
            set->close();
            set->open();
        }, this);
        if (!ok)
            return false;
    }
    return true;
}

bool EditorDialog::commitEdits(RecordSet *set)
{
    return BoundField::commitAll(this, set);
}

void EditorDialog::OKBtnClick()
{
    QList<QPointer<RecordSet>> guarded = m_guarded;
    // Without a list given, the pages are asked at the click, so pages added and record sets
    // changed since construction count too.
    if (!m_guardSet)
        for (EditorPage *page : std::as_const(m_pages))
            guarded << page->recordSet();
    for (const auto &set : std::as_const(guarded)) {
        if (set && set->isEditing()) {
            Messages::information(QStringLiteral("I dati non sono stati inviati correttamente!"), this);
            return;
        }
    }
    accept();
}

bool EditorDialog::beforeAction(Navigator::Button button)
{
    // The page's handler and rules, then before Post the dialog's checks.
    return m_page->beforeAction(button) && (button != Navigator::Post || postChecks());
}

void EditorDialog::insertRule(QWidget *firstField)
{
    if (firstField)
        firstField->setFocus();
}

// The focus moves only after the re-read has found the row; on false it stays where it was.
bool EditorDialog::reReadBeforeEdit(RecordSet *set, QWidget *focusField)
{
    if (!reReadOnCurrentRow(set))
        return false;
    if (focusField)
        focusField->setFocus();
    return true;
}

// BoundField is tried first because a bound field may also be one of the Qt widgets below, and its
// own entryText() has to win. A null or unknown widget gives an empty text, which requiredCheck()
// and codeChecks() refuse.
QString EditorDialog::entryText(QWidget *field)
{
    if (auto *bound = dynamic_cast<BoundField *>(field))
        return bound->entryText();
    if (auto *line = qobject_cast<QLineEdit *>(field))
        return line->text();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        return plain->toPlainText();
    if (auto *rich = qobject_cast<QTextEdit *>(field))
        return rich->toPlainText();
    if (auto *combo = qobject_cast<QComboBox *>(field))
        return combo->currentText();
    return QString();
}

bool EditorDialog::checkFailure(QWidget *field, const QString &message)
{
    Messages::warning(message, this);
    if (field)
        field->setFocus();
    return false;
}

bool EditorDialog::checkFailure(QWidget *field, const DbError &refusal)
{
    Messages::warning(refusal, this);
    if (field)
        field->setFocus();
    return false;
}

bool EditorDialog::requiredCheck(QWidget *field, const QString &message)
{
    if (entryText(field).isEmpty())
        return checkFailure(field, message);
    return true;
}

bool EditorDialog::codeChecks(QWidget *codeField)
{
    const QString code = entryText(codeField);
    if (code.isEmpty())
        return checkFailure(codeField, QStringLiteral("Inserire un codice valido!"));
    if (code.contains(QLatin1Char('/')))
        return checkFailure(codeField, QStringLiteral("Inserire un codice valido [/]!"));
    return true;
}

// Counts the rows that already hold the text. With "P1" typed while row 12 is edited, it counts
// the rows with "P1" whose key is not 12, and one such row refuses the post. Without a record set
// there is no connection to ask, and the check passes.
bool EditorDialog::uniquenessCheck(QWidget *field, const QString &table, const QString &column,
                                   const QString &keyColumn, const QString &message, RecordSet *set)
{
    RecordSet *s = set ? set : recordSet();
    if (!s)
        return true;
    const QString text = entryText(field);
    bool taken = false;
    const bool ok = Messages::guard([&] {
        const bool editing = s->state() == RecordSet::Edit;
        QString own;
        if (editing) {
            own = RecordSet::keyText(s->value(keyColumn));
            if (own.isEmpty()) {
                // A row whose key is not known yet: the key the database is about to give.
                Query highest(s->connection(),
                              QStringLiteral("select max(%1) from %2")
                                  .arg(quotedIdentifier(keyColumn), quotedIdentifier(table)));
                const QVariant max = highest.scalar();
                // With a highest key of 41 the key left out is 42; in an empty table max() is null
                // and -1 is used.
                own = max.isNull() ? QStringLiteral("-1") : QString::number(max.toLongLong() + 1);
            }
        }
        // The comparison is the database's own, as its unique constraints make it.
        QString sql = QStringLiteral("select count(*) from %1 where %2 = :VALUE")
                          .arg(quotedIdentifier(table), quotedIdentifier(column));
        // Without this condition an edited row whose code was not changed would count itself and
        // be refused. During an insert there is no stored row to leave out.
        if (editing)
            sql += QStringLiteral(" and %1 <> :OWN").arg(quotedIdentifier(keyColumn));
        Query query(s->connection(), sql);
        query.bind(QStringLiteral("VALUE"), text);
        // The key is bound as a number, so keyColumn has to be an integer column.
        if (editing)
            query.bind(QStringLiteral("OWN"), own.toLongLong());
        taken = query.scalar().toLongLong() > 0;
    }, this);
    // A query that failed proves nothing about the text, so the check fails as well, without the
    // "taken" message.
    if (!ok)
        return false;
    if (taken)
        return checkFailure(field, message);
    return true;
}
