/*
 * Ties Qt input widgets to one column of a RecordSet's current row, in both directions.
 * BoundField::bind subscribes a widget to its record set, whose signals lead to reload(), and that
 * calls the widget's showValue() with m_loading raised. A user's edit goes back through write(),
 * which raises m_writing so that the echo does not redraw the widget being used. Strings, memos,
 * choices and dates are written as they change; other DBEdit types wait for commit(), so
 * commitAll() belongs before a post. Look-up boxes take their rows from LookupListModel, and
 * InputBlocker makes widgets without a read-only mode of their own refuse input.
 */
#include "BoundFields.h"

#include "Messages.h"
#include "TextLimit.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QListView>
#include <QStyledItemDelegate>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QLocale>
#include <QRadioButton>
#include <QTimer>
#include <QValidator>
#include <cmath>
#include <limits>

// Starts at the given column and moves on to the column that keys it, so a name looked up by an id
// that is itself looked up gives both sources, nearest first. A plain data column, a null set or a
// negative index gives an empty list.
QList<RecordSet *> lookupSourcesOf(const RecordSet *set, int field)
{
    QList<RecordSet *> sources;
    // A look-up keyed by another look-up of the same row: follow the chain (bounded, in case
    // of a definition that loops).
    for (int depth = 0; set && field >= 0 && depth < 8; ++depth) {
        const FieldDef &def = set->field(field);
        if (def.kind != FieldKind::Lookup || !def.lookupSet)
            break;
        // One source can serve two links of a chain; listed twice, it would be connected twice by
        // bind() and reload the field twice for each change.
        if (!sources.contains(def.lookupSet))
            sources << def.lookupSet;
        field = set->fieldIndex(def.keyField);
    }
    return sources;
}

// ---- BoundField ------------------------------------------------------------------------------

BoundField::~BoundField()
{
    // The connected lambdas capture this object, so they must be cut before it goes.
    for (const auto &c : std::as_const(m_connections))
        QObject::disconnect(c);
}

// Can be called again to move the widget to another set or column, or with a null set to detach
// it. It calls the virtual applyReadOnly() and showValue(), so the widget's own parts must exist
// by then.
void BoundField::bind(QWidget *self, RecordSet *set, const QString &field)
{
    // Connections to the former set and its look-up sources go first; left in place, they would
    // keep reloading this field for rows it no longer shows.
    for (const auto &c : std::as_const(m_connections))
        QObject::disconnect(c);
    m_connections.clear();
    m_set = set;
    m_field = field;
    if (set) {
        if (!set->hasField(field))
            qWarning("%s: the record set %s has no field %s", self->metaObject()->className(),
                     qPrintable(set->name()), qPrintable(field));
        m_connections << QObject::connect(set, &RecordSet::currentChanged, self, [this] { reload(); });
        m_connections << QObject::connect(set, &RecordSet::rowsReset, self, [this] { reload(); });
        // The read-only state is settled before the reload because DBEdit::showValue picks the
        // editing or the display form of the value by isWritable().
        m_connections << QObject::connect(set, &RecordSet::stateChanged, self, [this] {
            updateReadOnly();
            reload();
        });
        // A change of the current row made elsewhere; text typed here and not yet written
        // stays as typed.
        m_connections << QObject::connect(set, &RecordSet::rowChanged, self, [this](int row) {
            // Only the current row is on show here, so changes to other rows are ignored.
            if (m_set && row == m_set->currentRow() && !keepsPendingInput())
                reload();
        });
        // A look-up shows what its source holds: a source opened, read again or changed after
        // this field was bound is shown at once.
        for (RecordSet *source : lookupSourcesOf(set, set->fieldIndex(field))) {
            // Unlike a move to another row, a change in a source leaves the current row as it is,
            // so pending input is still meant for it and is kept.
            auto again = [this] {
                if (!keepsPendingInput())
                    reload();
            };
            m_connections << QObject::connect(source, &RecordSet::rowsReset, self, again);
            m_connections << QObject::connect(source, &RecordSet::rowChanged, self, again);
            m_connections << QObject::connect(source, &RecordSet::rowInserted, self, again);
            m_connections << QObject::connect(source, &RecordSet::rowRemoved, self, again);
        }
    }
    if (self->objectName().isEmpty())
        self->setObjectName(field);
    updateReadOnly();
    reload();
}

// Gives null when no set is bound or the set has no such field, which callers must check. The
// pointer refers to the record set's own definition and is looked up again at each call.
const FieldDef *BoundField::fieldDef() const
{
    const int index = fieldIndex();
    return index >= 0 ? &m_set->field(index) : nullptr;
}

int BoundField::fieldIndex() const
{
    return m_set ? m_set->fieldIndex(m_field) : -1;
}

void BoundField::setAlwaysReadOnly(bool readOnly)
{
    m_alwaysReadOnly = readOnly;
    updateReadOnly();
}

// The one test for writing: a Data column (never a look-up), no forced read-only, a set in editing
// state and a current row. It is asked afresh each time, since the set's state can change between
// two events.
bool BoundField::isWritable() const
{
    const FieldDef *def = fieldDef();
    return def && def->kind == FieldKind::Data && !m_alwaysReadOnly && m_set->isEditing()
        && m_set->currentRow() >= 0;
}

