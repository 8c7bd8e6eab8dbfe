#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QToolButton;
class RecordSet;

// The navigator bar of a record set: First, Prior, Next, Last, Insert, Delete, Edit, Post,
// Cancel and Refresh.
//
// The buttons follow the record set's state: while browsing, moving by position, Insert, Delete
// and Edit (when there is a row) and Refresh; while inserting or editing only Post and Cancel.
//
// A press runs, in this order: for Post, the typed text of every bound field of the record set
// in the same window is written into the row (a bad value is refused with a warning and the
// focus on its field); the before-action handler, which may refuse silently by returning false;
// for Delete, the question "Delete record?"; then the action itself. A database error is shown
// with the database's text and leaves the record set as it was (a refused Post stays in Insert
// or Edit with the typed values). actionDone is emitted after an action that went through.
//
// Keyboard: the keys of desktop database tools press the buttons (Ins insert, F2 edit,
// Ctrl+Enter post, Esc cancel, Ctrl+Del delete after its question, Ctrl+Home / Ctrl+End first and
// last, Ctrl+Up / Ctrl+Down prior and next, F5 refresh) anywhere in the window. When a window has
// several navigators, the keys go to the one of the record set the focused widget shows (its
// grid, a bound field, the bar itself), else to the one whose record set is being edited, else to
// the only one shown. A key whose button is hidden or disabled does what it does without a
// navigator (Esc while browsing closes the dialog). The bar is one tab stop: Left and Right move
// between its buttons, Space or Return presses the one with the focus; in the window's Tab order
// the bar stands right after the grid of its record set. A mouse click does not take the focus
// away from the field being typed.
class Navigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    Q_ENUM(Button)
    using Buttons = QList<Button>;
    using BeforeAction = std::function<bool(Button)>;

    explicit Navigator(QWidget *parent = nullptr);
    explicit Navigator(RecordSet *set, QWidget *parent = nullptr);

    void setRecordSet(RecordSet *set);
    RecordSet *recordSet() const { return m_set; }

    void setVisibleButtons(const Buttons &buttons);
    Buttons visibleButtons() const;
    static Buttons allButtons();
    // Insert, Delete, Edit, Post, Cancel and Refresh.
    static Buttons editButtons();

    // Runs before every action; false refuses the action without any further message.
    void setBeforeAction(BeforeAction handler) { m_beforeAction = std::move(handler); }
    void setConfirmDelete(bool confirm) { m_confirmDelete = confirm; }
    bool confirmDelete() const { return m_confirmDelete; }

    QToolButton *button(Button button) const { return m_buttons[button]; }
    // The bar's one Tab stop (the button that Tab reaches); nullptr while no button can be pressed.
    QToolButton *tabStop() const { return m_tabStop >= 0 ? m_buttons[m_tabStop] : nullptr; }
    // Presses a button as the user does: nothing happens when it is disabled. True when the
    // action went through.
    bool click(Button button);

    static QString hint(Button button);
    // The Italian name of a button for screen readers ("Inserisci", "Conferma", ...).
    static QString accessibleNameOf(Button button);
    // The keys of a button as shown in its tooltip ("Ins", "Ctrl+Invio"); empty when none.
    static QString keyText(Button button);
    // The button a key presses, or -1 when the key is not one of the navigator's.
    static int buttonForKey(int key, Qt::KeyboardModifiers modifiers);
    // The navigator of `window` that takes the keys while `focus` has the focus (see above);
    // nullptr when none does.
    static Navigator *forKeys(QWidget *window, QWidget *focus);

    // Puts the bar in the window's Tab order right after the grid of its record set (done by
    // itself whenever the bar is shown).
    void placeInTabOrder();

signals:
    void actionDone(Navigator::Button button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateButtons();
    void perform(Button button);
    bool usable(int button) const;
    void moveFocus(int step);

    QPointer<RecordSet> m_set;
    QList<QMetaObject::Connection> m_connections;
    QToolButton *m_buttons[10];
    BeforeAction m_beforeAction;
    bool m_confirmDelete = true;
    bool m_busy = false;
    int m_tabStop = -1;   // the one button that Tab reaches
};
