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
      m_grid(new RecordGrid(this)),
      m_navigator(new Navigator(this)),
      m_counter(new RecordCounter(this)),
      m_form(new QFormLayout),
      m_ok(new QPushButton(QStringLiteral("OK"), this)),
      m_cancel(new QPushButton(QStringLiteral("Cancella"), this))
{
    m_heading->setObjectName(QStringLiteral("heading"));
    m_heading->setWordWrap(true);
    m_heading->hide();
    m_ok->setObjectName(QStringLiteral("OKBtn"));
    m_cancel->setObjectName(QStringLiteral("CancelBtn"));
    m_ok->setDefault(true);
    m_cancel->setAutoDefault(false);
    m_form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(m_ok, &QPushButton::clicked, this, &EditorDialog::OKBtnClick);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_navigator->setBeforeAction([this](Navigator::Button button) { return beforeAction(button); });
    connect(m_navigator, &Navigator::actionDone, this, [this](Navigator::Button button) {
        try {
            afterAction(button);
        } catch (const DbError &e) {
            Messages::error(e, this);
        }
    });
}

EditorDialog::~EditorDialog()
{
    // A dialog never shown never laid its form out: the form, and the labels it made for its
    // rows (which belong to no widget until then), go with it.
    if (!m_form->parent()) {
        for (int i = 0; i < m_form->count(); ++i)
            if (QWidget *w = m_form->itemAt(i)->widget(); w && !w->parent())
                delete w;
        delete m_form;
    }
}

void EditorDialog::setRecordSet(RecordSet *set)
{
    m_set = set;
    m_grid->setRecordSet(set);
    m_navigator->setRecordSet(set);
    m_counter->setRecordSet(set);
}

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
        return m_set ? QList<RecordSet *>{m_set.data()} : QList<RecordSet *>{};
    QList<RecordSet *> sets;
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

void EditorDialog::setInsertDefault(const QString &field, const QVariant &value)
{
    for (auto &d : m_defaults) {
        if (d.first == field) {
            d.second = value;
            return;
        }
    }
    m_defaults.append({field, value});
}

void EditorDialog::setHeading(const QString &text)
{
    m_heading->setText(text);
    m_heading->setVisible(!text.isEmpty());
}

void EditorDialog::setCounterShown(bool shown)
{
    m_counterShown = shown;
    m_counter->setVisible(shown);
}

void EditorDialog::setTabChain(std::initializer_list<QWidget *> widgets)
{
    QWidget *previous = nullptr;
    for (QWidget *widget : widgets) {
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
    }
}

void EditorDialog::addFormRow(const QString &label, QWidget *field)
{
    if (!field->parent())
        field->setParent(this);
    if (!label.isEmpty() && field->accessibleName().isEmpty())
        field->setAccessibleName(label);
    if (label.isEmpty())
        m_form->addRow(field);
    else
        m_form->addRow(label, field);
}

void EditorDialog::ensureLayout()
{
    if (layout())
        return;
    auto *main = new QVBoxLayout(this);
    main->addWidget(m_heading);
    main->addWidget(m_grid, 1);
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_navigator);
    bar->addStretch(1);
    bar->addWidget(m_counter);
    main->addLayout(bar);
    main->addLayout(m_form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    main->addLayout(buttons);
    m_counter->setVisible(m_counterShown);
    if (!testAttribute(Qt::WA_Resized))
        resize(sizeHint().expandedTo(QSize(560, 480)));
}

void EditorDialog::showEvent(QShowEvent *event)
{
    ensureLayout();
    CmmsDialog::showEvent(event);
}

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
    const QList<QPointer<RecordSet>> guarded = m_guardSet ? m_guarded : QList<QPointer<RecordSet>>{m_set};
    for (const auto &set : guarded) {
        if (set && set->isEditing()) {
            Messages::information(QStringLiteral("I dati non sono stati inviati correttamente!"), this);
            return;
        }
    }
    accept();
}

