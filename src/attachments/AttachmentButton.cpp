/*
 * Ties a button to a record set and opens the attachments window for its current row. Signals of
 * the record set lead to follow, which decides whether the button can be pressed, while owner
 * turns the current row into the key and title that the window needs. open checks the owner again
 * before it looks for the main window, so it can also be called without a click.
 */
#include "AttachmentButton.h"

#include "AttachmentsDlg.h"

#include "app/TMAINdlg.h"
#include "data/RecordSet.h"

namespace {

QString keyField(AttachmentOwner::Kind kind)
{
    // The record sets name their key as the table does; ATTACHMENT names it the same.
    return AttachmentOwner::column(kind);
}

QString joined(const QString &code, const QString &name)
{
    // Gives "M1 — PRESSA" for the code M1 and the name PRESSA, and just "M1" when the name is
    // empty.
    return name.isEmpty() ? code : code + QStringLiteral(" — ") + name;
}

} // namespace

AttachmentButton::AttachmentButton(RecordSet *set, AttachmentOwner::Kind kind, QWidget *parent)
    : QPushButton(QStringLiteral("Allegati…"), parent), m_set(set), m_kind(kind)
{
    setObjectName(QStringLiteral("AttachmentsBtn"));
    // Inside a QDialog a push button is auto-default, so Enter in a field could open the
    // attachments.
    setAutoDefault(false);
    setToolTip(QStringLiteral("I file allegati al record: manuali, foto, schemi"));
    connect(this, &QPushButton::clicked, this, [this] { open(); });
    connect(set, &RecordSet::stateChanged, this, [this] { follow(); });
    connect(set, &RecordSet::currentChanged, this, [this] { follow(); });
    connect(set, &RecordSet::rowsReset, this, [this] { follow(); });
    connect(set, &RecordSet::rowRemoved, this, [this] { follow(); });
    // The record set may already stand on a row, and no signal would announce that, so the first
    // state is set here.
    follow();
}

AttachmentOwner AttachmentButton::owner() const
{
    AttachmentOwner owner;
    owner.kind = m_kind;
    // A row still being inserted has no key in the database that a file could refer to, so the
    // owner goes back without id or title.
    if (!m_set->isActive() || m_set->currentRow() < 0 || m_set->state() == RecordSet::Insert)
        return owner;
    owner.id = m_set->value(keyField(m_kind)).toInt();
    auto text = [this](const char *field) { return m_set->asString(QLatin1String(field)).trimmed(); };
    switch (m_kind) {
    case AttachmentOwner::Machine:
        owner.title = QStringLiteral("Macchina ") + joined(text("code"), text("name"));
        break;
    case AttachmentOwner::Level1:
    case AttachmentOwner::Level2:
    case AttachmentOwner::Level3:
        owner.title = QStringLiteral("Parte funzionale ") + joined(text("code_prefix"), text("name"));
        break;
    case AttachmentOwner::WorkOrder:
        // Order 12 with the description PERDITA on part M1/A gives "Modulo Guasto n. 12 — PERDITA
        // (M1/A)". An empty text drops out together with its dash or brackets.
        owner.title = QStringLiteral("Modulo Guasto n. %1").arg(owner.id)
            + (text("short_descr").isEmpty() ? QString() : QStringLiteral(" — ") + text("short_descr"))
            + (text("code_prefix").isEmpty() ? QString() : QStringLiteral(" (") + text("code_prefix") + QLatin1Char(')'));
        break;
    case AttachmentOwner::SparePart:
        owner.title = QStringLiteral("Parte di ricambio ") + joined(text("code"), text("name"));
        break;
    case AttachmentOwner::Plan:
        owner.title = QStringLiteral("Piano di manutenzione ") + text("title")
            + (text("code_prefix").isEmpty() ? QString() : QStringLiteral(" (") + text("code_prefix") + QLatin1Char(')'));
        break;
    }
    return owner;
}

void AttachmentButton::follow()
{
    // A null key converts to 0, so the test for a positive key keeps the button disabled for such
    // a row.
    setEnabled(m_set->isActive() && m_set->currentRow() >= 0 && !m_set->isEditing()
               && m_set->value(keyField(m_kind)).toInt() > 0);
}

bool AttachmentButton::open()
{
    const AttachmentOwner record = owner();
    if (!record.isValid())
        return false;
    // Climbs from the window holding the button through its parents until it meets the main
    // window, which owns the registered dialogs.
    for (QWidget *w = window(); w; w = w->parentWidget()) {
        if (auto *main = qobject_cast<TMAINdlg *>(w)) {
            auto *dialog = main->dialogs().get<AttachmentsDlg>(QStringLiteral("AttachmentsDlg"));
            if (!dialog)
                return false;
            dialog->setOwner(record, window()->windowTitle());
            main->openDialog(QStringLiteral("AttachmentsDlg"));   // neither commits nor rolls back: the window's OK does
            return true;
        }
    }
    return false;
}
