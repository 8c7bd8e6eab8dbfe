/*
 * Lets the user tick machines and functional parts, or spare parts, pick a label format and a
 * starting label, and print. printAssets() and printSpareParts() record the row to open on, then
 * run() reloads the candidates and shows the dialog or hands it to a runner. Rows carry an index
 * into m_candidates, so list and candidates must be refilled together. Ticks, format and first
 * free label meet in updateSummary(), which feeds the sheet map and enables printing. The dialog
 * is shared between calls, so the next free label of a sheet format carries over to the next
 * print.
 */
#include "labels/LabelDlg.h"

#include "labels/SheetMap.h"

#include "app/Messages.h"
#include "app/PrintSupport.h"
#include "app/SearchLine.h"
#include "app/WaitCursor.h"
#include "data/DataModule.h"
#include "data/RecordSet.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The QPointer turns null by itself when the dialog is destroyed with its parent window, and
// shared() then makes a new one. It is returned by reference so that setShared() can replace it.
QPointer<LabelDlg> &sharedDialog()
{
    static QPointer<LabelDlg> dialog;
    return dialog;
}

// Empty unless setRunner() has filled it; run() calls it in place of exec(), so the dialog can be
// driven without a modal loop.
LabelDlg::Runner &runner()
{
    static LabelDlg::Runner run;
    return run;
}

// Column 0 of a row holds, under this role, the row's index in m_candidates.
constexpr int CandidateRole = Qt::UserRole;