void BoundField::updateReadOnly()
{
    applyReadOnly(!isWritable());
}

// Default for widgets that write each change at once and so have nothing left to hand over; DBEdit
// replaces it.
bool BoundField::commit(QString *)
{
    return true;
}

// While write() runs, the set's signals come back here and are dropped; otherwise the text would
// be replaced and the cursor moved under the user's hands. m_loading tells the change handlers
// that the new content comes from the row, not from the user.
void BoundField::reload()
{
    if (m_writing)
        return;
    m_loading = true;
    showValue();
    m_loading = false;
}

QVariant BoundField::currentValue() const
{
    return m_set ? m_set->value(m_set->currentRow(), fieldIndex()) : QVariant();
}

QString BoundField::currentEditText() const
{
    const FieldDef *def = fieldDef();
    return def ? RecordSet::editText(*def, currentValue()) : QString();
}

// Returns false without a message when the field is not writable, and false after showing the
// error when the set throws a DbError. Callers therefore need not report a failure again.
bool BoundField::write(const QVariant &value)
{
    if (!isWritable())
        return false;
    m_writing = true;
    bool ok = true;
    try {
        m_set->setValue(m_field, value);
    } catch (const DbError &e) {
        ok = false;
        // Lowered before the message is shown, so that signals arriving while it is open can
        // reload the field.
        m_writing = false;
        Messages::error(e, widget()->window());
    }
    m_writing = false;
    return ok;
}

// With a null set, fields of every record set below root are committed. It stops at the first
// refusal and puts the focus there; fields committed before that one keep what they wrote.
bool BoundField::commitAll(QWidget *root, RecordSet *set)
{
    // A date typed that is not a day stops every post, bound or not.
    if (!DatePicker::takeAllTyped(root))
        return false;
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        auto *field = dynamic_cast<BoundField *>(w);
        if (!field || !field->recordSet() || (set && field->recordSet() != set) || !field->isWritable())
            continue;
        QString message;
        if (!field->commit(&message)) {
            // An empty message means the failure has already been shown by write(), so a second
            // box would only repeat it.
            if (!message.isEmpty())
                Messages::warning(message, root->window());
            w->setFocus();
            return false;
        }
    }
    return true;
}

// Gives the first match among the descendants of root, or null; without a set, the field name
// alone decides.
BoundField *BoundField::find(QWidget *root, const QString &field, RecordSet *set)
{
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        auto *f = dynamic_cast<BoundField *>(w);
        if (f && f->fieldName() == field && (!set || f->recordSet() == set))
            return f;
    }
    return nullptr;
}

// ---- InputBlocker ----------------------------------------------------------------------------

void InputBlocker::apply(QWidget *widget, bool block)
{
    // One filter serves all widgets and is created on first use, so the QApplication must already
    // exist.
    static InputBlocker *blocker = new InputBlocker(qApp);
    // Removing before installing keeps a single entry however often this is called, and puts the
    // filter last in line. Qt asks the filter installed last first, so blocking comes before the
    // widget's other filters.
    widget->removeEventFilter(blocker);
    if (block)
        widget->installEventFilter(blocker);
}

// Returning true swallows the event. Mouse clicks, the wheel and ordinary keys are stopped, while
// painting and focus events pass, so the widget looks enabled and can still be reached.
bool InputBlocker::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Tab and Backtab still move the focus, and Return and Escape can still reach the dialog's
        // buttons.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape || key == Qt::Key_Return
            || key == Qt::Key_Enter)
            return false;
        // ShortcutOverride only asks whether the widget wants the key, so it is let through; the
        // key press itself is swallowed.
        return event->type() != QEvent::ShortcutOverride;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

// ---- DBEdit ----------------------------------------------------------------------------------

DBEdit::DBEdit(QWidget *parent) : QLineEdit(parent)
{
    m_rule = new TextLimit(this);
    connect(this, &QLineEdit::textEdited, this, &DBEdit::onTextEdited);
    // Return writes a typed value without leaving the field. A parse message is dropped here,
    // since the same check runs again when the focus leaves or the row is posted.
    connect(this, &QLineEdit::returnPressed, this, [this] {
        QString message;
        commit(&message);
    });
    setReadOnly(true);
}

DBEdit::DBEdit(RecordSet *set, const QString &field, QWidget *parent) : DBEdit(parent)
{
    setDataField(set, field);
}

// bind() already loads the value, but the mask and length depend on the new column's definition.
// The rules are applied next and the value loaded once more, so that it is shown under the new
// mask.
void DBEdit::setDataField(RecordSet *set, const QString &field)
{
    m_dirty = false;
    bind(this, set, field);
    applyRules();
    reload();
}

void DBEdit::setUpperCase(bool upper)
{
    m_upper = upper;
    applyRules();
}

void DBEdit::setMaxLength(int length)
{
    m_maxLength = length;
    applyRules();
}

// The stricter of the widget's limit and the column size, where 0 means not set: 10 and 30 give
// 10, 0 and 30 give 30. The column size counts for String columns only.
int DBEdit::maxLength() const
{
    const FieldDef *def = fieldDef();
    if (!def || def->type != FieldType::String)
        return m_maxLength;
    if (m_maxLength > 0 && def->size > 0)
        return qMin(m_maxLength, def->size);
    return m_maxLength > 0 ? m_maxLength : def->size;
}

