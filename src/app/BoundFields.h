#pragma once

#include "DatePicker.h"
#include "data/RecordSet.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>

class QButtonGroup;
class QRadioButton;

// The record sets a look-up field of `set` reads its value from (a chained look-up reads from
// several); empty for other fields. A field or a grid showing it follows these as they open and
// change, so the order in which a window opens its record sets does not matter.
QList<RecordSet *> lookupSourcesOf(const RecordSet *set, int field);

// Entry fields bound to one field of a record set's current row.
//
// Every field shows the current row's value and follows the record set: it reloads when the
// current row moves, when a value of the current row changes and when the rows are read again.
// While the record set is browsing the field refuses input; after Insert or Edit it accepts it.
//
// When typed input reaches the row:
// - text fields (DBEdit on a text column, DBMemo) write on every change, so calculated fields
//   and the record counter follow the typing;
// - number, date and time text in a DBEdit is written when the field loses the focus, on Return,
//   and at the latest by commit(), which the navigator runs for every field before Post;
// - look-up boxes, radio groups, check boxes and date pickers write on every user choice.
// A field never reloads itself while it is writing, so the echo of its own change does not move
// the cursor or undo the typing.
//
// An empty text is written as NULL (so a required column left empty is refused by the database).
class BoundField {
public:
    virtual ~BoundField();

    RecordSet *recordSet() const { return m_set; }
    QString fieldName() const { return m_field; }
    const FieldDef *fieldDef() const;

    // A field that never accepts input (a code composed at posting time, a calculated value).
    void setAlwaysReadOnly(bool readOnly);
    bool isAlwaysReadOnly() const { return m_alwaysReadOnly; }
    // True while the field accepts input: its record set is inserting or editing.
    bool isWritable() const;

    // The text the field holds now, as the post checks see it ("" when nothing was entered).
    virtual QString entryText() const = 0;
    // Writes typed text that the row does not hold yet. False with a readable message when the
    // text is not a valid value for the field; the row keeps its previous value then.
    virtual bool commit(QString *message);

    virtual QWidget *widget() = 0;

    // Shows the current row's value again.
    void reload();

    // Commits every bound field under `root` (of `set`, or of any editing record set when null).
    // On the first invalid text: a warning with its message, the focus on that field, false.
    static bool commitAll(QWidget *root, RecordSet *set = nullptr);
    // The bound field with that field name under `root` (of `set` when given).
    static BoundField *find(QWidget *root, const QString &field, RecordSet *set = nullptr);

protected:
    void bind(QWidget *self, RecordSet *set, const QString &field);
    virtual void showValue() = 0;
    virtual void applyReadOnly(bool readOnly) = 0;
    // True while the field holds typed input that a change elsewhere in the row must not undo.
    virtual bool keepsPendingInput() const { return false; }
    void updateReadOnly();

    int fieldIndex() const;
    QVariant currentValue() const;
    // The current value as it is typed (numbers without currency, times as hh:mm).
    QString currentEditText() const;
    // Writes a value to the current row; a database error is shown. False when refused.
    bool write(const QVariant &value);

    bool m_loading = false;   // showing the row's value: changes are not input

private:
    QPointer<RecordSet> m_set;
    QString m_field;
    QList<QMetaObject::Connection> m_connections;   // the record set and the look-up sources
    bool m_alwaysReadOnly = false;
    bool m_writing = false;
};

