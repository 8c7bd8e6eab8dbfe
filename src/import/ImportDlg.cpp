/*
 * Turns a chosen CSV file into a preview and, once confirmed, into rows of the plant. A change of
 * file, kind, receipt day or operator leads to analyse(), which builds m_plan from m_file and the
 * current options and hands it to showPlan() for the two row lists, the info line and the import
 * button. m_plan is thus both what the user sees and what ImportBtnClick() writes. prepare() loads
 * the operators and the plant list, which the constructor leaves unread. After an import the lists
 * are read again and the same file is analysed against the new data.
 */
#include "ImportDlg.h"

#include "PlantLists.h"

#include "app/BoundFields.h"
#include "app/DatePicker.h"
#include "app/Messages.h"
#include "app/RecordGrid.h"
#include "data/DataModule.h"
#include "data/Clock.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractTableModel>
#include <QPushButton>
#include <QTabWidget>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

// The rows of a plan as a list: made as they are shown, never held as widgets or items.
class PlanRowsModel : public QAbstractTableModel {
public:
    PlanRowsModel(const QString &third, QObject *parent) : QAbstractTableModel(parent), m_third(third) {}

    // Replaces the whole list at once. The rows change between the begin and end calls, so an
    // attached view drops its old indexes and asks for the new row count afterwards.
    void setRows(const PlantImport::Rows &rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    // The list is flat: a valid parent is a row, and rows have no children.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows.size(); }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // A row beyond the list gives an empty value instead of reading past the end of m_rows.
        if (!index.isValid() || index.row() >= m_rows.size())
            return QVariant();
        if (role == Qt::TextAlignmentRole && index.column() == 0)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        // The tooltip gives the same text as the cell, so a note cut off by the column width can
        // still be read whole. The line number in column 0 has no tooltip.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return QVariant();
        const PlantImport::Row row = m_rows.at(index.row());
        switch (index.column()) {
        case 0: return role == Qt::DisplayRole ? QVariant(QString::number(row.line)) : QVariant();
        case 1: return row.item;
        default: return row.note;
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Row headers and other roles keep Qt's defaults; the three titles apply to the horizontal
        // header alone.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        const QString titles[] = {QStringLiteral("Riga"), QStringLiteral("Dato"), m_third};
        return section >= 0 && section < 3 ? QVariant(titles[section]) : QVariant();
    }

private:
    // Title of the last column, the one thing that differs between the accepted and the refused
    // list.
    QString m_third;
    PlantImport::Rows m_rows;
};


namespace {

// Holds the replacement for the file dialog, shared by all windows of this class. The static
// inside the function is created on first use, so it does not depend on the initialisation order
// of other globals. While it is empty, BrowseBtnClick() opens the Qt dialog.
std::function<QString(QWidget *)> &openFileChooser()
{
    static std::function<QString(QWidget *)> chooser;
    return chooser;
}

QTableView *newRowTable(PlanRowsModel *model, QWidget *parent)
{
    auto *table = new QTableView(parent);
    table->setModel(model);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    // Without wrapping, long notes stay on one line and are cut at the edge; the model's tooltip
    // shows them in full.
    table->setWordWrap(false);
    return table;
}

void fitColumns(QTableView *table)
{
    // Measured on the rows shown first: a list of half a million rows is not read whole for it.
    table->resizeColumnToContents(0);
    table->resizeColumnToContents(1);
    // The item column gets its measured width plus 12 pixels, held between 220 and 420: 100 gives
    // 220, 300 gives 312 and 500 gives 420. The upper limit leaves room for the last column, which
    // stretches over the rest.
    table->setColumnWidth(1, std::max(220, std::min(420, table->columnWidth(1) + 12)));
}

// "1 riga accettata", "2 righe accettate".
QString rowsText(qsizetype n, const char *one, const char *many)
{
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : many);
}

} // namespace

void ImportDlg::setOpenFileChooser(std::function<QString(QWidget *)> chooser)
{
    openFileChooser() = std::move(chooser);
}