// Once set here, the mask replaces the one of the field definition, even when it is empty;
// m_maskSet tells an empty choice from none.
void DBEdit::setEditMask(const QString &mask)
{
    m_mask = mask;
    m_maskSet = true;
    applyRules();
}

void DBEdit::applyRules()
{
    const FieldDef *def = fieldDef();
    const QString mask = m_maskSet ? m_mask : (def ? def->editMask : QString());
    // Changing the mask can alter the text, which must not pass for typing.
    m_loading = true;
    setInputMask(inputMaskFor(mask));
    m_loading = false;
    m_rule->setUpperCase(m_upper);
    // A mask fixes the length by its own positions, so the limit is used only without one.
    m_rule->setMaximum(mask.isEmpty() ? maxLength() : 0);
}

// Turns a mask of the form body;flag;blank into Qt's syntax; the middle part is not used. For
// example "!90:00;1;_" gives "09:99;_" where the locale writes times with a colon: '!' is dropped,
// and 9 and 0 change places because their meaning in Qt is reversed.
QString DBEdit::inputMaskFor(const QString &editMask)
{
    if (editMask.isEmpty())
        return QString();
    const QStringList parts = editMask.split(QLatin1Char(';'));
    const QString body = parts.value(0);
    // Only the first character of the third part counts; without one, the underscore marks an open
    // position.
    const QString blank = parts.size() > 2 && !parts.at(2).isEmpty() ? parts.at(2).left(1) : QStringLiteral("_");
    // Characters with a meaning of their own in a Qt mask. As literals they need a backslash, or
    // they would turn into input positions.
    static const QString special = QStringLiteral("AaNnXx90Dd#HhBb><!;\\[]{}");
    auto literal = [](QChar c) {
        return special.contains(c) ? QStringLiteral("\\") + c : QString(c);
    };
    QString out;
    for (int i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        switch (c.unicode()) {
        case '\\':
            // The escaped character is consumed here, so "\0" stays a literal zero instead of
            // becoming a digit position. A backslash at the end of the body adds nothing.
            if (i + 1 < body.size())
                out += literal(body.at(++i));
            break;
        case '!': break;                         // blanks leading or trailing: no matter here
        case '<':
            if (i + 1 < body.size() && body.at(i + 1) == QLatin1Char('>')) {
                out += QLatin1Char('!');         // case conversion off
                ++i;
            } else {
                out += QLatin1Char('<');
            }
            break;
        case '>': out += QLatin1Char('>'); break;
        case '0': out += QLatin1Char('9'); break;   // digit required
        case '9': out += QLatin1Char('0'); break;   // digit allowed
        case 'L': out += QLatin1Char('A'); break;   // letter required
        case 'l': out += QLatin1Char('a'); break;
        case 'A': out += QLatin1Char('N'); break;   // letter or digit required
        case 'a': out += QLatin1Char('n'); break;
        case 'C': out += QLatin1Char('X'); break;   // any character required
        case 'c': out += QLatin1Char('x'); break;
        case '#': out += QLatin1Char('#'); break;
        case '_': out += QLatin1Char(' '); break;
        // The separator follows the locale's short time format, so the same mask shows a point
        // where times are written like 9.30.
        case ':': out += literal(QLocale().timeFormat(QLocale::ShortFormat).contains(QLatin1Char('.'))
                                         ? QLatin1Char('.') : QLatin1Char(':')); break;
        default: out += literal(c); break;
        }
    }
    return out + QLatin1Char(';') + blank;
}

// A string is valid at every keystroke; a half-typed number, date or time is not, so those wait
// for commit().
bool DBEdit::writesAsTyped() const
{
    const FieldDef *def = fieldDef();
    return def && def->type == FieldType::String;
}

// Under a mask, text() still holds the separators: an empty "99/99/9999" field reads "//". Only a
// letter or digit therefore counts as something entered.
bool DBEdit::hasUserText() const
{
    const QString t = text();
    if (inputMask().isEmpty())
        return !t.isEmpty();
    for (const QChar c : t)
        if (c.isLetterOrNumber())
            return true;
    return false;
}

QString DBEdit::entryText() const
{
    return hasUserText() ? text() : QString();
}

// Strings go to the row at each keystroke, an emptied field as null. For other types only m_dirty
// is raised, which guards the text from reloads until commit().
void DBEdit::onTextEdited(const QString &)
{
    if (m_loading || !isWritable())
        return;
    if (!writesAsTyped()) {
        m_dirty = true;
        return;
    }
    const QString t = entryText();
    write(t.isEmpty() ? QVariant() : QVariant(t));
}

