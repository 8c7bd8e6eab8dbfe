#pragma once

#include "labels/LabelCandidates.h"
#include "labels/LabelFormat.h"

#include "app/CmmsDialog.h"

#include <QHash>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class SearchLine;
class SheetMap;

// "Stampa etichette": labels for machines and functional parts (opened from "Macchine" and the
// failed-part selector) or for spare parts (from the catalogue). The window lists every one of
// them with a box to tick; it opens with the one the user stood on ticked, and its buttons tick
// that one alone, that one with all its parts, all the parts of a type, all or none. The labels
// go on the chosen paper from its first free label ("Prima etichetta libera:"; the picture of the
// sheet shows the labels already used), through the print dialog. After a print the next free
// label of the sheet is remembered, so the rest of a sheet is used up by the next print.
class LabelDlg : public CmmsDialog {
    Q_OBJECT
public:
    enum Kind { Assets, SpareParts };

    explicit LabelDlg(QWidget *parent = nullptr);

    // The window registered at start-up; a window shown without the whole program (a test of
    // one area) makes its own on first use.
    static LabelDlg *shared(QWidget *from);
    static void setShared(LabelDlg *dialog);
    // The "Stampa etichette…" button of the windows that open this one.
    static QPushButton *newButton(QWidget *parent);

    // Opens the window on the machines and parts with one ticked (its level, 0 for a machine,
    // and its key; none when the key is null), or on the spare parts with one ticked. True when
    // labels were printed.
    bool printAssets(int level, const QVariant &key);
    bool printSpareParts(const QVariant &partKey);

    // How the window is run once prepared: exec() by default; tests fill it and press its
    // buttons without a modal loop.
    using Runner = std::function<bool(LabelDlg &)>;
    static void setRunner(Runner runner);

    bool prepare() override;
    bool commitsAfterwards() const override { return false; }

    Kind kind() const { return m_kind; }
    const QList<LabelCandidate> &candidates() const { return m_candidates; }
    // The labels ticked, in the list's order.
    QList<LabelItem> chosen() const;
    const LabelFormat &format() const;
    void setFormat(const QString &id);

    // The buttons that tick: the current row alone, it with its parts, the parts of the type
    // chosen beside, all, none.
    void chooseCurrent();
    void chooseWithParts();
    void chooseType();
    void chooseAll();
    void chooseNone();
    // Ticks or unticks the row of a full code (tests, and a user's click).
    bool setChosen(const QString &code, bool chosen);

    // "Stampa…": the labels ticked, after a word about names that do not fit whole; the window
    // closes when they are printed.
    bool PrintBtnClick();

    QLabel *Heading;
    SearchLine *Filter;         // "Cerca:"
    QTreeWidget *List;
    QPushButton *OnlyThis;      // "Solo questa"
    QPushButton *WithParts;     // "Con tutte le sue parti" (machines and parts)
    QPushButton *OfType;        // "Tutte della tipologia:" (spare parts)
    QComboBox *Types;
    QPushButton *All;           // "Tutte"
    QPushButton *None;          // "Nessuna"
    QComboBox *Format;          // "Formato:"
    QSpinBox *FirstFree;        // "Prima etichetta libera:"
    SheetMap *Map;
    QLabel *Summary;
    QPushButton *PrintBtn;      // "Stampa…"
    QPushButton *CloseBtn;      // "Chiudi"

    static QString shortenedQuestion(const QList<LabelItem> &items, const QList<int> &shortened);

protected:
    void hideEvent(QHideEvent *event) override;
    // Invio in the list ticks or unticks its row, as Space does; it never prints.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool run();
    void fill();
    void applyFilter();
    void tick(const std::function<bool(const LabelCandidate &)> &which);
    void updateSummary();
    void formatChanged();
    QTreeWidgetItem *currentItem() const;
    const LabelCandidate *candidateOf(QTreeWidgetItem *item) const;

    Kind m_kind = Assets;
    int m_openLevel = 0;
    QVariant m_openKey;
    QList<LabelCandidate> m_candidates;
    QHash<QString, int> m_nextFree;   // by format: the first free label after the last print
    bool m_filling = false;
};
