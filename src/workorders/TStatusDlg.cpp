/*
 * Lists the machines of ZQueryMMM and opens two other dialogs from the list. The constructor
 * builds the widgets and binds the grid, the navigator and the colour hook to that one record set;
 * prepare() reads it again, so all three follow the fresh rows. A double click and Return both end
 * in DBGrid1DblClick(), which passes on the current machine's code. Until the setters have handed
 * over the other dialogs, these actions do nothing.
 */
#include "TStatusDlg.h"

#include "TWOSTATUSDlg.h"

#include "app/Messages.h"
#include "app/Navigator.h"
#include "app/RecordGrid.h"
#include "data/DataModule.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TStatusDlg::TStatusDlg(QWidget *parent) : CmmsDialog(parent)
{
    setObjectName(QStringLiteral("StatusDlg"));
    setWindowTitle(QStringLiteral("Stato Macchine e Guasti"));
    RecordSet *machines = DataModule1->ZQueryMMM;

    Heading = new QLabel(QStringLiteral("Stato Macchine e Guasti"), this);
    Heading->setObjectName(QStringLiteral("Heading"));
    QFont big = Heading->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.8);
    Heading->setFont(big);

    BitBtn1 = new QPushButton(QStringLiteral("&Andamento Guasti"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &TStatusDlg::BitBtn1Click);

    DBGrid1 = new RecordGrid(machines, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->addHiddenColumn(QStringLiteral("code"), QStringLiteral("code"));
    DBGrid1->addColumn(QStringLiteral("name"), QStringLiteral("Nome Macchina"), 300);
    DBGrid1->addColumn(QStringLiteral("status"), QStringLiteral("Stato"), 150);
    DBGrid1->addColumn(QStringLiteral("wonum"), QStringLiteral("Guasti"), 70);
    DBGrid1->addColumn(QStringLiteral("crit"), QStringLiteral("Criticità"), 80);
    DBGrid1->setAccessibleName(QStringLiteral("Macchine"));
    // DBGrid1DrawColumnCell: every cell of a line in the colour of the machine's state.
    const int statusField = machines->fieldIndex(QStringLiteral("status"));
    // The field's index is looked up once and captured, so painting a cell needs no search by
    // name. The hook ignores the column it is given, which is what colours a whole line alike.
    DBGrid1->setForegroundHook([machines, statusField](int row, const QString &) {
        return statusColour(machines->value(row, statusField).toString());
    });
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { DBGrid1DblClick(); });
    DBGrid1->installEventFilter(this);

    DBNavigator1 = new Navigator(machines, this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setVisibleButtons(
        {Navigator::First, Navigator::Prior, Navigator::Next, Navigator::Last, Navigator::Refresh});

    auto *main = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(Heading, 1);
    top->addWidget(BitBtn1);
    main->addLayout(top);
    main->addWidget(DBGrid1, 1);
    main->addWidget(DBNavigator1, 0, Qt::AlignLeft);

    setTabOrder(DBGrid1, DBNavigator1);
    setTabOrder(DBNavigator1, BitBtn1);
    resize(720, 520);
}

// A state other than the two tested, an empty one included, is drawn black.
QColor TStatusDlg::statusColour(const QString &status)
{
    if (status == QLatin1String("NON FUNZIONANTE"))
        return QColor(Qt::red);
    if (status == QLatin1String("PARZIALMENTE"))
        return QColor(0x80, 0, 0);   // maroon
    return QColor(Qt::black);
}

bool TStatusDlg::prepare()
{
    return Messages::guard(
        [this] {
            RecordSet *machines = DataModule1->ZQueryMMM;
            machines->close();
            machines->open();
            DBGrid1->setFocus();
            if (!m_heightFitted) {
                // The first opening: as tall as the machines need (no blank area under the
                // last one), within a laptop's screen.
                m_heightFitted = true;
                const int rows = qMax(machines->recordCount(), 5);
                const int grid = rows * DBGrid1->verticalHeader()->defaultSectionSize()
                    + DBGrid1->horizontalHeader()->sizeHint().height() + 2 * DBGrid1->frameWidth() + 4;
                // What the dialog needs besides the grid; adding the wanted grid height gives the
                // window's height.
                const int rest = sizeHint().height() - DBGrid1->sizeHint().height();
                resize(width(), qMin(laptopArea().height(), rest + grid));
            }
        },
        this);
}

void TStatusDlg::DBGrid1DblClick()
{
    RecordSet *machines = DataModule1->ZQueryMMM;
    // m_details is a QPointer, so it is null before the hand-over and again once that dialog is
    // destroyed.
    if (!m_details || !machines->isActive() || machines->isEmpty())
        return;
    m_details->Execute(machines->asString(QStringLiteral("code")));
}

void TStatusDlg::BitBtn1Click()
{
    if (m_trend)
        m_trend->Execute();
}

bool TStatusDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Return on a machine opens its details, as a double click does.
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            DBGrid1DblClick();
            // The key ends here, so neither the grid nor a default button of the dialog acts on it
            // as well.
            return true;
        }
    }
    return CmmsDialog::eventFilter(watched, event);
}