// Blocks mouse and key input (Tab still moves on) of widgets without a read-only mode.
class InputBlocker : public QObject {
public:
    using QObject::QObject;
    static void apply(QWidget *widget, bool block);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Single-line entry field. Upper case as typed, length limit (the column's size unless a smaller
// one is given; a paste that does not fit is cut and the user told, TextLimit) and the entry masks of the data layer ("!90:00;1;_", "0000000000;1;_"). A time
// of day takes "9.30" as well as "9:30": a point or colon typed after the hours moves on to the
// minutes, and a whole time pasted is taken as it reads.
class DBEdit : public QLineEdit, public BoundField {
    Q_OBJECT
public:
    explicit DBEdit(QWidget *parent = nullptr);
    DBEdit(RecordSet *set, const QString &field, QWidget *parent = nullptr);

    void setDataField(RecordSet *set, const QString &field);

    void setUpperCase(bool upper);
    bool upperCase() const { return m_upper; }
    // At most `length` characters typed; 0 = the column's size. Text already longer is kept.
    void setMaxLength(int length);
    int maxLength() const;
    // An entry mask in the notation of the data layer (FieldDef::editMask); empty = none.
    void setEditMask(const QString &mask);
    QString editMask() const { return m_mask; }
    // The QLineEdit input mask for an entry mask ("!90:00;1;_" -> "09:99;_").
    static QString inputMaskFor(const QString &editMask);

    QString entryText() const override;
    bool commit(QString *message) override;
    QWidget *widget() override { return this; }

    // Parses text typed for a field of type `def`; false with the message for a bad value.
    static bool parse(const FieldDef &def, const QString &text, QVariant *value, QString *message);

protected:
    void showValue() override;
    void applyReadOnly(bool readOnly) override;
    bool keepsPendingInput() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void applyRules();
    void onTextEdited(const QString &text);
    bool writesAsTyped() const;
    bool hasUserText() const;
    void complainIfInvalid();
    bool isTimeEntry() const;
    void timeSeparatorTyped();
    bool pasteTime();

    bool m_upper = false;
    int m_maxLength = 0;
    QString m_mask;
    bool m_maskSet = false;
    bool m_dirty = false;     // typed text not yet written (numbers, dates, times)
    class TextLimit *m_rule = nullptr;
};

// Multi-line entry field, at most as many characters as its column holds: typed or pasted text
// beyond that is taken out at once and the user told how much (MemoLimit).
class DBMemo : public QPlainTextEdit, public BoundField {
    Q_OBJECT
public:
    explicit DBMemo(QWidget *parent = nullptr);
    DBMemo(RecordSet *set, const QString &field, QWidget *parent = nullptr);
    void setDataField(RecordSet *set, const QString &field);

    QString entryText() const override { return toPlainText(); }
    QWidget *widget() override { return this; }
    QSize sizeHint() const override;   // five lines

protected:
    void showValue() override;
    void applyReadOnly(bool readOnly) override;
    bool keepsPendingInput() const override;

private:
    void onTextChanged();
    QString rowText(const QString &typed) const;
    class MemoLimit *m_limit;
};

// The rows of a record set as a list: the text of one field, looked up by the value of another.
class LookupListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit LookupListModel(QObject *parent = nullptr);
    void setSource(RecordSet *list, const QString &keyField, const QString &listField);
    RecordSet *list() const { return m_list; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    int rowOfKey(const QVariant &key) const;   // -1 when no row has it
    QVariant keyAt(int row) const;
    // The row a user typing `typed` looks for: the first whose name begins with it, else whose
    // code does, else whose name holds it; -1 when none.
    int find(const QString &typed) const;

    // The row's code (the list's "code" field, when it has one), shown beside the name in the
    // drop-down list.
    static constexpr int CodeRole = Qt::UserRole + 1;

private:
    void reset();

    QPointer<RecordSet> m_list;
    QString m_keyField, m_listField;
    QList<QMetaObject::Connection> m_connections;
    mutable QHash<QString, int> m_rowOfKey;
    mutable bool m_indexed = false;
};

// The keys and the drop-down list of a look-up box: the code beside each name in the list, and
// typing finds an entry by the beginning of its name or of its code (keys typed in a burst make
// one search), in the closed box as in the open list. What the box stores and shows is not
// changed by it.
class LookupBoxKeys : public QObject {
public:
    LookupBoxKeys(QComboBox *box, LookupListModel *model);

    // The closed box too shows the chosen row's code beside its name, as its list does (where
    // the code tells apart what the name alone does not, as for spare parts). Only what is drawn
    // changes: the box's text stays the name.
    static void showCodeInBox(QComboBox *box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QComboBox *m_box;
    LookupListModel *m_model;
    QString m_search;
    QElapsedTimer m_typing;
};

// Drop-down list that shows a name from another record set and stores its key. The list
// follows the other record set's rows as it holds them.
class DBLookupComboBox : public QComboBox, public BoundField {
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget *parent = nullptr);
    DBLookupComboBox(RecordSet *set, const QString &field, RecordSet *list, const QString &keyField,
                     const QString &listField, QWidget *parent = nullptr);
    void setDataField(RecordSet *set, const QString &field);
    void setListSource(RecordSet *list, const QString &keyField, const QString &listField);
    LookupListModel *listModel() const { return m_model; }

    // Chooses the row showing `text`, as a user picking it from the list; false when absent.
    bool choose(const QString &text);

    QString entryText() const override { return currentIndex() < 0 ? QString() : currentText(); }
    QWidget *widget() override { return this; }

protected:
    void showValue() override;
    void applyReadOnly(bool readOnly) override;

private:
    void onActivated(int row);
    LookupListModel *m_model;
};

// A group of radio buttons storing one value (one letter) per item.
class DBRadioGroup : public QGroupBox, public BoundField {
    Q_OBJECT
public:
    explicit DBRadioGroup(QWidget *parent = nullptr);
    DBRadioGroup(RecordSet *set, const QString &field, const QStringList &items,
                 const QStringList &values = QStringList(), QWidget *parent = nullptr);
    void setDataField(RecordSet *set, const QString &field);
    // `values` stored for the items, in order; the items' texts themselves when empty.
    void setItems(const QStringList &items, const QStringList &values = QStringList());
    void setColumns(int columns);
    QRadioButton *button(int index) const;
    int count() const;

    QString entryText() const override;
    QWidget *widget() override { return this; }

protected:
    void showValue() override;
    void applyReadOnly(bool readOnly) override;

private:
    void layOut();
    QButtonGroup *m_group;
    QList<QRadioButton *> m_buttons;
    QStringList m_values;
    int m_columns = 1;
    bool m_readOnly = true;
};

// A check box storing one value when checked and another when not.
class DBCheckBox : public QCheckBox, public BoundField {
    Q_OBJECT
public:
    explicit DBCheckBox(QWidget *parent = nullptr);
    DBCheckBox(RecordSet *set, const QString &field, const QString &text, QWidget *parent = nullptr);
    void setDataField(RecordSet *set, const QString &field);
    void setValues(const QString &checked, const QString &unchecked);
    QString valueChecked() const { return m_checked; }
    QString valueUnchecked() const { return m_unchecked; }

    QString entryText() const override;
    QWidget *widget() override { return this; }

protected:
    void showValue() override;
    void applyReadOnly(bool readOnly) override;

private:
    QString m_checked = QStringLiteral("True");
    QString m_unchecked = QStringLiteral("False");
};

// The date picker (DatePicker) bound to a date field; a NULL date shows blank.
class DBDateEdit : public DatePicker, public BoundField {
    Q_OBJECT
public:
    explicit DBDateEdit(QWidget *parent = nullptr);
    DBDateEdit(RecordSet *set, const QString &field, QWidget *parent = nullptr);
    void setDataField(RecordSet *set, const QString &field);

    QString entryText() const override;
    QWidget *widget() override { return this; }

protected:
    void showValue() override;
    void applyReadOnly(bool readOnly) override;

private:
    void onDateChanged(const QDate &date);
};
