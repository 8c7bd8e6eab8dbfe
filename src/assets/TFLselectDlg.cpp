/*
 * Lets the user choose one row out of four linked lists and passes its full code to the installed
 * handler. A double click and the Enter key both end in pick, which calls the handler and then
 * accepts the dialog. eventFilter also remembers which grid last had the focus, and the label
 * button uses that level. A search moves the lists and then puts the focus in the grid of the
 * match, so it updates the same memory. The lists are active from prepare until the program hides
 * the window.
 */
#include "TFLselectDlg.h"

#include <QKeyEvent>

#include "AssetLists.h"
#include "AssetSearch.h"

#include "app/SearchLine.h"
#include <QListWidget>

#include "app/Messages.h"
#include "app/RecordGrid.h"
#include "data/DataModule.h"
#include "labels/LabelDlg.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFLselectDlg::TFLselectDlg(QWidget *parent) : CmmsDialog(parent)
{
    setObjectName(QStringLiteral("FLselectDlg"));
    setWindowTitle(QStringLiteral("Selezione della macchina o sua parte funzionale guastata"));

    TDataModule1 *dm = DataModule1;
    m_lists = new AssetLists(dm->ZQueryM, dm->ZQueryLV1, dm->ZQueryLV2, dm->ZQueryLV3, this);
    m_lists->setObjectName(QStringLiteral("DSLinks"));
    m_lists->setMessageParent(this);

    Heading = new QLabel(QStringLiteral("SCELTA DELLA MACCHINA O PARTE FUNZIONALE GUASTATA"), this);
    Heading->setObjectName(QStringLiteral("Heading"));
    QFont big = Heading->font();
    big.setBold(true);
    // The heading is sized relative to the font in use: a 10 point default becomes 16 points.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    Heading->setFont(big);
    Hint = new QLabel(QStringLiteral("Per selezionare clicca 2 volte sulla corrispondente cella"), this);
    Hint->setObjectName(QStringLiteral("Hint"));
    QFont italic = Hint->font();
    italic.setItalic(true);
    Hint->setFont(italic);

    const QString headings[4] = {QStringLiteral("Macchine"), QStringLiteral("Primo livello di  scomposizione"),
                                 QStringLiteral("Secondo livello di  scomposizione"),
                                 QStringLiteral("Terzo livello di  scomposizione")};
    auto *main = new QVBoxLayout(this);
    main->addWidget(Heading);
    main->addWidget(Hint);
    main->addSpacing(8);
    Search = new AssetSearch(m_lists, this);
    main->addWidget(Search);
    auto *row = new QHBoxLayout;
    for (int level = 0; level < 4; ++level) {
        auto *grid = new RecordGrid(m_lists->list(level), this);
        grid->setObjectName(QStringLiteral("DBGrid%1").arg(level + 1));
        // Parts keep their full code in a column of its own, present in the grid but not shown.
        // Machines are skipped because their plain code already is the full one.
        if (level > 0)
            grid->addHiddenColumn(QStringLiteral("code_prefix"), QStringLiteral("code_prefix"));
        grid->addColumn(QStringLiteral("code"), QStringLiteral("code"), 76);
        grid->addColumn(QStringLiteral("name"), QStringLiteral("name"), 150);
        grid->setMinimumWidth(200);
        connect(grid, &QAbstractItemView::doubleClicked, this, [this, level] { pick(level); });
        grid->installEventFilter(this);
        m_grids[level] = grid;

        auto *column = new QVBoxLayout;
        auto *heading = new QLabel(headings[level], this);
        heading->setObjectName(QStringLiteral("Label%1").arg(level + 1));
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        column->addWidget(heading);
        column->addWidget(grid, 1);
        row->addLayout(column, 1);
    }
    main->addLayout(row, 1);
    LabelsBtn = LabelDlg::newButton(this);
    connect(LabelsBtn, &QPushButton::clicked, this, &TFLselectDlg::LabelsBtnClick);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(LabelsBtn);
    buttons->addStretch(1);
    main->addLayout(buttons);
    DBGrid1 = m_grids[0];
    DBGrid2 = m_grids[1];
    DBGrid3 = m_grids[2];
    DBGrid4 = m_grids[3];
    connect(Search, &AssetSearch::aboutToOpen, this, [this] {
        for (RecordGrid *grid : m_grids)
            grid->clearFind();
    });
    connect(Search, &AssetSearch::opened, this, [this](int level) { m_grids[level]->setFocus(); });
    setTabOrder(Search->line(), Search->matches());
    setTabOrder(Search->matches(), DBGrid1);
    setTabOrder(DBGrid1, DBGrid2);
    setTabOrder(DBGrid2, DBGrid3);
    setTabOrder(DBGrid3, DBGrid4);
    setTabOrder(DBGrid4, LabelsBtn);
    resize(1300, 520);
}

// The lists are switched on before they are reopened, and a failed reopening is reported as false.
bool TFLselectDlg::prepare()
{
    m_lists->setActive(true);
    return Messages::guard([this] { m_lists->reopen(); }, this);
}

void TFLselectDlg::hideEvent(QHideEvent *event)
{
    // A window that is merely minimised keeps its rows, its search and the level last used. When
    // the program hides it, m_lastLevel returns to 0, so labels asked for at the next opening
    // start from the machines.
    if (!event->spontaneous()) {
        m_lists->setActive(false);
        Search->reset();
        m_lastLevel = 0;
    }
    CmmsDialog::hideEvent(event);
}

// The handler runs before accept, because accept hides the window and hideEvent then switches the
// lists off.
void TFLselectDlg::pick(int level)
{
    const QString code = m_lists->currentFullCode(level);
    if (code.isNull())
        return;   // an empty list: nothing to hand back
    if (m_handler)
        m_handler(code);
    accept();
}

void TFLselectDlg::LabelsBtnClick()
{
    // The remembered level is used because clicking the button may already have taken the focus
    // away from the grid.
    RecordSet *set = m_lists->list(m_lastLevel);
    const bool hasRow = set && set->isActive() && set->currentRow() >= 0;
    LabelDlg::shared(this)->printAssets(m_lastLevel, hasRow ? set->value(AssetLists::keyColumn(m_lastLevel)) : QVariant());
    LabelsBtn->setFocus();
}

bool TFLselectDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        for (int level = 0; level < 4; ++level)
            if (watched == m_grids[level])
                m_lastLevel = level;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the keypad carries KeypadModifier, which is masked out so that both keys count.
        // Combinations such as Ctrl+Enter are left to the base class.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            for (int level = 0; level < 4; ++level) {
                if (watched == m_grids[level]) {
                    pick(level);
                    // The key is consumed even when pick found an empty list, so that it does not
                    // travel on to the grid or the dialog.
                    return true;
                }
            }
        }
    }
    return CmmsDialog::eventFilter(watched, event);
}