// Empty input becomes a null value and is accepted. A string is kept untrimmed, so blanks alone
// stay a value there, while for other types they count as empty. The value is assigned even when
// reading fails, so look at the result before using it; the message is written only on failure and
// may be null.
bool DBEdit::parse(const FieldDef &def, const QString &text, QVariant *value, QString *message)
{
    const QString t = text.trimmed();
    if (def.type == FieldType::String) {
        *value = text.isEmpty() ? QVariant() : QVariant(text);
        return true;
    }
    if (t.isEmpty()) {
        *value = QVariant();
        return true;
    }
    // Read as every field of the program reads typed values (TypedInput).
    bool ok = false;
    QString problem;
    switch (def.type) {
    case FieldType::Integer: {
        int n = 0;
        ok = TypedInput::readInteger(t, &n);
        *value = n;
        problem = QStringLiteral("'%1' non è un numero intero valido");
        break;
    }
    case FieldType::Double: {
        double d = 0;
        bool tooLarge = false;
        ok = TypedInput::readNumber(t, def.numberKind, &d, &tooLarge);
        *value = d;
        problem = tooLarge ? TypedInput::tooLargeMessage(def.numberKind) : QStringLiteral("'%1' non è un numero valido");
        break;
    }
    case FieldType::Date: {
        QDate d;
        ok = TypedInput::readDate(t, &d);
        *value = d;
        problem = QStringLiteral("'%1' non è una data valida");
        break;
    }
    case FieldType::Time: {
        QTime time;
        ok = TypedInput::readTime(t, &time);
        *value = time;
        problem = QStringLiteral("'%1' non è un orario valido");
        break;
    }
    case FieldType::String:
        break;
    }
    if (!ok && message)
        *message = problem.arg(text);
    return ok;
}

// True means the row agrees with the field or the field is not writable. False comes with a
// message to show, or with an empty one when write() has already shown the error.
bool DBEdit::commit(QString *message)
{
    if (!isWritable())
        return true;
    const FieldDef *def = fieldDef();
    if (!def)
        return true;
    const QString t = entryText();
    // Half-filled masks are refused here. A mask without user text passes on, because it means no
    // value even where its positions are required.
    if (!inputMask().isEmpty() && hasUserText() && !hasAcceptableInput()) {
        QVariant ignored;
        QString problem = QStringLiteral("'%1' non è un valore valido").arg(text());
        // The field is refused whatever parse() returns; it is called only to replace the general
        // message with one for the type, such as an invalid date.
        if (def->type != FieldType::String && !parse(*def, text(), &ignored, &problem)) {
            // the type's own message
        }
        if (message)
            *message = problem;
        return false;
    }
    // onTextEdited() has already put the text in the row, so only the mask had to be checked.
    if (writesAsTyped())
        return true;   // written as typed
    // Untouched: the row's own value, never read back from its text (one stored before the typed
    // limits would be refused, one with more digits than shown rounded).
    if (!m_dirty && t == currentEditText())
        return true;
    QVariant value;
    if (!parse(*def, t, &value, message))
        return false;
    // After a refused write m_dirty stays up, so the typed text is kept for another try.
    if (!write(value)) {
        if (message)
            message->clear();
        return false;
    }
    m_dirty = false;
    return true;
}

// Shows the editing form while the field is writable or masked, since a mask needs its fixed
// layout, and the display form otherwise. Text typed but not committed is given up.
void DBEdit::showValue()
{
    m_dirty = false;
    const FieldDef *def = fieldDef();
    QString t;
    if (def && recordSet()->currentRow() >= 0)
        t = isWritable() || !inputMask().isEmpty() ? currentEditText()
                                                     : recordSet()->displayText(recordSet()->currentRow(), fieldIndex());
    // Equal text is not set again, which leaves the cursor and selection where they are.
    if (t != text())
        m_rule->show(t);
}

bool DBEdit::keepsPendingInput() const
{
    return m_dirty;
}

void DBEdit::applyReadOnly(bool readOnly)
{
    setReadOnly(readOnly);
}

bool DBEdit::isTimeEntry() const
{
    const FieldDef *def = fieldDef();
    return def && def->type == FieldType::Time && !inputMask().isEmpty() && !isReadOnly();
}

// Works on displayText(), where open positions are still present and the separator sits at index
// 2. With "9_:__" shown, the hours "9" are padded to "09", the minutes stay empty and the cursor
// goes to 3, the first minute.
void DBEdit::timeSeparatorTyped()
{
    // "9." or "9:" typed: the hours are complete, the minutes come next ("9.30" is 09:30, not
    // the "93:0" the mask alone would make of it).
    const QString shown = displayText();
    // Past the hours, or in a mask too short for hh:mm, the key changes nothing.
    if (shown.size() < 5 || cursorPosition() > 2)
        return;
    QString hours;
    for (const QChar c : shown.left(2))
        if (c.isDigit())
            hours += c;
    if (hours.isEmpty())
        return;
    QString minutes;
    for (const QChar c : shown.mid(3, 2))
        if (c.isDigit())
            minutes += c;
    setText(hours.rightJustified(2, QLatin1Char('0')) + shown.at(2) + minutes);
    setCursorPosition(3);
    // setText() does not emit textEdited, so the change is reported by hand; otherwise commit()
    // could take the field for untouched.
    onTextEdited(text());
}

// Hours and minutes are kept and seconds dropped; the separator is the one the mask shows. When
// the clipboard holds no time this returns false, and the normal paste goes ahead.
bool DBEdit::pasteTime()
{
    // A whole time pasted, with either separator, is taken as it reads.
    QTime time;
    if (!TypedInput::readTime(QGuiApplication::clipboard()->text(), &time))
        return false;
    setText(time.toString(QStringLiteral("hh")) + displayText().at(2) + time.toString(QStringLiteral("mm")));
    onTextEdited(text());
    return true;
}