bool EditorDialog::beforeAction(Navigator::Button button)
{
    switch (button) {
    case Navigator::Insert:
        insertRule(m_insertFocus);
        return true;
    case Navigator::Edit:
        if (m_reRead)
            return reReadBeforeEdit(m_set, m_editFocus);
        if (m_editFocus)
            m_editFocus->setFocus();
        return true;
    case Navigator::Post:
        return postChecks();
    default:
        return true;
    }
}

void EditorDialog::afterAction(Navigator::Button button)
{
    if (button != Navigator::Insert || !m_set || !m_set->isEditing())
        return;
    for (const auto &d : std::as_const(m_defaults))
        m_set->setValue(d.first, d.second);
}

void EditorDialog::insertRule(QWidget *firstField)
{
    if (firstField)
        firstField->setFocus();
}

QString EditorDialog::rowGoneMessage()
{
    return QStringLiteral("Il record non esiste più: è stato eliminato da un'altra postazione.\n"
                          "L'elenco è stato letto di nuovo.");
}

bool EditorDialog::reReadOnCurrentRow(RecordSet *set)
{
    if (!set)
        return false;
    const RecordSet::Bookmark mark = set->bookmark();
    bool known = !mark.keys.isEmpty();
    for (const QVariant &k : mark.keys)
        known = known && !k.isNull();
    return stillThere([set, &mark, known] {
        set->close();
        set->open();
        set->gotoBookmark(mark);
        if (!known)
            return true;   // a row without a key yet: found again by its position
        // The row may be gone (another desk deleted it): never act on another row in its place.
        const RecordSet::Bookmark now = set->bookmark();
        bool found = now.keys.size() == mark.keys.size();
        for (int i = 0; found && i < mark.keys.size(); ++i)
            found = RecordSet::keyText(now.keys.at(i)) == RecordSet::keyText(mark.keys.at(i));
        return found;
    });
}

bool EditorDialog::reReadCurrentRowOnly(RecordSet *set)
{
    if (!set || !set->table() || set->table()->keys.size() != 1)
        return reReadOnCurrentRow(set);
    const QString keyField = set->table()->keys.first();
    const QVariant key = set->value(keyField);
    if (key.isNull())
        return reReadOnCurrentRow(set);
    return stillThere([set, &keyField, &key] {
        set->refreshRows(keyField, {key});
        return set->currentRow() >= 0 && RecordSet::keyText(set->value(keyField)) == RecordSet::keyText(key);
    });
}

bool EditorDialog::stillThere(const std::function<bool()> &readAgain)
{
    bool found = true;
    if (!Messages::guard([&] { found = readAgain(); }, this))
        return false;
    if (!found) {
        Messages::warning(rowGoneMessage(), this);
        return false;
    }
    return true;
}

bool EditorDialog::reReadBeforeEdit(RecordSet *set, QWidget *focusField)
{
    if (!reReadOnCurrentRow(set))
        return false;
    if (focusField)
        focusField->setFocus();
    return true;
}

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

bool EditorDialog::uniquenessCheck(QWidget *field, const QString &table, const QString &column,
                                   const QString &keyColumn, const QString &message, RecordSet *set)
{
    RecordSet *s = set ? set : m_set.data();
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
                own = max.isNull() ? QStringLiteral("-1") : QString::number(max.toLongLong() + 1);
            }
        }
        // The comparison is the database's own, as its unique constraints make it.
        QString sql = QStringLiteral("select count(*) from %1 where %2 = :VALUE")
                          .arg(quotedIdentifier(table), quotedIdentifier(column));
        if (editing)
            sql += QStringLiteral(" and %1 <> :OWN").arg(quotedIdentifier(keyColumn));
        Query query(s->connection(), sql);
        query.bind(QStringLiteral("VALUE"), text);
        if (editing)
            query.bind(QStringLiteral("OWN"), own.toLongLong());
        taken = query.scalar().toLongLong() > 0;
    }, this);
    if (!ok)
        return false;
    if (taken)
        return checkFailure(field, message);
    return true;
}