// Without a data module of its own the window uses the global DataModule1. The widgets are built
// first, the signals connected next, and kindChanged() runs last, because it reaches almost all of
// them through analyse() and showPlan().
ImportDlg::ImportDlg(QWidget *parent, TDataModule1 *dataModule)
    : CmmsDialog(parent), m_dm(dataModule ? dataModule : DataModule1), m_operators(new LookupListModel(this)),
      m_addedRows(new PlanRowsModel(QStringLiteral("Che cosa si aggiunge"), this)),
      m_refusedRows(new PlanRowsModel(QStringLiteral("Motivo"), this))
{
    setObjectName(QStringLiteral("ImportDlg"));
    setWindowTitle(QStringLiteral("Importa dati"));

    KindBox = new QComboBox(this);
    KindBox->setObjectName(QStringLiteral("KindBox"));
    // The kind is stored as item data, and kind() and setKind() work through that value, so the
    // order and wording of the entries can change without touching them.
    for (const ImportFormat::KindDef &k : ImportFormat::kinds())
        KindBox->addItem(k.name, int(k.kind));
    FileEdit = new QLineEdit(this);
    FileEdit->setObjectName(QStringLiteral("FileEdit"));
    // The path enters through setFile() or forgetFile(), so the text shown always belongs to the
    // file last tried.
    FileEdit->setReadOnly(true);
    FileEdit->setPlaceholderText(QStringLiteral("Scegliere un file CSV con la riga dei nomi delle colonne"));
    BrowseBtn = new QPushButton(QStringLiteral("Sfoglia…"), this);
    BrowseBtn->setObjectName(QStringLiteral("BrowseBtn"));
    // Push buttons in a QDialog are auto-default and could be pressed by Enter. All three buttons
    // here turn that off, so Enter in another field does not open the file dialog or start an
    // import.
    BrowseBtn->setAutoDefault(false);

    ReceiptBox = new QWidget(this);
    ReceiptDate = newDatePicker(ReceiptBox, Clock::now());
    ReceiptDate->setObjectName(QStringLiteral("ReceiptDate"));
    ReceiptOperator = new QComboBox(ReceiptBox);
    ReceiptOperator->setObjectName(QStringLiteral("ReceiptOperator"));
    ReceiptOperator->setModel(m_operators);
    new LookupBoxKeys(ReceiptOperator, m_operators);   // the code beside the name, found by typing
    ReceiptOperator->setMinimumContentsLength(24);
    m_operators->setSource(m_dm->ZQuery_OPERATOR, QStringLiteral("ID_OP"), QStringLiteral("fullname"));
    {
        auto *row = new QHBoxLayout(ReceiptBox);
        row->setContentsMargins(0, 0, 0, 0);
        auto *dayLabel = new QLabel(QStringLiteral("Carico iniziale delle giacenze: del"), ReceiptBox);
        dayLabel->setBuddy(ReceiptDate);
        auto *opLabel = new QLabel(QStringLiteral("registrato da"), ReceiptBox);
        opLabel->setBuddy(ReceiptOperator);
        ReceiptDate->setAccessibleName(QStringLiteral("Data del carico iniziale"));
        ReceiptOperator->setAccessibleName(QStringLiteral("Operatore del carico iniziale"));
        row->addWidget(dayLabel);
        row->addWidget(ReceiptDate);
        row->addWidget(opLabel);
        row->addWidget(ReceiptOperator);
        row->addStretch(1);
    }

    FileInfo = new QLabel(this);
    FileInfo->setObjectName(QStringLiteral("FileInfo"));
    FileInfo->setWordWrap(true);
    // File names and column names from the file appear here, so text that looks like markup must
    // be shown as it is written.
    FileInfo->setTextFormat(Qt::PlainText);

    Tabs = new QTabWidget(this);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    AddedTable = newRowTable(m_addedRows, this);
    AddedTable->setObjectName(QStringLiteral("AddedTable"));
    RefusedTable = newRowTable(m_refusedRows, this);
    RefusedTable->setObjectName(QStringLiteral("RefusedTable"));
    auto *plantPage = new QWidget(this);
    PlantGrid = new RecordGrid(plantPage);
    PlantGrid->setObjectName(QStringLiteral("PlantGrid"));
    PlantGrid->setAccessibleName(QStringLiteral("Dati presenti"));
    {
        auto *layout = new QVBoxLayout(plantPage);
        auto *hint = new QLabel(QStringLiteral("I dati già presenti, con le colonne che l'importazione legge: \"Esporta CSV…\" "
                                               "nel menu dell'elenco (tasto destro) dà un file da importare in un altro "
                                               "impianto o, se l'elenco è vuoto, il modello da compilare."),
                                plantPage);
        hint->setWordWrap(true);
        QFont italic = hint->font();
        italic.setItalic(true);
        hint->setFont(italic);
        layout->addWidget(hint);
        layout->addWidget(PlantGrid, 1);
    }
    // The first two titles stay empty until showPlan() fills in their counts. It addresses these
    // tabs as 0 and 1, so a tab inserted before them means changing the numbers there as well.
    Tabs->addTab(AddedTable, QString());
    Tabs->addTab(RefusedTable, QString());
    Tabs->addTab(plantPage, QStringLiteral("Dati presenti"));

    ImportBtn = new QPushButton(QStringLiteral("Importa"), this);
    ImportBtn->setObjectName(QStringLiteral("ImportBtn"));
    ImportBtn->setAutoDefault(false);
    CloseBtn = new QPushButton(QStringLiteral("Chiudi"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setAutoDefault(false);

    auto *form = new QGridLayout;
    auto *kindLabel = new QLabel(QStringLiteral("Dati da importare:"), this);
    kindLabel->setBuddy(KindBox);
    auto *fileLabel = new QLabel(QStringLiteral("File:"), this);
    fileLabel->setBuddy(FileEdit);
    KindBox->setAccessibleName(kindLabel->text());
    FileEdit->setAccessibleName(fileLabel->text());
    form->addWidget(kindLabel, 0, 0, Qt::AlignRight);
    form->addWidget(KindBox, 0, 1, Qt::AlignLeft);
    form->addWidget(fileLabel, 1, 0, Qt::AlignRight);
    form->addWidget(FileEdit, 1, 1);
    form->addWidget(BrowseBtn, 1, 2);
    form->addWidget(ReceiptBox, 2, 1, 1, 2);
    form->setColumnStretch(1, 1);

    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addWidget(FileInfo);
    main->addWidget(Tabs, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ImportBtn);
    buttons->addWidget(CloseBtn);
    main->addLayout(buttons);
    // Each call places its second widget right after its first, so the chain must be written from
    // start to end.
    setTabOrder(KindBox, BrowseBtn);
    setTabOrder(BrowseBtn, ReceiptDate);
    setTabOrder(ReceiptDate, ReceiptOperator);
    setTabOrder(ReceiptOperator, Tabs);
    setTabOrder(Tabs, AddedTable);
    setTabOrder(AddedTable, RefusedTable);
    setTabOrder(RefusedTable, PlantGrid);
    setTabOrder(PlantGrid, ImportBtn);
    setTabOrder(ImportBtn, CloseBtn);

    connect(KindBox, &QComboBox::currentIndexChanged, this, [this] { kindChanged(); });
    connect(BrowseBtn, &QPushButton::clicked, this, &ImportDlg::BrowseBtnClick);
    connect(ImportBtn, &QPushButton::clicked, this, &ImportDlg::ImportBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ReceiptDate, &DatePicker::dateChanged, this, [this] {
        // A day set by prepare() also arrives here, but with m_showingDay on, and so does not
        // count as the user's choice. Once the user has picked a day, the flag stays set.
        m_receiptDayChosen = m_receiptDayChosen || !m_showingDay;
        analyse();
    });
    connect(ReceiptOperator, &QComboBox::currentIndexChanged, this, [this] { analyse(); });

    // Filling KindBox selected its first entry before the signal was connected, so the first kind
    // is set up by hand. The window is not yet visible, and the plant list therefore stays unread
    // until prepare().
    kindChanged();
    resize(980, 640);
}

// The result reports the reading of the operators alone; a failure in the plant list or the
// analysis does not change it.
bool ImportDlg::prepare()
{
    RecordSet *operators = m_dm->ZQuery_OPERATOR;
    const bool ok = Messages::guard([operators] {
        operators->close();
        operators->open();
    }, this);
    // Selects the first operator when none is selected, so that the opening receipts have one.
    if (ReceiptOperator->currentIndex() < 0 && ReceiptOperator->count() > 0)
        ReceiptOperator->setCurrentIndex(0);
    // The opening receipts are dated today, the day the window opens (not the day the program
    // started), unless the user picked another day in this run.
    if (!m_receiptDayChosen) {
        // Marks the change as the window's own while setDate() emits its signal; without it, today
        // would be taken as the user's choice and kept on later openings.
        m_showingDay = true;
        ReceiptDate->setDate(Clock::today());
        m_showingDay = false;
    }
    readPlantList();
    // Needed even though the changes above may already have analysed: a day and operator that stay
    // the same emit no signal.
    analyse();
    return ok;
}

void ImportDlg::readOperators()
{
    // Operators imported in this window are at once there to choose for the opening receipts,
    // as in a window opened afresh.
    const QVariant chosen = m_operators->keyAt(ReceiptOperator->currentIndex());
    RecordSet *operators = m_dm->ZQuery_OPERATOR;
    // Reloading the list moves the selection about, and each move would run an analysis. The
    // signals stay blocked to the end of the method, so the caller must run analyse() itself, as
    // ImportBtnClick() does.
    const QSignalBlocker quiet(ReceiptOperator);
    Messages::guard([operators] {
        operators->close();
        operators->open();
    }, this);
    // The operator is found again by key, not by position: a newly imported name may push the
    // chosen one from index 2 to 3. If the key is gone, the first entry is taken; an empty list
    // gives -1.
    int index = -1;
    for (int i = 0; i < ReceiptOperator->count() && !chosen.isNull(); ++i)
        if (m_operators->keyAt(i) == chosen)
            index = i;
    if (index < 0 && ReceiptOperator->count() > 0)
        index = 0;
    ReceiptOperator->setCurrentIndex(index);
}

ImportFormat::Kind ImportDlg::kind() const
{
    return ImportFormat::Kind(KindBox->currentData().toInt());
}

// Choosing another kind runs kindChanged() through the combo box signal, and with it a new
// analysis. Setting the kind already shown emits nothing.
void ImportDlg::setKind(ImportFormat::Kind kind)
{
    KindBox->setCurrentIndex(KindBox->findData(int(kind)));
}

void ImportDlg::kindChanged()
{
    ReceiptBox->setVisible(kind() == ImportFormat::Kind::SpareParts);
    // The old record set is kept until the grid shows the new one, then deleted; deleting it
    // earlier would leave the grid on a destroyed object.
    RecordSet *previous = m_plantList;
    m_plantList = PlantLists::createRecordSet(m_dm->ZConnection(), kind(), this);
    PlantGrid->recordModel()->clearColumns();
    PlantGrid->setRecordSet(m_plantList);
    PlantLists::setColumns(PlantGrid, kind());
    delete previous;
    // Before the window is shown the query is not run; prepare() reads the list then.
    if (isVisible())
        readPlantList();
    analyse();
}

void ImportDlg::readPlantList()
{
    // An open set would keep its old rows, so it is closed first and the query runs again.
    RecordSet *list = m_plantList;
    Messages::guard([list] {
        list->close();
        list->open();
    }, this);
}

void ImportDlg::BrowseBtnClick()
{
    const QString path = openFileChooser() ? openFileChooser()(this)
                                           : QFileDialog::getOpenFileName(this, QStringLiteral("Importa dati"), QString(),
                                                                          QStringLiteral("File CSV (*.csv *.txt);;Tutti i file (*)"));
    // An empty path means the user cancelled: the current file and its preview stay.
    if (!path.isEmpty())
        setFile(path);
}

void ImportDlg::forgetFile(const QString &path, const QString &why)
{
    // A file refused leaves nothing of the file before it: no line, no rows, nothing to import.
    m_path = path;
    m_file = CsvFile();
    m_haveFile = false;
    m_fileProblem = why;
    FileEdit->setText(QFileInfo(path).absoluteFilePath());
    analyse();
}

bool ImportDlg::setFile(const QString &path)
{
    CsvFile file;
    QString error;
    if (!CsvFile::load(path, &file, &error)) {
        // The old file is forgotten before the warning appears, so the window behind the message
        // already shows the refusal.
        forgetFile(path, error);
        Messages::warning(error, this);
        return false;
    }
    m_path = path;
    m_file = std::move(file);
    m_haveFile = true;
    m_fileProblem.clear();
    FileEdit->setText(QFileInfo(path).absoluteFilePath());
    // A header that clearly names another kind of data chooses it.
    ImportFormat::Kind guessed;
    // guessed has no value unless guess() returns true, so the order of the two conditions
    // matters. When the kind is already right, setKind() would emit nothing, hence the separate
    // analyse() below.
    if (ImportFormat::guess(m_file.header, &guessed) && guessed != kind()) {
        setKind(guessed);   // analyses
        return true;
    }
    analyse();
    return true;
}

// Read from the widgets at each call, for the preview as well as for the writing.
PlantImport::Options ImportDlg::options() const
{
    PlantImport::Options o;
    o.receiptOperator = m_operators->keyAt(ReceiptOperator->currentIndex());
    o.receiptDate = ReceiptDate->date();
    return o;
}

void ImportDlg::analyse()
{
    // The blank plan is set first and replaced only when the analysis succeeds. After an error the
    // window shows no rows, instead of those of the previous file or kind.
    m_plan = PlantImport::Plan();
    m_plan.kind = kind();
    if (m_haveFile) {
        PlantImport::Plan plan;
        if (Messages::guard([&] { plan = PlantImport::analyse(m_dm->ZConnection(), kind(), m_file, options()); }, this))
            m_plan = plan;
    }
    showPlan();
}

void ImportDlg::showPlan()
{
    m_addedRows->setRows(m_plan.added);
    m_refusedRows->setRows(m_plan.refused);
    fitColumns(AddedTable);
    fitColumns(RefusedTable);
    Tabs->setTabText(0, QStringLiteral("Da aggiungere (%1)").arg(m_plan.added.size()));
    Tabs->setTabText(1, QStringLiteral("Rifiutate (%1)").arg(m_plan.refused.size()));
    QString info;
    if (!m_haveFile) {
        info = m_fileProblem.isEmpty() ? QStringLiteral("Nessun file scelto.") : m_fileProblem;
    } else {
        // All four values go into one arg() call, which replaces the markers in a single pass: a
        // file name containing "%2" is left as it is.
        info = QStringLiteral("%1: %2, separatore %3, %4 di dati.")
                   .arg(QFileInfo(m_path).fileName(), m_file.encoding, CsvFile::separatorName(m_file.separator),
                        rowsText(m_file.rowCount(), "riga", "righe"));
        // A problem with the file as a whole takes precedence over the list of ignored columns;
        // the two are not shown together.
        if (!m_plan.problem.isEmpty())
            info += QLatin1Char(' ') + m_plan.problem;
        else if (!m_plan.ignored.isEmpty())
            info += QStringLiteral(" Colonne non lette: %1.").arg(m_plan.ignored.join(QStringLiteral(", ")));
    }
    FileInfo->setText(info);
    ImportBtn->setEnabled(m_plan.canWrite());
    // Accepted rows come to the front, refused ones only when nothing is accepted. With neither,
    // the user's current tab stays open.
    if (m_haveFile && !m_plan.added.isEmpty())
        Tabs->setCurrentIndex(0);
    else if (m_haveFile && !m_plan.refused.isEmpty())
        Tabs->setCurrentIndex(1);
}

void ImportDlg::ImportBtnClick()
{
    // The slot is public and can be called without the button, so its enabled state is not enough.
    if (!m_plan.canWrite())
        return;
    QString question = m_plan.added.size() == 1 ? QStringLiteral("Aggiungere all'impianto la riga accettata?")
                                                : QStringLiteral("Aggiungere all'impianto le %1 righe accettate?").arg(m_plan.added.size());
    if (m_plan.refused.size() == 1)
        question += QStringLiteral(" La riga rifiutata non sarà importata.");
    else if (!m_plan.refused.isEmpty())
        question += QStringLiteral(" Le %1 righe rifiutate non saranno importate.").arg(m_plan.refused.size());
    if (!Messages::confirm(question, this))
        return;
    TDataModule1 *dm = m_dm;
    // Together with ok this tells three outcomes apart: ok and written is a completed import, ok
    // without written means the data changed since the preview, and not ok is an error that
    // guard() caught.
    bool written = false;
    PlantImport::Plan now;
    const int count = m_plan.added.size();
    const bool ok = Messages::guard([&] {
        try {
            written = PlantImport::write(dm->ZConnection(), m_plan, m_file, options(), &now);
            // The transaction is ended on each of these paths. The commit stands inside the try,
            // so a DbError from it is rolled back too, then passed on to guard().
            if (written)
                dm->commit();
            else
                dm->rollback();
        } catch (const DbError &) {
            dm->rollback();
            throw;
        }
    }, this);
    if (ok && !written) {
        // write() has put the plan made from the current data in now. It becomes the preview, and
        // the user must press the button and confirm again before anything is written.
        m_plan = now;
        showPlan();
        Messages::warning(QStringLiteral("Nel frattempo un'altra postazione ha cambiato i dati dell'impianto: non è stato "
                                         "importato nulla. L'anteprima è stata aggiornata: controllarla e ripetere "
                                         "l'importazione."),
                          this);
        return;
    }
    if (ok)
        Messages::information(QStringLiteral("Importazione completata: %1 all'impianto.")
                                  .arg(rowsText(count, "riga aggiunta", "righe aggiunte")),
                              this);
    // Reached after an error as well as after success, so lists and preview are rebuilt from the
    // database either way. The operators come first because the analysis uses the selected one.
    readOperators();
    readPlantList();
    analyse();
}