// In a time field the point and the colon never reach QLineEdit, even when there are no hours to
// complete; both serve as the same separator.
void DBEdit::keyPressEvent(QKeyEvent *event)
{
    if (isTimeEntry()) {
        if (event->matches(QKeySequence::Paste) && pasteTime()) {
            event->accept();
            return;
        }
        if (event->text() == QLatin1String(".") || event->text() == QLatin1String(":")) {
            timeSeparatorTyped();
            event->accept();
            return;
        }
    }
    // A number field keeps every character as typed: text that is no number ("0x10", "nan",
    // "1e3") is refused with the field's message when it is left or posted, never changed into
    // another number by a letter that vanished.
    QLineEdit::keyPressEvent(event);
}

// Leaving the field is what writes numbers, dates and times. Unmasked strings are already in the
// row and need no check.
void DBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (!isWritable() || (writesAsTyped() && inputMask().isEmpty()))
        return;
    QString message;
    if (commit(&message) || message.isEmpty())
        return;
    // A bad value is refused when the user leaves the field; the warning comes once the focus
    // change is over, and the focus goes back.
    const Qt::FocusReason reason = event->reason();
    // Only a move by Tab, mouse or shortcut brings the warning. When the window loses activation
    // or a menu opens, the text stays and is checked again later.
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason
        || reason == Qt::ShortcutFocusReason)
        QTimer::singleShot(0, this, &DBEdit::complainIfInvalid);
}

// Commits again instead of reusing the earlier message, because the value may have been corrected
// or the row left by the time the timer fires.
void DBEdit::complainIfInvalid()
{
    static bool complaining = false;
    if (complaining || !isWritable())
        return;
    QString message;
    if (commit(&message) || message.isEmpty())
        return;
    // Shared by all DBEdit fields: the warning box and the setFocus() after it move the focus
    // again, and another field's check would otherwise open a second box on top.
    complaining = true;
    Messages::warning(message, window());
    setFocus();
    complaining = false;
}

// ---- DBMemo ----------------------------------------------------------------------------------

DBMemo::DBMemo(QWidget *parent) : QPlainTextEdit(parent), m_limit(new MemoLimit(this))
{
    setTabChangesFocus(true);
    setReadOnly(true);
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::onTextChanged);
}

DBMemo::DBMemo(RecordSet *set, const QString &field, QWidget *parent) : DBMemo(parent)
{
    setDataField(set, field);
}

void DBMemo::setDataField(RecordSet *set, const QString &field)
{
    bind(this, set, field);
    const FieldDef *def = fieldDef();
    // Only String columns have a length to enforce; 0 is passed for the rest.
    m_limit->setMaximum(def && def->type == FieldType::String ? def->size : 0);
}

// Keeps the base width and asks for five lines of text plus frame and margins, as a height to
// start from.
QSize DBMemo::sizeHint() const
{
    const QSize base = QPlainTextEdit::sizeHint();
    const int lines = fontMetrics().lineSpacing() * 5;
    return QSize(base.width(), lines + 2 * frameWidth() + int(2 * document()->documentMargin()));
}

// What the row receives: with a size of 10, twelve typed characters give the first ten. A size of
// 0 leaves the text whole.
QString DBMemo::rowText(const QString &typed) const
{
    const FieldDef *def = fieldDef();
    if (def && def->size > 0 && typed.size() > def->size)
        return typed.left(def->size);
    return typed;
}

void DBMemo::onTextChanged()
{
    // textChanged also fires for setPlainText(), so without the m_loading test each row shown
    // would be written back.
    if (m_loading || !isWritable())
        return;
    const QString t = rowText(toPlainText());
    write(t.isEmpty() ? QVariant() : QVariant(t));
}

bool DBMemo::keepsPendingInput() const
{
    // The row holds the typed text cut to the column; the whole text stays until the row is posted.
    return isWritable() && rowText(toPlainText()) == currentValue().toString();
}

void DBMemo::showValue()
{
    const QString t = currentValue().toString();
    // Setting the same text again would reset the cursor and the undo history.
    if (t != toPlainText())
        setPlainText(t);
}

void DBMemo::applyReadOnly(bool readOnly)
{
    setReadOnly(readOnly);
}

// ---- LookupListModel -------------------------------------------------------------------------

LookupListModel::LookupListModel(QObject *parent) : QAbstractListModel(parent) {}

// The old list is disconnected and the new one connected inside a single model reset, so views
// never see rows of one list counted by the other.
void LookupListModel::setSource(RecordSet *list, const QString &keyField, const QString &listField)
{
    beginResetModel();
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_list = list;
    m_keyField = keyField;
    m_listField = listField;
    m_indexed = false;
    if (list) {
        m_connections << connect(list, &RecordSet::rowsReset, this, &LookupListModel::reset);
        m_connections << connect(list, &RecordSet::rowInserted, this, &LookupListModel::reset);
        m_connections << connect(list, &RecordSet::rowRemoved, this, &LookupListModel::reset);
        m_connections << connect(list, &RecordSet::rowChanged, this, [this](int row) {
            // The changed row may hold another key, so the index is rebuilt at the next
            // rowOfKey().
            m_indexed = false;
            emit dataChanged(index(row), index(row));
        });
    }
    endResetModel();
}