// Buttons in a QDialog are auto-default unless told otherwise, and Enter would press whichever has
// the focus; with this off, Enter stays with the one default button, PrintBtn.
QPushButton *button(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

LabelDlg::LabelDlg(QWidget *parent) : CmmsDialog(parent)
{
    setObjectName(QStringLiteral("LabelDlg"));
    setWindowTitle(QStringLiteral("Stampa etichette"));

    Heading = new QLabel(this);
    Heading->setObjectName(QStringLiteral("Heading"));
    QFont bold = Heading->font();
    bold.setBold(true);
    Heading->setFont(bold);

    Filter = new SearchLine(this);
    Filter->setObjectName(QStringLiteral("Filter"));
    Filter->setPlaceholderText(QStringLiteral("codice o nome"));
    Filter->setClearButtonEnabled(true);
    Filter->setAccessibleName(QStringLiteral("Cerca:"));

    List = new QTreeWidget(this);
    List->setObjectName(QStringLiteral("List"));
    List->setRootIsDecorated(false);
    List->setUniformRowHeights(true);
    List->setAlternatingRowColors(true);
    List->setAccessibleName(QStringLiteral("Etichette da stampare"));
    List->header()->setStretchLastSection(false);
    // Return and Enter in the list must reach eventFilter() first, or the dialog would take them
    // as a press of PrintBtn.
    List->installEventFilter(this);

    OnlyThis = button(QStringLiteral("Solo questa"), QStringLiteral("OnlyThis"), this);
    OnlyThis->setToolTip(QStringLiteral("Solo l'etichetta della riga selezionata"));
    WithParts = button(QStringLiteral("Con tutte le sue parti"), QStringLiteral("WithParts"), this);
    WithParts->setToolTip(QStringLiteral("La riga selezionata e tutte le parti che stanno sotto di essa"));
    OfType = button(QStringLiteral("Tutte della tipologia:"), QStringLiteral("OfType"), this);
    Types = new QComboBox(this);
    Types->setObjectName(QStringLiteral("Types"));
    Types->setAccessibleName(QStringLiteral("Tipologia"));
    Types->setMinimumContentsLength(18);
    All = button(QStringLiteral("Tutte"), QStringLiteral("All"), this);
    None = button(QStringLiteral("Nessuna"), QStringLiteral("None"), this);

    Format = new QComboBox(this);
    Format->setObjectName(QStringLiteral("Format"));
    // The id travels as item data, and format() finds the format again by it; the title is for
    // display.
    for (const LabelFormat &f : LabelFormat::all())
        Format->addItem(f.title, f.id);
    FirstFree = new QSpinBox(this);
    FirstFree->setObjectName(QStringLiteral("FirstFree"));
    FirstFree->setMinimum(1);
    Map = new SheetMap(this);
    Map->setObjectName(QStringLiteral("Map"));
    Summary = new QLabel(this);
    Summary->setObjectName(QStringLiteral("Summary"));
    Summary->setWordWrap(true);

    PrintBtn = button(QStringLiteral("Stampa…"), QStringLiteral("PrintBtn"), this);
    PrintBtn->setDefault(true);
    CloseBtn = button(QStringLiteral("Chiudi"), QStringLiteral("CloseBtn"), this);

    // ---- layout: the list and its buttons on the left, the paper on the right.
    auto *main = new QVBoxLayout(this);
    main->addWidget(Heading);
    auto *body = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    auto *find = new QHBoxLayout;
    auto *findLabel = new QLabel(QStringLiteral("Cerca:"), this);
    findLabel->setBuddy(Filter);
    find->addWidget(findLabel);
    find->addWidget(Filter, 1);
    left->addLayout(find);
    left->addWidget(List, 1);
    auto *ticks = new QHBoxLayout;
    ticks->addWidget(OnlyThis);
    ticks->addWidget(WithParts);
    ticks->addWidget(OfType);
    ticks->addWidget(Types);
    ticks->addStretch(1);
    ticks->addWidget(All);
    ticks->addWidget(None);
    left->addLayout(ticks);
    body->addLayout(left, 1);
    body->addSpacing(12);
    auto *paper = new QGridLayout;
    auto *formatLabel = new QLabel(QStringLiteral("Formato:"), this);
    formatLabel->setBuddy(Format);
    Format->setAccessibleName(formatLabel->text());
    auto *freeLabel = new QLabel(QStringLiteral("Prima etichetta libera:"), this);
    freeLabel->setBuddy(FirstFree);
    FirstFree->setAccessibleName(freeLabel->text());
    paper->addWidget(formatLabel, 0, 0);
    paper->addWidget(Format, 1, 0, 1, 2);
    paper->addWidget(freeLabel, 2, 0);
    paper->addWidget(FirstFree, 2, 1, Qt::AlignLeft);
    paper->addWidget(Map, 3, 0, 1, 2, Qt::AlignHCenter);
    paper->addWidget(Summary, 4, 0, 1, 2);
    paper->setRowStretch(5, 1);
    body->addLayout(paper);
    main->addLayout(body, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(PrintBtn);
    buttons->addWidget(CloseBtn);
    main->addLayout(buttons);

    setTabOrder(Filter, List);
    setTabOrder(List, OnlyThis);
    setTabOrder(OnlyThis, WithParts);
    setTabOrder(WithParts, OfType);
    setTabOrder(OfType, Types);
    setTabOrder(Types, All);
    setTabOrder(All, None);
    setTabOrder(None, Format);
    setTabOrder(Format, FirstFree);
    setTabOrder(FirstFree, PrintBtn);
    setTabOrder(PrintBtn, CloseBtn);

    connect(Filter, &SearchLine::paused, this, &LabelDlg::applyFilter);
    // Confirming the search applies it at once and moves to the list, where Return then ticks the
    // current row.
    connect(Filter, &SearchLine::confirmed, this, [this] {
        Filter->settle();
        applyFilter();
        List->setFocus();
    });
    connect(Filter, &SearchLine::dismissed, this, [this] {
        Filter->clear();
        applyFilter();
    });
    // While fill() or tick() is at work the signal is ignored: updateSummary() walks the whole
    // list, and running it for each changed row would make the cost grow with the square of the
    // rows.
    connect(List, &QTreeWidget::itemChanged, this, [this] {
        if (!m_filling)
            updateSummary();
    });
    connect(OnlyThis, &QPushButton::clicked, this, &LabelDlg::chooseCurrent);
    connect(WithParts, &QPushButton::clicked, this, &LabelDlg::chooseWithParts);
    connect(OfType, &QPushButton::clicked, this, &LabelDlg::chooseType);
    connect(All, &QPushButton::clicked, this, &LabelDlg::chooseAll);
    connect(None, &QPushButton::clicked, this, &LabelDlg::chooseNone);
    connect(Format, qOverload<int>(&QComboBox::currentIndexChanged), this, &LabelDlg::formatChanged);
    connect(FirstFree, qOverload<int>(&QSpinBox::valueChanged), this, &LabelDlg::updateSummary);
    // The map does not redraw itself from the click: the new value of FirstFree triggers
    // updateSummary(), which passes it back to the map.
    connect(Map, &SheetMap::clicked, this, [this](int label) { FirstFree->setValue(label); });
    connect(PrintBtn, &QPushButton::clicked, this, &LabelDlg::PrintBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Needs the widgets above to exist: it sets the range of FirstFree and the first summary, with
    // the list still empty.
    formatChanged();
    resize(1000, 600);
}

// Made on first use, as a child of the caller's top-level window; later callers get the same
// dialog whatever their own window, until that first window is destroyed.
LabelDlg *LabelDlg::shared(QWidget *from)
{
    if (!sharedDialog())
        sharedDialog() = new LabelDlg(from ? from->window() : nullptr);
    return sharedDialog();
}

QPushButton *LabelDlg::newButton(QWidget *parent)
{
    return button(QStringLiteral("Stampa etichette…"), QStringLiteral("LabelsBtn"), parent);
}

// Replaces the pointer and nothing more: the dialog held before is not deleted here.
void LabelDlg::setShared(LabelDlg *dialog)
{
    sharedDialog() = dialog;
}

void LabelDlg::setRunner(Runner run)
{
    runner() = std::move(run);
}

// The level goes with the key because machines and the three part levels have their keys in
// separate tables, where the same number can occur. With a null key the list opens with nothing
// ticked.
bool LabelDlg::printAssets(int level, const QVariant &key)
{
    m_kind = Assets;
    m_openLevel = level;
    m_openKey = key;
    return run();
}

bool LabelDlg::printSpareParts(const QVariant &partKey)
{
    m_kind = SpareParts;
    m_openLevel = 0;
    m_openKey = partKey;
    return run();
}

// Returns false when the candidates could not be loaded, without showing the dialog. Otherwise the
// answer is the runner's, or true when exec() ends by accept(), which PrintBtnClick() calls after
// a successful print.
bool LabelDlg::run()
{
    if (!prepareLong([this] { return prepare(); }))
        return false;
    if (runner())
        return runner()(*this);
    return exec() == QDialog::Accepted;
}

bool LabelDlg::prepare()
{
    const bool assets = m_kind == Assets;
    Heading->setText(assets ? QStringLiteral("Etichette di macchine e parti funzionali")
                            : QStringLiteral("Etichette delle parti di ricambio"));
    WithParts->setVisible(assets);
    OfType->setVisible(!assets);
    Types->setVisible(!assets);
    Filter->clear();
    // Emptied before loading, so that a database error leaves no candidates of the previous call;
    // fill() still runs afterwards and brings the list to the same empty state.
    m_candidates.clear();
    const bool ok = Messages::guard([this, assets] {
        Connection &connection = DataModule1->ZConnection();
        m_candidates = assets ? LabelCandidates::assets(connection) : LabelCandidates::spareParts(connection);
    }, this);
    fill();
    return ok;
}

// Rebuilds the rows from m_candidates in their order, ticks the one the dialog was opened for and
// makes it current. Earlier ticks are lost, since the rows are new.
void LabelDlg::fill()
{
    const bool assets = m_kind == Assets;
    m_filling = true;
    List->clear();
    List->setColumnCount(assets ? 2 : 3);
    List->setHeaderLabels(assets ? QStringList{QStringLiteral("Codice"), QStringLiteral("Nome")}
                                 : QStringList{QStringLiteral("Codice"), QStringLiteral("Nome"), QStringLiteral("Tipologia")});
    QTreeWidgetItem *open = nullptr;
    QList<QTreeWidgetItem *> items;
    items.reserve(m_candidates.size());
    // The map keeps one entry per type name, in name order, which becomes the order of the combo
    // box. Parts without a type add none.
    QMap<QString, QVariant> types;
    for (int i = 0; i < m_candidates.size(); ++i) {
        const LabelCandidate &c = m_candidates.at(i);
        auto *item = new QTreeWidgetItem;
        // A part stands indented under its machine, as deep as its level.
        item->setText(0, QString(c.level * 3, QLatin1Char(' ')) + c.item.code);
        item->setText(1, c.item.name);
        if (!assets) {
            item->setText(2, c.typeName);
            if (!c.typeKey.isNull())
                types.insert(c.typeName, c.typeKey);
        }
        item->setData(0, CandidateRole, i);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // The keys are compared as integers, whatever type the caller's variant holds. Null is
        // ruled out first, because toInt() would turn it into 0.
        const bool isOpen = !m_openKey.isNull() && c.level == m_openLevel && c.key().toInt() == m_openKey.toInt();
        item->setCheckState(0, isOpen ? Qt::Checked : Qt::Unchecked);
        if (isOpen)
            open = item;
        items << item;
    }
    List->addTopLevelItems(items);
    Types->clear();
    for (auto t = types.cbegin(); t != types.cend(); ++t)
        Types->addItem(t.key(), t.value());
    if (open) {
        // The combo box starts on the opened part's own type, so that OfType ticks its siblings
        // straight away.
        List->setCurrentItem(open);
        List->scrollToItem(open, QAbstractItemView::PositionAtCenter);
        if (!assets)
            Types->setCurrentIndex(Types->findData(candidateOf(open)->typeKey));
    } else if (!items.isEmpty()) {
        List->setCurrentItem(items.first());
    }
    // The names take the room the codes and the types leave.
    List->resizeColumnToContents(0);
    if (!assets)
        List->resizeColumnToContents(2);
    // Set here and not in the constructor, because section 1 exists only once setColumnCount() has
    // made it.
    List->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_filling = false;
    updateSummary();
}

// Shows the rows whose code or name contains the text, both sides folded alike. It only hides
// rows: their ticks stay, and chosen() still counts and prints them.
void LabelDlg::applyFilter()
{
    const QString text = RecordSet::foldedText(Filter->text().trimmed());
    for (int i = 0; i < List->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = List->topLevelItem(i);
        const LabelCandidate *c = candidateOf(item);
        const bool shown = text.isEmpty() || RecordSet::foldedText(c->item.code).contains(text)
            || RecordSet::foldedText(c->item.name).contains(text);
        item->setHidden(!shown);
    }
    // When the current row has been hidden, the first visible one takes its place. If nothing
    // matches, the current row stays hidden and currentItem() reports none.
    if (QTreeWidgetItem *current = List->currentItem(); current && current->isHidden()) {
        for (int i = 0; i < List->topLevelItemCount(); ++i)
            if (!List->topLevelItem(i)->isHidden()) {
                List->setCurrentItem(List->topLevelItem(i));
                break;
            }
    }
}

// The pointer leads into m_candidates and holds until prepare() fills it again. A null item, or an
// index outside the list, gives null.
const LabelCandidate *LabelDlg::candidateOf(QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    const int i = item->data(0, CandidateRole).toInt();
    return i >= 0 && i < m_candidates.size() ? &m_candidates.at(i) : nullptr;
}

// A row hidden by the filter does not count as current, so the buttons and the Return key cannot
// act on something the user does not see.
QTreeWidgetItem *LabelDlg::currentItem() const
{
    QTreeWidgetItem *item = List->currentItem();
    return item && !item->isHidden() ? item : nullptr;
}

// Sets every row to the answer of `which`, hidden rows included: a choice replaces the earlier
// ticks, it does not add to them. The summary is brought up to date once, at the end.
void LabelDlg::tick(const std::function<bool(const LabelCandidate &)> &which)
{
    m_filling = true;
    for (int i = 0; i < List->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = List->topLevelItem(i);
        item->setCheckState(0, which(*candidateOf(item)) ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
    updateSummary();
}

void LabelDlg::chooseCurrent()
{
    const LabelCandidate *current = candidateOf(currentItem());
    if (!current)
        return;
    // Compared by address, so exactly one row is ticked even if another carries the same code.
    tick([current](const LabelCandidate &c) { return &c == current; });
}

// Goes by keys through isWithin(). With a level 1 part of keys {5, 12} current, a level 2 part {5,
// 12, 40} is ticked because its keys[1] is 12 too; machine 5 is not, its level 0 being above the
// part's.
void LabelDlg::chooseWithParts()
{
    const LabelCandidate *current = candidateOf(currentItem());
    if (!current)
        return;
    const LabelCandidate top = *current;
    tick([&top](const LabelCandidate &c) { return c.isWithin(top); });
}

void LabelDlg::chooseType()
{
    if (Types->currentIndex() < 0)
        return;
    const int type = Types->currentData().toInt();
    // The null test keeps parts without a type out, as their key would read as 0.
    tick([type](const LabelCandidate &c) { return !c.typeKey.isNull() && c.typeKey.toInt() == type; });
}

void LabelDlg::chooseAll()
{
    tick([](const LabelCandidate &) { return true; });
}

void LabelDlg::chooseNone()
{
    tick([](const LabelCandidate &) { return false; });
}

// Changes the first row with exactly this code and leaves the other ticks alone; the summary
// follows through itemChanged. Returns false when no row carries the code.
bool LabelDlg::setChosen(const QString &code, bool chosen)
{
    for (int i = 0; i < List->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = List->topLevelItem(i);
        if (candidateOf(item)->item.code == code) {
            item->setCheckState(0, chosen ? Qt::Checked : Qt::Unchecked);
            return true;
        }
    }
    return false;
}

// In list order. The items come from the candidates and not from the row's text, which has the
// indentation in front of the code.
QList<LabelItem> LabelDlg::chosen() const
{
    QList<LabelItem> items;
    for (int i = 0; i < List->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = List->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            items << candidateOf(item)->item;
    }
    return items;
}

// Falls back to the first format when the combo box has no selection or its id is unknown, so
// callers need no check.
const LabelFormat &LabelDlg::format() const
{
    const LabelFormat *f = LabelFormat::byId(Format->currentData().toString());
    return f ? *f : LabelFormat::all().first();
}

// An unknown id clears the selection, and format() then answers with the first format.
void LabelDlg::setFormat(const QString &id)
{
    Format->setCurrentIndex(Format->findData(id));
}

void LabelDlg::formatChanged()
{
    const LabelFormat &f = format();
    // Changing the maximum may clamp the value and emit valueChanged; blocked, the two steps cause
    // no summary of a half-changed state, and updateSummary() runs once below.
    const QSignalBlocker block(FirstFree);
    // The maximum comes before the value: going from 8 labels a sheet to 24 with 15 remembered,
    // the old maximum would cut 15 down to 8. A format not yet printed on starts from 1.
    FirstFree->setMaximum(f.perPage());
    FirstFree->setValue(m_nextFree.value(f.id, 1));
    FirstFree->setEnabled(f.isSheet());
    updateSummary();
}

void LabelDlg::updateSummary()
{
    const LabelFormat &f = format();
    const int count = int(chosen().size());
    // FirstFree has no meaning for a format that is not a sheet, so 1 is used there whatever the
    // box shows.
    const int first = f.isSheet() ? FirstFree->value() : 1;
    Map->setSheet(f, first, count);
    PrintBtn->setEnabled(count > 0);
    if (count == 0) {
        Summary->setText(QStringLiteral("Nessuna etichetta scelta."));
        return;
    }
    const QString labels = count == 1 ? QStringLiteral("1 etichetta") : QStringLiteral("%1 etichette").arg(count);
    if (!f.isSheet()) {
        Summary->setText(labels + QStringLiteral(", una per pagina."));
        return;
    }
    const int sheets = f.pagesFor(count, first);
    QString text = labels + (sheets == 1 ? QStringLiteral(" su 1 foglio") : QStringLiteral(" su %1 fogli").arg(sheets));
    if (first > 1)
        text += QStringLiteral(", dalla %1ª etichetta del primo").arg(first);
    Summary->setText(text + QLatin1Char('.'));
}

// `shortened` holds indexes into `items`. At most five codes are listed and the rest are counted:
// with 8 shortened names, five codes and then "e altre 3".
QString LabelDlg::shortenedQuestion(const QList<LabelItem> &items, const QList<int> &shortened)
{
    QString text = shortened.size() == 1
        ? QStringLiteral("Il nome di 1 etichetta non entra per intero nel formato scelto e sarà stampato abbreviato (con \"…\"):")
        : QStringLiteral("Il nome di %1 etichette non entra per intero nel formato scelto e sarà stampato abbreviato "
                         "(con \"…\"):")
              .arg(shortened.size());
    constexpr int Listed = 5;
    for (int i = 0; i < shortened.size() && i < Listed; ++i)
        text += QStringLiteral("\n%1").arg(items.at(shortened.at(i)).code);
    if (shortened.size() > Listed)
        text += QStringLiteral("\ne altre %1.").arg(shortened.size() - Listed);
    return text + QStringLiteral("\n\nStampare lo stesso? (Un formato con etichette più grandi le stampa per intero.)");
}

// Returns true only after printing. With nothing ticked, a refused question or a failed print it
// returns false, the dialog stays open and the remembered position does not move.
bool LabelDlg::PrintBtnClick()
{
    const QList<LabelItem> items = chosen();
    if (items.isEmpty())
        return false;
    const LabelFormat f = format();
    QList<int> cut;
    {
        // The block ends the life of the wait cursor before the question below is put to the user.
        WaitCursor wait;
        cut = LabelPrinter::shortened(items, f, &PrintSupport::sharedPrinter());
    }
    if (!cut.isEmpty() && !Messages::confirm(shortenedQuestion(items, cut), this))
        return false;
    const int first = f.isSheet() ? FirstFree->value() : 1;
    if (!LabelPrinter::print(items, f, first, this))
        return false;
    // The next print goes on where this one ended, on the same sheet.
    if (f.isSheet())
        m_nextFree.insert(f.id, (first - 1 + int(items.size())) % f.perPage() + 1);
    // Loads the position just remembered into FirstFree, ready for the next opening. With 24
    // labels a sheet, 10 printed from label 20 give (19 + 10) % 24 + 1 = 6, on the second sheet;
    // 24 printed from label 1 give 1, a new sheet.
    formatChanged();
    accept();
    return true;
}

// Return and Enter toggle the current row's tick. They are consumed even when there is no visible
// current row, so that they do not reach the default button and start a print.
bool LabelDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == List && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (QTreeWidgetItem *item = currentItem())
                item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            return true;
        }
    }
    return CmmsDialog::eventFilter(watched, event);
}

void LabelDlg::hideEvent(QHideEvent *event)
{
    // A spontaneous hide comes from the window system, as when the window is minimised, and the
    // search must survive it; the filter is cleared when the program itself hides the dialog.
    if (!event->spontaneous())
        Filter->clear();
    CmmsDialog::hideEvent(event);
}
