#include "ReorderDlg.h"

#include "ReorderList.h"

#include "app/Messages.h"
#include "app/RecordGrid.h"
#include "data/DataModule.h"
#include "sheets/SheetPrinter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

ReorderDlg::ReorderDlg(QWidget *parent, TDataModule1 *dataModule)
    : CmmsDialog(parent), m_dm(dataModule ? dataModule : DataModule1),
      m_list(ReorderList::createRecordSet(m_dm->ZConnection(), this))
{
    setObjectName(QStringLiteral("ReorderDlg"));
    setWindowTitle(QStringLiteral("Ricambi da riordinare"));

    auto *heading = new QLabel(QStringLiteral("Ricambi con la giacenza al livello di riordino o sotto, per fornitore"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    Summary = new QLabel(this);
    Summary->setObjectName(QStringLiteral("Summary"));
    Summary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    Grid = new RecordGrid(m_list, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setAccessibleName(QStringLiteral("Ricambi da riordinare"));
    Grid->addColumn(QStringLiteral("SUPPLIER"), QStringLiteral("Fornitore"), 160);
    Grid->addColumn(QStringLiteral("code"), QStringLiteral("Codice"), 100);
    Grid->addColumn(QStringLiteral("name"), QStringLiteral("Nome"), 180);
    Grid->addColumn(QStringLiteral("SUPPLIER_CODE"), QStringLiteral("Codice presso fornitore"), 120);
    Grid->addColumn(QStringLiteral("quantity"), QStringLiteral("Giacenza"), 70);
    Grid->addColumn(QStringLiteral("reorder_point"), QStringLiteral("Livello di riordino"), 90);
    Grid->addColumn(QStringLiteral("min_reorder"), QStringLiteral("Lotto di riordino"), 90);
    Grid->addColumn(QStringLiteral("SUGGESTED"), QStringLiteral("Da ordinare"), 80);
    Grid->addColumn(QStringLiteral("LAST_PRICE"), QStringLiteral("Ultimo prezzo"), 90);
    Grid->addColumn(QStringLiteral("AMOUNT"), QStringLiteral("Importo"), 90);
    Grid->addColumn(QStringLiteral("OTHER_SUPPLIERS"), QStringLiteral("Altri fornitori"), 160);

    RefreshBtn = new QPushButton(QStringLiteral("Aggiorna"), this);
    RefreshBtn->setObjectName(QStringLiteral("RefreshBtn"));
    RefreshBtn->setShortcut(QKeySequence::Refresh);
    PrintBtn = new QPushButton(QStringLiteral("Stampa…"), this);
    PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
    PrintBtn->setShortcut(QKeySequence::Print);
    CloseBtn = new QPushButton(QStringLiteral("Chiudi"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    for (QPushButton *b : {RefreshBtn, PrintBtn})
        b->setAutoDefault(false);
    CloseBtn->setDefault(true);

    auto *main = new QVBoxLayout(this);
    main->addWidget(heading);
    main->addWidget(Grid, 1);
    main->addWidget(Summary);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(RefreshBtn);
    buttons->addWidget(PrintBtn);
    buttons->addStretch(1);
    buttons->addWidget(CloseBtn);
    main->addLayout(buttons);
    setTabOrder(Grid, RefreshBtn);
    setTabOrder(RefreshBtn, PrintBtn);
    setTabOrder(PrintBtn, CloseBtn);

    connect(RefreshBtn, &QPushButton::clicked, this, &ReorderDlg::RefreshBtnClick);
    connect(PrintBtn, &QPushButton::clicked, this, &ReorderDlg::PrintBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    resize(1300, 640);
}

bool ReorderDlg::prepare()
{
    RecordSet *list = m_list;
    const bool ok = Messages::guard([list] {
        list->close();
        list->open();
    }, this);
    showSummary();
    Grid->setFocus();
    return ok;
}

void ReorderDlg::RefreshBtnClick()
{
    RecordSet *list = m_list;
    Messages::guard([list] { list->isActive() ? list->refresh() : list->open(); }, this);
    showSummary();
}

void ReorderDlg::showSummary()
{
    if (!m_list->isActive() || m_list->isEmpty()) {
        Summary->setText(QStringLiteral("Nessuna parte di ricambio è al livello di riordino o sotto."));
        return;
    }
    QSet<QString> suppliers;
    double amount = 0;
    int unpriced = 0;
    const int supplier = m_list->fieldIndex(QStringLiteral("ID_SUP")),
              value = m_list->fieldIndex(QStringLiteral("AMOUNT"));
    for (int r = 0; r < m_list->recordCount(); ++r) {
        if (!m_list->value(r, supplier).isNull())
            suppliers.insert(m_list->value(r, supplier).toString());
        const QVariant v = m_list->value(r, value);
        if (v.isNull())
            ++unpriced;
        else
            amount += v.toDouble();
    }
    QString text = QStringLiteral("Ricambi da riordinare: %1 — fornitori: %2 — importo stimato: %3")
                       .arg(m_list->recordCount())
                       .arg(suppliers.size())
                       .arg(QLocale().toCurrencyString(amount));
    if (unpriced > 0)
        text += QStringLiteral(" (non compresi i ricambi senza prezzo: %1)").arg(unpriced);
    Summary->setText(text);
}

void ReorderDlg::PrintBtnClick()
{
    if (!m_list->isActive())
        return;
    SheetPrinter::print(ReorderList::sheet(*m_list, QDate::currentDate()), this);
}