// Inserted and removed rows also end up here. A full reset drops the key index, whose row numbers
// have shifted, and makes DBLookupComboBox select its row again.
void LookupListModel::reset()
{
    beginResetModel();
    m_indexed = false;
    endResetModel();
}

int LookupListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_list ? 0 : m_list->recordCount();
}

QVariant LookupListModel::data(const QModelIndex &index, int role) const
{
    if (!m_list || !index.isValid())
        return QVariant();
    if (role == CodeRole) {
        // The code comes from a column named "code". Nothing is returned when the list has none or
        // already shows that column, so the code is not drawn twice.
        const int code = m_list->fieldIndex(QStringLiteral("code"));
        return code < 0 || m_listField == QLatin1String("code") ? QVariant() : QVariant(m_list->displayText(index.row(), code));
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    return m_list->displayText(index.row(), m_list->fieldIndex(m_listField));
}

// Each pass goes through all rows before the next begins, so a weaker match higher up does not
// win: with "Alba" and "Bari", typing "ba" finds "Bari". Gives -1 for blank text or no match.
int LookupListModel::find(const QString &typed) const
{
    // The name beginning with the text, else the code, else a name holding it anywhere.
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return -1;
    const int rows = rowCount();
    for (int pass = 0; pass < 3; ++pass) {
        for (int r = 0; r < rows; ++r) {
            const QString name = data(index(r), Qt::DisplayRole).toString();
            const bool hit = pass == 0 ? name.startsWith(t, Qt::CaseInsensitive)
                : pass == 1            ? data(index(r), CodeRole).toString().startsWith(t, Qt::CaseInsensitive)
                                       : name.contains(t, Qt::CaseInsensitive);
            if (hit)
                return r;
        }
    }
    return -1;
}

// ---- LookupBoxKeys ---------------------------------------------------------------------------

namespace {

// The drop-down list's rows: the name and, beside it, the code of the row (two parts or two
// operators of the same name are told apart). The box itself shows the name alone.
class CodeBesideName : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Changes only the text being drawn, such as "Bolt   [12]"; the model's own text stays the
    // bare name, which searches and the closed box rely on.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString code = index.data(LookupListModel::CodeRole).toString();
        if (!code.isEmpty())
            option->text += QStringLiteral("   [") + code + QLatin1Char(']');
    }
};

} // namespace

namespace {

// Draws a closed look-up box with its row's code beside the name.
class CodeInBox : public QObject {
public:
    explicit CodeInBox(QComboBox *box) : QObject(box), m_box(box) { box->installEventFilter(this); }

protected:
    // Replaces the box's paint event with the same two drawing steps but a longer label. Editable
    // boxes and rows without a code return false and paint themselves as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_box || event->type() != QEvent::Paint || m_box->isEditable())
            return false;
        const QString code = m_box->currentIndex() < 0
                                 ? QString()
                                 : m_box->itemData(m_box->currentIndex(), LookupListModel::CodeRole).toString();
        if (code.isEmpty())
            return false;
        QStyleOptionComboBox option;
        option.initFrom(m_box);
        option.editable = false;
        option.frame = m_box->hasFrame();
        option.currentText = m_box->currentText() + QStringLiteral("   [") + code + QLatin1Char(']');
        option.subControls = QStyle::SC_All;
        // Keeps the pressed look while the list is open, as the box's own painting would.
        if (m_box->view() && m_box->view()->isVisible())
            option.state |= QStyle::State_On;
        QStylePainter painter(m_box);
        painter.setPen(m_box->palette().color(QPalette::Text));
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        return true;
    }

private:
    QComboBox *m_box;
};

} // namespace

// The helper belongs to the box and is deleted with it.
void LookupBoxKeys::showCodeInBox(QComboBox *box)
{
    new CodeInBox(box);
}

LookupBoxKeys::LookupBoxKeys(QComboBox *box, LookupListModel *model) : QObject(box), m_box(box), m_model(model)
{
    box->setItemDelegate(new CodeBesideName(box));
    box->installEventFilter(this);
    // While the list is open the keys go to the view, not to the box, so both are watched.
    box->view()->installEventFilter(this);
}

// Collects printable keys into a search text and moves to the row found. Arrows, Return and
// combinations with Ctrl or Alt pass through to the box or list.
bool LookupBoxKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const QString text = key->text();
    if (text.isEmpty() || !text.at(0).isPrint() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // Typed in a burst, the keys make one search text; a pause starts a new one. A space that
    // starts a search opens the list, as in any box.
    if (!m_typing.isValid() || m_typing.elapsed() > QApplication::keyboardInputInterval())
        m_search.clear();
    if (m_search.isEmpty() && text == QLatin1String(" "))
        return false;
    m_typing.restart();
    // A key that finds nothing stays in the search text, so later keys go on failing until a pause
    // clears it.
    m_search += text;
    const int row = m_model->find(m_search);
    if (row < 0)
        return true;   // nothing matches: the choice stays
    if (watched == m_box->view()) {
        // In the open list the row is only highlighted; nothing is written before the user picks
        // it.
        m_box->view()->setCurrentIndex(m_model->index(row));   // Return picks it
        return true;
    }
    if (row != m_box->currentIndex()) {
        m_box->setCurrentIndex(row);
        // setCurrentIndex() does not emit activated, the signal on which DBLookupComboBox writes
        // the choice, so it is sent by hand.
        emit m_box->activated(row);
    }
    return true;
}


// Keys are compared by their text from RecordSet::keyText(). The index is built on first use after
// a change, which spares a scan of the list for each row shown; an empty or unknown key gives -1.
int LookupListModel::rowOfKey(const QVariant &key) const
{
    const QString k = RecordSet::keyText(key);
    if (!m_list || k.isEmpty())
        return -1;
    if (!m_indexed) {
        m_rowOfKey.clear();
        const int field = m_list->fieldIndex(m_keyField);
        // Runs backwards because a later insert replaces an earlier one: for a key at rows 5 and
        // 2, row 2 is inserted last and stays.
        for (int r = m_list->recordCount() - 1; r >= 0; --r)
            m_rowOfKey.insert(RecordSet::keyText(m_list->value(r, field)), r);   // the first row wins
        m_indexed = true;
    }
    return m_rowOfKey.value(k, -1);
}

QVariant LookupListModel::keyAt(int row) const
{
    return m_list ? m_list->value(row, m_list->fieldIndex(m_keyField)) : QVariant();
}

// ---- DBLookupComboBox ------------------------------------------------------------------------

DBLookupComboBox::DBLookupComboBox(QWidget *parent) : QComboBox(parent), m_model(new LookupListModel(this))
{
    setModel(m_model);
    new LookupBoxKeys(this, m_model);
    // Lets the list measure one row instead of all of them, which matters for long lists.
    if (auto *list = qobject_cast<QListView *>(view()))
        list->setUniformItemSizes(true);
    // The width follows a fixed minimum of characters instead of the longest entry, so reading the
    // list again does not resize the form.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    // activated is emitted for a user's choice only, so showing a row's value never writes.
    connect(this, &QComboBox::activated, this, &DBLookupComboBox::onActivated);
    // The list read again: show the current row's choice in it again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { reload(); });
    // Has to come after LookupBoxKeys: the filter installed last sees a key first, and a blocked
    // box must not search.
    InputBlocker::apply(this, true);
}

DBLookupComboBox::DBLookupComboBox(RecordSet *set, const QString &field, RecordSet *list,
                                   const QString &keyField, const QString &listField, QWidget *parent)
    : DBLookupComboBox(parent)
{
    // The list is set before the field, so the first value shown can already be found in it.
    m_model->setSource(list, keyField, listField);
    setDataField(set, field);
}

void DBLookupComboBox::setDataField(RecordSet *set, const QString &field)
{
    bind(this, set, field);
}

void DBLookupComboBox::setListSource(RecordSet *list, const QString &keyField, const QString &listField)
{
    m_model->setSource(list, keyField, listField);
    reload();
}

// Picks an entry from code as if the user had done so: setCurrentIndex() alone would change the
// box but not the row, hence the call to onActivated().
bool DBLookupComboBox::choose(const QString &text)
{
    const int row = findText(text, Qt::MatchExactly);
    if (row < 0 || !isWritable())
        return false;
    setCurrentIndex(row);
    onActivated(row);
    return true;
}

void DBLookupComboBox::onActivated(int row)
{
    if (m_loading)
        return;
    // When the value is not taken, the box already shows the new choice, and the reload puts the
    // row's value back.
    if (!isWritable() || !write(m_model->keyAt(row)))
        reload();
}

void DBLookupComboBox::showValue()
{
    // A null key or one absent from the list gives -1, which leaves the box without a selection.
    setCurrentIndex(m_model->rowOfKey(currentValue()));
}

void DBLookupComboBox::applyReadOnly(bool readOnly)
{
    InputBlocker::apply(this, readOnly);
}

// ---- DBRadioGroup ----------------------------------------------------------------------------

DBRadioGroup::DBRadioGroup(QWidget *parent) : QGroupBox(parent), m_group(new QButtonGroup(this))
{
    // layOut() casts layout() to a grid, so this must remain the group's layout.
    new QGridLayout(this);
    // The button id is its index in m_values. A refused write reloads, which moves the mark back
    // to the row's value.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        if (m_loading)
            return;
        if (!isWritable() || !write(m_values.value(id)))
            reload();
    });
}

DBRadioGroup::DBRadioGroup(RecordSet *set, const QString &field, const QStringList &items,
                           const QStringList &values, QWidget *parent)
    : DBRadioGroup(parent)
{
    setItems(items, values);
    setDataField(set, field);
}

void DBRadioGroup::setDataField(RecordSet *set, const QString &field)
{
    bind(this, set, field);
}

// Items and values pair up by position; without values, the captions themselves are stored. The
// old buttons are deleted, so pointers taken from button() do not survive this call.
void DBRadioGroup::setItems(const QStringList &items, const QStringList &values)
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_values = values.isEmpty() ? items : values;
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items.at(i), this);
        m_group->addButton(b, i);
        m_buttons << b;
    }
    layOut();
    // New buttons start without the input filter, so the present read-only state is applied to
    // them.
    updateReadOnly();
    reload();
}

void DBRadioGroup::setColumns(int columns)
{
    // At least one column, since layOut() divides by this number.
    m_columns = qMax(1, columns);
    layOut();
}

// The row count is rounded up: 5 items in 2 columns give (5 + 2 - 1) / 2 = 3 rows, so items 0 to 2
// fill the first column and 3 and 4 the second.
void DBRadioGroup::layOut()
{
    auto *grid = static_cast<QGridLayout *>(layout());
    for (QRadioButton *b : std::as_const(m_buttons))
        grid->removeWidget(b);
    // Items fill the columns from top to bottom, column after column.
    const int rows = (m_buttons.size() + m_columns - 1) / m_columns;
    for (int i = 0; i < m_buttons.size(); ++i)
        grid->addWidget(m_buttons.at(i), rows ? i % rows : 0, rows ? i / rows : 0);
}

QRadioButton *DBRadioGroup::button(int index) const
{
    return m_buttons.value(index);
}

int DBRadioGroup::count() const
{
    return m_buttons.size();
}

QString DBRadioGroup::entryText() const
{
    const int id = m_group->checkedId();
    return id < 0 ? QString() : m_values.value(id);
}

void DBRadioGroup::showValue()
{
    const QVariant v = currentValue();
    const int checked = v.isNull() ? -1 : int(m_values.indexOf(v.toString()));
    // An exclusive group does not let its checked button be unchecked, so a null or unknown value
    // could not clear the mark without this.
    m_group->setExclusive(false);
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setChecked(i == checked);
    m_group->setExclusive(true);
}

void DBRadioGroup::applyReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    // The filter goes on each button, because they receive the clicks and keys, not the group box.
    for (QRadioButton *b : std::as_const(m_buttons))
        InputBlocker::apply(b, readOnly);
}

// ---- DBCheckBox ------------------------------------------------------------------------------

DBCheckBox::DBCheckBox(QWidget *parent) : QCheckBox(parent)
{
    // clicked comes from the user, not from setChecked(). The stored text is parsed into the
    // column's type first, so "1" reaches an Integer column as the number 1; any failure reloads
    // and restores the tick.
    connect(this, &QCheckBox::clicked, this, [this](bool checked) {
        if (m_loading)
            return;
        const FieldDef *def = fieldDef();
        QVariant value;
        QString message;
        if (!isWritable() || !def || !DBEdit::parse(*def, checked ? m_checked : m_unchecked, &value, &message)
            || !write(value))
            reload();
    });
    InputBlocker::apply(this, true);
}

DBCheckBox::DBCheckBox(RecordSet *set, const QString &field, const QString &text, QWidget *parent)
    : DBCheckBox(parent)
{
    setText(text);
    setDataField(set, field);
}

void DBCheckBox::setDataField(RecordSet *set, const QString &field)
{
    bind(this, set, field);
}

// The reload is needed because the same row value may count as ticked under the new pair.
void DBCheckBox::setValues(const QString &checked, const QString &unchecked)
{
    m_checked = checked;
    m_unchecked = unchecked;
    reload();
}

QString DBCheckBox::entryText() const
{
    return isChecked() ? m_checked : m_unchecked;
}

void DBCheckBox::showValue()
{
    // Case is ignored, so "s" ticks a box whose checked value is "S". Anything else, null
    // included, shows unticked.
    setChecked(currentValue().toString().compare(m_checked, Qt::CaseInsensitive) == 0);
}

void DBCheckBox::applyReadOnly(bool readOnly)
{
    InputBlocker::apply(this, readOnly);
}

// ---- DBDateEdit ------------------------------------------------------------------------------

DBDateEdit::DBDateEdit(QWidget *parent) : DatePicker(parent)
{
    // A date editor cannot be empty, so its lowest date is set aside for null. onDateChanged(),
    // entryText() and showValue() all compare with minimumDate() and must keep to the same
    // convention.
    setMinimumDate(QDate(1752, 9, 14));
    setSpecialValueText(QStringLiteral(" "));   // the minimum date stands for no date
    setReadOnly(true);
    connect(this, &QDateEdit::dateChanged, this, &DBDateEdit::onDateChanged);
}

DBDateEdit::DBDateEdit(RecordSet *set, const QString &field, QWidget *parent) : DBDateEdit(parent)
{
    setDataField(set, field);
}

void DBDateEdit::setDataField(RecordSet *set, const QString &field)
{
    bind(this, set, field);
}

QString DBDateEdit::entryText() const
{
    return date() == minimumDate() ? QString() : date().toString(QStringLiteral("dd/MM/yyyy"));
}

void DBDateEdit::onDateChanged(const QDate &d)
{
    // dateChanged also fires when showValue() sets the date, and without this test moving through
    // rows would write to them.
    if (m_loading || !isWritable())
        return;
    write(d == minimumDate() ? QVariant() : QVariant(d));
}

void DBDateEdit::showValue()
{
    const QVariant v = currentValue();
    // A null value selects the minimum date, which the special text displays as a blank.
    setDate(v.isNull() ? minimumDate() : v.toDate());
}

void DBDateEdit::applyReadOnly(bool readOnly)
{
    setReadOnly(readOnly);
}
