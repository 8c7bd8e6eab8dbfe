/*
 * Shows a record set as a table whose selection and the set's current row follow each other, with
 * filtering, sorting, column fitting, copying, CSV export and printing on top. The model keeps no
 * cell values: it asks the set on each request and turns the set's signals into resets, added rows
 * and repaints. A move by the user goes to the set first, and the selection is then taken back
 * from the set, with m_following stopping the echo. Filter and sort travel together as one view
 * handed to the set.
 */
#include "RecordGrid.h"
#include "data/SafeSums.h"
#include <QSaveFile>
#include <QMenu>
#include <QGuiApplication>
#include <QFileDialog>
#include <QContextMenuEvent>
#include <QAction>
#include <QClipboard>

#include "BoundFields.h"
#include "GridPrinter.h"
#include "Messages.h"
#include "SearchLine.h"
#include "data/DbError.h"
#include "data/RecordSet.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QMouseEvent>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace {

// One list shared by all grids and built on first use, so an entry added once appears in the menu
// and among the keys of each of them.
QList<RecordGrid::ListAction> &listActions()
{
    static QList<RecordGrid::ListAction> actions;
    return actions;
}

// Adds the entries of one place that apply to this grid; an entry without an availability test
// counts as available.
void addListActions(RecordGrid &grid, QMenu *menu, RecordGrid::ListAction::Place place)
{
    bool first = true;
    for (const RecordGrid::ListAction &entry : std::as_const(listActions())) {
        if (entry.place != place || (entry.available && !entry.available(grid)))
            continue;
        // The separator waits for the first entry that is really added, so a menu without such
        // entries does not end in a stray line.
        if (first && place == RecordGrid::ListAction::Record)
            menu->addSeparator();
        first = false;
        QAction *action = menu->addAction(entry.text);
        action->setObjectName(entry.objectName);
        action->setShortcut(entry.key);
        // The function is copied into the connection, so an open menu keeps working even when the
        // list of entries changes meanwhile.
        QObject::connect(action, &QAction::triggered, &grid, [run = entry.run, target = QPointer<RecordGrid>(&grid)] {
            if (target)
                run(*target);
        });
    }
}

} // namespace

// ---- RecordGridModel -------------------------------------------------------------------------

RecordGridModel::RecordGridModel(QObject *parent) : QAbstractTableModel(parent) {}

// Connections, columns and row count change together inside one model reset, so no view sees the
// new columns with the old rows. markCurrent() comes after the reset, because its header signals
// must refer to the new rows.
void RecordGridModel::setRecordSet(RecordSet *set)
{
    beginResetModel();
    // Without this the former set would go on resetting a model that shows another one.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_set = set;
    m_markedRow = -1;
    if (set) {
        // Rows come and go only through these; the model is simply read again (it keeps nothing
        // per row, so this costs the same for ten rows or for a million).
        m_connections << connect(set, &RecordSet::rowsReset, this, &RecordGridModel::reset);
        m_connections << connect(set, &RecordSet::rowInserted, this, &RecordGridModel::reset);
        m_connections << connect(set, &RecordSet::rowRemoved, this, &RecordGridModel::reset);
        // A row beyond those announced to the views has no index to report, so its change is
        // passed over.
        m_connections << connect(set, &RecordSet::rowChanged, this, [this](int row) {
            if (row >= 0 && row < rowCount() && !m_columns.isEmpty())
                emit dataChanged(index(row, 0), index(row, m_columns.size() - 1));
        });
        m_connections << connect(set, &RecordSet::currentChanged, this, &RecordGridModel::markCurrent);
        m_connections << connect(set, &RecordSet::stateChanged, this, &RecordGridModel::markCurrent);
        // The count corrected while reading on (often from inside data()): the view hears of it
        // after it has finished painting.
        m_connections << connect(set, &RecordSet::countChanged, this, &RecordGridModel::followCount, Qt::QueuedConnection);
    }
    resolveColumns();
    // m_rows is the count announced to the views, kept apart from the set's own count, which can
    // grow before followCount() has told them.
    m_rows = set && set->isActive() ? set->recordCount() : 0;
    endResetModel();
    markCurrent();
}

// Reads columns and count again after rows came or went. The old marked row is dropped, since its
// number may now stand for another row.
void RecordGridModel::reset()
{
    beginResetModel();
    resolveColumns();
    m_markedRow = -1;
    m_rows = m_set && m_set->isActive() ? m_set->recordCount() : 0;
    endResetModel();
    markCurrent();
}

// Brings the announced count in line with the set's by adding or removing rows at the end, which
// leaves the view's selection and scroll position alone where a reset would lose them. Going from
// 100 to 250 announces rows 100 to 249 as inserted; going back announces the same rows as removed.
// Equal counts do nothing, so an extra call does no harm.
void RecordGridModel::followCount()
{
    const int count = m_set && m_set->isActive() ? m_set->recordCount() : 0;
    if (count > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, count - 1);
        m_rows = count;
        endInsertRows();
    } else if (count < m_rows) {
        beginRemoveRows(QModelIndex(), count, m_rows - 1);
        m_rows = count;
        endRemoveRows();
    }
}

// The first column added by hand replaces those taken from the set's fields; later ones are
// appended. An empty title falls back to the field name, and a negative width means that none was
// given.
void RecordGridModel::addColumn(const QString &field, const QString &title, int width, bool visible)
{
    beginResetModel();
    if (m_allFields)
        m_columns.clear();
    m_allFields = false;
    Column c;
    c.field = field;
    c.title = title.isEmpty() ? field : title;
    c.width = width;
    c.visible = visible;
    m_columns << c;
    resolveColumns();
    endResetModel();
}

// Goes back to one column for each field of the set: with m_allFields on, resolveColumns() builds
// the list anew.
void RecordGridModel::clearColumns()
{
    beginResetModel();
    m_columns.clear();
    m_allFields = true;
    resolveColumns();
    endResetModel();
}

int RecordGridModel::columnOf(const QString &field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).field == field)
            return i;
    return -1;
}

// Stores the width without a signal to the view: the grid calls this when the header already has
// that width. Measuring uses it as long as there are no rows to measure.
void RecordGridModel::setColumnWidth(int column, int width)
{
    if (column >= 0 && column < m_columns.size())
        m_columns[column].width = width;
}

void RecordGridModel::setColumnVisible(int column, bool visible)
{
    if (column >= 0 && column < m_columns.size())
        m_columns[column].visible = visible;
}

// Ties each column to the index its field has in the present set. It can replace the whole column
// list, so it has to run inside a model reset. A column whose field the set lacks stays in the
// list with index -1, which the measuring, filtering and export code checks before using the
// field.
void RecordGridModel::resolveColumns()
{
    if (m_allFields) {
        m_columns.clear();
        if (m_set) {
            for (int f = 0; f < m_set->fieldCount(); ++f) {
                Column c;
                c.field = c.title = m_set->field(f).name;
                m_columns << c;
            }
        }
    }
    for (Column &c : m_columns) {
        c.fieldIndex = m_set ? m_set->fieldIndex(c.field) : -1;
        if (m_set && c.fieldIndex < 0)
            qWarning("RecordGrid: the record set %s has no field %s", qPrintable(m_set->name()), qPrintable(c.field));
    }
    followLookupSources();
}

// Must run after the field indexes have been resolved, since they decide which sources the columns
// look into.
void RecordGridModel::followLookupSources()
{
    // Look-up columns show what their sources hold now: a source opened or read again after
    // the rows were read fills them in (and the grid measures its columns again).
    for (const auto &c : std::as_const(m_lookupConnections))
        disconnect(c);
    m_lookupConnections.clear();
    QList<RecordSet *> sources;
    // A source that serves several columns is listed once, so one change in it causes one repaint
    // and not one for each column.
    for (const Column &c : std::as_const(m_columns))
        for (RecordSet *source : lookupSourcesOf(m_set, c.fieldIndex))
            if (!sources.contains(source))
                sources << source;
    auto changed = [this] {
        if (rowCount() > 0 && !m_columns.isEmpty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, m_columns.size() - 1));
    };
    // Rows that come, go or are read again can bring texts of another length, so the grid is told
    // to measure too; a single changed row is only painted again.
    auto reread = [this, changed] {
        changed();
        emit lookupsRead();
    };
    for (RecordSet *source : std::as_const(sources)) {
        m_lookupConnections << connect(source, &RecordSet::rowsReset, this, reread);
        m_lookupConnections << connect(source, &RecordSet::rowInserted, this, reread);
        m_lookupConnections << connect(source, &RecordSet::rowRemoved, this, reread);
        m_lookupConnections << connect(source, &RecordSet::rowChanged, this, changed);
    }
}

// Moves the row marker by having two header cells painted again, the one left and the one reached.
// Both are checked against the announced rows: the old row may be gone, and the new one may lie
// past the rows the views know of. It also runs when the state changes, where the row stays the
// same but its sign differs.
void RecordGridModel::markCurrent()
{
    const int old = m_markedRow;
    m_markedRow = m_set && m_set->isActive() ? m_set->currentRow() : -1;
    const int rows = rowCount();
    if (old >= 0 && old < rows)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (m_markedRow >= 0 && m_markedRow < rows)
        emit headerDataChanged(Qt::Vertical, m_markedRow, m_markedRow);
}

// Gives the announced count and not the set's own, because a view must not meet rows before
// beginInsertRows() has named them. Cells have no child rows, hence 0 for a valid parent.
int RecordGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_set ? 0 : m_rows;
}

int RecordGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns.size();
}

// Asks the set for each value at the moment of painting, so nothing here can go stale, but a
// repaint may also have to read the database.
QVariant RecordGridModel::data(const QModelIndex &index, int role) const
{
    if (!m_set || !index.isValid() || index.column() >= m_columns.size())
        return QVariant();
    const Column &c = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        try {
            return m_set->displayText(index.row(), c.fieldIndex);   // a row not read yet is read now
        } catch (const DbError &e) {
            // The cell stays empty and painting goes on; the exception must not travel through the
            // view's paint code.
            reportLater(e);
            return QVariant();
        }
    case Qt::TextAlignmentRole:
        if (c.fieldIndex >= 0) {
            const FieldType type = m_set->field(c.fieldIndex).type;
            if (type == FieldType::Integer || type == FieldType::Double)
                return int(Qt::AlignRight | Qt::AlignVCenter);
        }
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    // An invalid colour from the hook means that it has nothing to say about this cell, and the
    // view's usual colour applies. The text colour below works the same way.
    case Qt::BackgroundRole:
        if (m_background) {
            const QColor colour = m_background(index.row(), c.field);
            if (colour.isValid())
                return colour;
        }
        return QVariant();
    case Qt::ForegroundRole:
        if (m_foreground) {
            const QColor colour = m_foreground(index.row(), c.field);
            if (colour.isValid())
                return colour;
        }
        return QVariant();
    case Qt::DecorationRole:
        return m_decoration ? m_decoration(index.row(), c.field) : QVariant();
    default:
        return QVariant();
    }
}

// Titles run along the top; down the side each row gets an empty text, apart from the marked one.
QVariant RecordGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_columns.size() ? m_columns.at(section).title : QVariant();
    // The row marker: the current row, with the state of the record set.
    if (!m_set || section != m_markedRow)
        return QString();
    switch (m_set->state()) {
    case RecordSet::Insert: return QStringLiteral("*");
    case RecordSet::Edit: return QStringLiteral("I");
    default: return QStringLiteral("\u25B6");
    }
}

// The editable flag is left out, so the view opens no editor in a cell.
Qt::ItemFlags RecordGridModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void RecordGridModel::reportLater(const DbError &error) const
{
    // Never a message box in the middle of painting: once, right after it.
    if (m_reportPending)
        return;
    // Raised before the timer starts, so a paint in which fifty cells fail gives one message. It
    // is lowered before the message appears, so that a later failure can be reported in its turn.
    // The error is copied, since the caught one is gone by the time the timer fires.
    m_reportPending = true;
    QTimer::singleShot(0, const_cast<RecordGridModel *>(this), [this, error] {
        m_reportPending = false;
        Messages::error(error, nullptr);
    });
}

// ---- RecordGrid ------------------------------------------------------------------------------

namespace {

// Draws the cells of a grid; on a grid whose rows have text colours, the selected row keeps its
// colour: a pale tint of the selection colour behind the row's own text, and a frame around the
// row in the selection colour.
class CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(RecordGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Cells outside the selected row, and grids that do not keep row colours, are drawn in the
        // ordinary way.
        if (!(option.state & QStyle::State_Selected) || !m_grid->keepsRowColours()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem cell(option);
        // The Active group is asked for by name, so the tint and the frame keep their colour when
        // the window loses the focus.
        const QColor selection = option.palette.color(QPalette::Active, QPalette::Highlight);
        const QColor base = option.palette.color(QPalette::Base);
        // Four parts of background to one of selection colour: a channel of 1.0 in the base and
        // 0.0 in the selection gives 0.8.
        const QColor tint = QColor::fromRgbF(base.redF() * 0.8 + selection.redF() * 0.2,
                                             base.greenF() * 0.8 + selection.greenF() * 0.2,
                                             base.blueF() * 0.8 + selection.blueF() * 0.2);
        // Where the text colour hook gave no colour the variant is invalid, and the normal text
        // colour is used. It has to be set as HighlightedText, because the base class paints a
        // selected cell with that colour.
        const QVariant own = index.data(Qt::ForegroundRole);
        const QColor text = own.canConvert<QColor>() ? own.value<QColor>() : option.palette.color(QPalette::Text);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            cell.palette.setColor(group, QPalette::Highlight, tint);
            cell.palette.setColor(group, QPalette::HighlightedText, text);
        }
        QStyledItemDelegate::paint(painter, cell, index);

        // The frame: above and below every cell, at the row's two ends.
        int first = 0, last = m_grid->model()->columnCount() - 1;
        // Hidden columns are not painted, so the frame's ends belong to the outermost visible
        // ones: with columns 0 and 4 of five hidden, first becomes 1 and last 3.
        while (first < last && m_grid->isColumnHidden(first))
            ++first;
        while (last > first && m_grid->isColumnHidden(last))
            --last;
        // The view goes on to paint other cells with this painter, so the pen must not stay
        // changed.
        painter->save();
        painter->setPen(QPen(selection, 2));
        // A pen two pixels wide is centred on its line, so the lines move one pixel inwards to
        // stay within the cell.
        const QRectF r = QRectF(option.rect).adjusted(0, 1, 0, -1);
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        if (index.column() == first)
            painter->drawLine(r.topLeft() + QPointF(1, 0), r.bottomLeft() + QPointF(1, 0));
        if (index.column() == last)
            painter->drawLine(r.topRight() - QPointF(1, 0), r.bottomRight() - QPointF(1, 0));
        painter->restore();
    }

private:
    RecordGrid *m_grid;
};

} // namespace

// Sets up a read-only table with one whole row selected at a time and joins the parts: title
// clicks lead to sortBy(), the filter line to applyView(), a model reset to the columns and the
// current row, and a change of selection to onCurrentRowChanged().
RecordGrid::RecordGrid(QWidget *parent) : QTableView(parent), m_model(new RecordGridModel(this))
{
    setObjectName(QStringLiteral("grid"));
    setModel(m_model);
    setItemDelegate(new CellDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    // Tab leaves the grid for the next widget and does not walk through the cells.
    setTabKeyNavigation(false);
    QHeaderView *rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // One fixed height taken from the font, so the view need not look into a row to know how tall
    // it is.
    rows->setDefaultSectionSize(fontMetrics().height() + 6);
    rows->setMinimumSectionSize(fontMetrics().height() + 2);
    rows->setDefaultAlignment(Qt::AlignCenter);
    rows->setFixedWidth(16);
    rows->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    // The spare width goes where fitColumns() gives it, not to whichever column is last.
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (!m_findEnabled || locked()) {
            // The title's arrow, turned by the click, stays as the list is.
            horizontalHeader()->setSortIndicatorShown(m_sortColumn >= 0);
            horizontalHeader()->setSortIndicator(m_sortColumn, m_sortOrder);
            return;
        }
        // A second click on the same title turns the order to descending and a third turns it
        // back; another title starts ascending.
        sortBy(column, column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                 : Qt::AscendingOrder);
    });

    // The filter line, shown by Ctrl+F below the rows.
    m_findBar = new QWidget(this);
    m_findBar->setObjectName(QStringLiteral("findBar"));
    m_findBar->setAutoFillBackground(true);
    auto *findLayout = new QHBoxLayout(m_findBar);
    findLayout->setContentsMargins(4, 2, 4, 2);
    auto *findLabel = new QLabel(QStringLiteral("Filtra:"), m_findBar);
    m_findLine = new SearchLine(m_findBar);
    m_findLine->setObjectName(QStringLiteral("findLine"));
    m_findLine->setPlaceholderText(QStringLiteral("testo da cercare nelle colonne"));
    m_findLine->setAccessibleName(QStringLiteral("Filtra l'elenco"));
    m_findLine->setClearButtonEnabled(true);
    m_findLine->setMaxLength(200);
    findLabel->setBuddy(m_findLine);
    findLayout->addWidget(findLabel);
    findLayout->addWidget(m_findLine, 1);
    m_findBar->hide();
    // A pause in typing, not every key, reads the list again.
    connect(m_findLine, &SearchLine::paused, this, &RecordGrid::applyView);
    connect(m_findLine, &SearchLine::confirmed, this, [this] { setFocus(); });
    // The text is emptied before applyView(), so the view built there has no filter, while a sort
    // stays in force. The focus returns to the rows because the line that had it is now hidden.
    connect(m_findLine, &SearchLine::dismissed, this, [this] {
        m_findLine->clear();
        m_findLine->settle();
        applyView();
        m_findBar->hide();
        updateGeometries();
        setFocus();
    });
    auto *find = new QAction(QStringLiteral("Filtra…"), this);
    find->setObjectName(QStringLiteral("findAction"));
    find->setShortcut(QKeySequence::Find);
    // The shortcut counts only while the focus is in this grid or its children, so two grids in
    // one window can each answer Ctrl+F.
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(find);
    connect(find, &QAction::triggered, this, &RecordGrid::showFindLine);

    // The columns come first: followRecordSet() looks for the first visible column, which is known
    // only once the hidden ones are hidden again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumns();
        followRecordSet();
    });
    connect(m_model, &RecordGridModel::lookupsRead, this, &RecordGrid::remeasure);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { onCurrentRowChanged(current); });
    // The header's mouse button is watched from here; eventFilter() keeps m_headerPressed, which
    // tells a dragged width from one set by code.
    horizontalHeader()->viewport()->installEventFilter(this);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (m_following || m_fitting || column < 0 || column >= m_model->columns().size())
            return;
        // A width dragged on the header stays the user's; the header's own resets (when the
        // rows are read again) are not widths anybody chose.
        if (!m_headerPressed)
            return;
        m_model->setColumnWidth(column, size);
        // Kept by field name as well, since the column list and its numbers can be rebuilt at a
        // reset. fitColumns() treats a width found here as given and does not change it.
        m_userWidth.insert(m_model->columns().at(column).field, size);
    });
}

RecordGrid::RecordGrid(RecordSet *set, QWidget *parent) : RecordGrid(parent)
{
    setRecordSet(set);
}

void RecordGrid::setRecordSet(RecordSet *set)
{
    // Setting the same set again keeps the filter and sort. For another set the grid empties its
    // own search controls first, without touching the view of the set it leaves.
    if (set != m_model->recordSet()) {
        m_findLine->clear();
        m_findLine->settle();
        m_findBar->hide();
        m_sortColumn = -1;
        horizontalHeader()->setSortIndicatorShown(false);
        if (set) {
            // A list already shown sorted or filtered by another grid: this one shows it too.
            const RecordSet::View &view = set->view();
            m_findLine->setText(view.filter);
            m_findBar->setVisible(!view.filter.isEmpty() && m_findEnabled);
        }
    }
    // The former set would otherwise still move the selection and the widths of this grid.
    disconnect(m_currentConnection);
    disconnect(m_postedConnection);
    // The model connects to the set before the grid does, so when the current row changes the
    // model has already moved its marker by the time followRecordSet() runs.
    m_model->setRecordSet(set);
    if (set) {
        m_currentConnection = connect(set, &RecordSet::currentChanged, this, &RecordGrid::followRecordSet);
        // A posted row may hold longer texts than the rows measured before (a list that was
        // empty was measured on its titles alone): that row is measured, not the list again.
        m_postedConnection = connect(set, &RecordSet::stateChanged, this, [this](RecordSet::State state) {
            if (state == RecordSet::Browse)
                widenFor(m_model->recordSet() ? m_model->recordSet()->currentRow() : -1);
        });
    }
    followRecordSet();
}

RecordSet *RecordGrid::recordSet() const
{
    return m_model->recordSet();
}

void RecordGrid::addColumn(const QString &field, const QString &title, int width)
{
    m_model->addColumn(field, title, width);
}

// A hidden column is also left out of the filter, the copied text and the CSV file, as these go
// through the visible columns.
void RecordGrid::addHiddenColumn(const QString &field, const QString &title)
{
    m_model->addColumn(field, title, -1, false);
}

void RecordGrid::setColumnVisible(const QString &field, bool visible)
{
    const int column = m_model->columnOf(field);
    if (column < 0)
        return;
    // Recorded in the model too, because applyColumns() restores visibility from there after each
    // reset; hiding the column in the view alone would not last.
    m_model->setColumnVisible(column, visible);
    setColumnHidden(column, !visible);
}

void RecordGrid::setBackgroundHook(RecordGridModel::ColourHook hook)
{
    m_model->setBackgroundHook(std::move(hook));
    viewport()->update();
}

void RecordGrid::setForegroundHook(RecordGridModel::ColourHook hook)
{
    // Taken before the hook is moved from, as it may be empty afterwards.
    m_rowColours = bool(hook);
    m_model->setForegroundHook(std::move(hook));
    viewport()->update();
}

void RecordGrid::applyColumns()
{
    const auto &columns = m_model->columns();
    // The view has just been through a reset, so the hidden columns are set again from the model,
    // before the widths are shared out among the visible ones.
    for (int i = 0; i < columns.size(); ++i)
        setColumnHidden(i, !columns.at(i).visible);
    remeasure();
}

// Texts are measured for a grid on screen: one in a hidden window (whose lists other windows
// re-query as they move) is measured when it shows.
void RecordGrid::remeasure()
{
    if (!isVisible()) {
        // showEvent() finds this flag and does the measuring then.
        m_measureDue = true;
        return;
    }
    m_measureDue = false;
    measureColumns();
    fitColumns();
}

// Compares one row with the stored natural widths and only raises them: with 80 stored, a text
// that needs 120 makes it 120 and the columns are fitted again, while one that needs 60 changes
// nothing. If the stored widths do not match the columns, or the grid is not visible, the work
// goes to remeasure().
void RecordGrid::widenFor(int row)
{
    const RecordSet *set = m_model->recordSet();
    const auto &columns = m_model->columns();
    if (!isVisible() || m_natural.size() != columns.size()) {
        remeasure();
        return;
    }
    if (!set || !set->isActive() || row < 0 || row >= set->recordCount())
        return;
    const QFontMetrics cells = fontMetrics();
    // The same padding as in measureColumns(); with another one the two would disagree about the
    // width of the same text.
    const int cellPadding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 10;
    bool wider = false;
    for (int i = 0; i < columns.size(); ++i) {
        const RecordGridModel::Column &c = columns.at(i);
        if (c.fieldIndex < 0)
            continue;
        const int content = cells.horizontalAdvance(set->displayText(row, c.fieldIndex)) + cellPadding;
        if (content > m_natural.at(i)) {
            m_natural[i] = content;
            wider = true;
        }
    }
    if (wider)
        fitColumns();
}

// Fills m_titleWidth and m_natural with one entry per column, hidden ones included, so their
// indexes match the model's columns. fitColumns() starts from the natural width and uses the
// title's width as the limit when it has to cut.
void RecordGrid::measureColumns()
{
    const RecordSet *set = m_model->recordSet();
    const QFontMetrics cells = fontMetrics();
    const QFontMetrics titles = horizontalHeader()->fontMetrics();
    const int digit = cells.horizontalAdvance(QLatin1Char('0'));
    const int cellPadding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 10;
    const int titlePadding = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader()) + 8;
    // Enough rows to judge the texts by, few enough to cost nothing on a large record set: among
    // the rows read already (a list reading as the user scrolls is not read further for this).
    const int sampled = set && set->isActive() ? qMin(set->rowsHeld(), 500) : 0;
    const auto &columns = m_model->columns();
    m_natural.clear();
    m_titleWidth.clear();
    for (int i = 0; i < columns.size(); ++i) {
        const RecordGridModel::Column &c = columns.at(i);
        int title = 0;
        // A title can have several lines, and the widest one counts.
        for (const QString &line : c.title.split(QLatin1Char('\n')))
            title = qMax(title, titles.horizontalAdvance(line));
        title += titlePadding;
        int content = 0;
        if (sampled > 0 && c.fieldIndex >= 0) {
            for (int r = 0; r < sampled; ++r)
                content = qMax(content, cells.horizontalAdvance(set->displayText(r, c.fieldIndex)));
            // The current row may lie beyond the sample, as row 800 does when 500 were measured;
            // its text is what the user is looking at, so it counts too.
            if (set->currentRow() >= sampled)
                content = qMax(content, cells.horizontalAdvance(set->displayText(set->currentRow(), c.fieldIndex)));
            content += cellPadding;
        } else if (c.width >= 0) {
            content = c.width;
        } else {
            // No rows yet: a width from the kind of value.
            int chars = 10;
            if (set && c.fieldIndex >= 0) {
                const FieldDef &def = set->field(c.fieldIndex);
                // A text field of size 60 is reckoned at 24 characters, one of size 2 at 4 and one
                // without a size at 20. With a digit 7 pixels wide, 24 characters give 24 * 7 + 12
                // = 180 pixels.
                if (def.type == FieldType::String)
                    chars = qBound(4, def.size > 0 ? def.size : 20, 24);
                else if (def.type == FieldType::Time)
                    chars = 6;
            }
            content = chars * digit + 12;
        }
        m_titleWidth << title;
        // The natural width is at least the title's, so short values under a long title do not cut
        // the title.
        m_natural << qMax(title, content);
    }
}

void RecordGrid::setColumnRole(const QString &field, ColumnRole role)
{
    // Kept by field name, so a role can be given before its column exists and survives a reset.
    m_roles.insert(field, role);
    fitColumns();
}

// Decides how a column behaves when room is short or left over. A role given by setColumnRole()
// wins; otherwise the field's type decides, and for texts the words in the field's name, tested in
// this order: a field called "code_name" is Fixed, because "code" is looked for first.
RecordGrid::ColumnRole RecordGrid::columnRole(int column) const
{
    const auto &columns = m_model->columns();
    if (column < 0 || column >= columns.size())
        return ColumnRole::Fixed;
    const RecordGridModel::Column &c = columns.at(column);
    const ColumnRole given = m_roles.value(c.field, ColumnRole::Auto);
    if (given != ColumnRole::Auto)
        return given;
    const RecordSet *set = m_model->recordSet();
    if (!set || c.fieldIndex < 0)
        return ColumnRole::Text;
    const FieldDef &def = set->field(c.fieldIndex);
    switch (def.type) {
    case FieldType::Integer:
    case FieldType::Double:
        return ColumnRole::Figure;
    case FieldType::Date:
    case FieldType::Time:
        return ColumnRole::Fixed;
    case FieldType::String:
        break;
    }
    const QString name = c.field.toLower();
    if (name.contains(QLatin1String("code")))
        return ColumnRole::Fixed;
    if (name.contains(QLatin1String("note")) || name == QLatin1String("result"))
        return ColumnRole::Note;
    if (name.contains(QLatin1String("name")) || name.contains(QLatin1String("descr")))
        return ColumnRole::Name;
    // Texts with a known size of up to 20 keep their width; a size of 21, or none at all, makes
    // the column Text.
    return def.size > 0 && def.size <= 20 ? ColumnRole::Fixed : ColumnRole::Text;
}

// Shares the viewport's width among the visible columns. Each starts from the user's width or its
// natural one; then either some kinds give up room or one kind takes what is spare. Columns sized
// by the user count as used room but take no part in the sharing. When titles and user widths
// leave nothing more to cut, the columns stay wider than the viewport.
void RecordGrid::fitColumns()
{
    const auto &columns = m_model->columns();
    if (m_natural.size() != columns.size())
        measureColumns();
    // The former value is put back at the end, and not simply false, so a call made while the grid
    // is already following leaves that flag on.
    const bool was = m_following;
    m_following = true;   // widths set here are not the user's
    m_fitting = true;

    // The kinds in the order they give up room, and the reverse order they take room to spare.
    static const ColumnRole yielding[] = {ColumnRole::Note, ColumnRole::Text, ColumnRole::Name, ColumnRole::Fixed,
                                          ColumnRole::Figure};
    QList<int> width(columns.size(), 0);
    QHash<int, QList<int>> byRole;   // flexible columns by role
    int used = 0;
    for (int i = 0; i < columns.size(); ++i) {
        if (isColumnHidden(i))
            continue;
        const auto user = m_userWidth.constFind(columns.at(i).field);
        // Never below what the header allows a column: a width it raised would overflow.
        width[i] = qMax(user != m_userWidth.constEnd() ? *user : m_natural.at(i),
                        horizontalHeader()->minimumSectionSize());
        used += width[i];
        if (user == m_userWidth.constEnd()) {
            ColumnRole role = columnRole(i);
            if (role == ColumnRole::Auto)
                role = ColumnRole::Text;
            byRole[int(role)] << i;
        }
    }
    // Before the view is laid out the width can be 0; then neither branch applies and the starting
    // widths stand.
    const int room = viewport()->width();
    if (room > 0 && used > room) {
        // Too wide: each kind in turn gives up what is needed, its widest columns cut down to
        // one common width (found by filling the room from the narrowest up), never below a
        // column's title.
        for (ColumnRole role : yielding) {
            const QList<int> &group = byRole.value(int(role));
            int over = used - room;
            if (over <= 0)
                break;
            int groupWidth = 0, groupLeast = 0;
            for (int i : group) {
                groupWidth += width[i];
                // The smaller of the two, so that a column the user's data left narrower than its
                // title would never be asked to grow here.
                groupLeast += qMin(m_titleWidth.at(i), width[i]);
            }
            // With 300 pixels of room, 400 used and notes of 60, 90 and 150, the group is 100 over
            // and keeps 200. In the loop below the first share is 200 / 3 = 66, so the 60 stays
            // and leaves 140; the next share is 70, the 90 does not fit, and 70 becomes the common
            // width. The result is 60, 70 and 70.
            const int target = qMax(groupLeast, groupWidth - over);   // what the group keeps
            QList<int> order = group;
            std::sort(order.begin(), order.end(), [&width](int a, int b) { return width[a] < width[b]; });
            int left = target;
            int cap = -1;
            for (int k = 0; k < order.size(); ++k) {
                const int share = left / int(order.size() - k);
                if (width[order.at(k)] <= share) {
                    left -= width[order.at(k)];
                    continue;
                }
                cap = share;
                break;
            }
            // No common width was needed: the group is empty, or it has nothing to give up because
            // all its columns fit as they are.
            if (cap < 0)
                continue;
            for (int i : group) {
                if (width[i] > cap) {
                    // The title can hold a column above the common width: with a cap of 70 and a
                    // title of 85 it stops at 85. What is then still missing shows up in used, and
                    // the next kind is asked for it.
                    const int cut = qMax(cap, qMin(m_titleWidth.at(i), width[i]));
                    used -= width[i] - cut;
                    width[i] = cut;
                }
            }
        }
    } else if (room > used) {
        // Room to spare: to the names and descriptions, shared evenly; failing those, to the
        // notes, then to other texts. Figures, codes and dates stay as wide as they need.
        for (ColumnRole role : {ColumnRole::Name, ColumnRole::Note, ColumnRole::Text}) {
            const QList<int> &group = byRole.value(int(role));
            if (group.isEmpty())
                continue;
            int spare = room - used;
            for (int k = 0; k < group.size(); ++k) {
                // Dividing what is left by the columns left hands out each pixel in spite of
                // rounding: 100 among three gives 33, 33 and 34.
                const int share = spare / int(group.size() - k);
                width[group.at(k)] += share;
                spare -= share;
            }
            break;
        }
    }
    // The header gets its widths only now, in one go. m_fitting keeps the resize signals that
    // follow from being stored as the user's widths, and keeps a viewport resize from starting
    // another fit.
    for (int i = 0; i < columns.size(); ++i)
        if (!isColumnHidden(i))
            setColumnWidth(i, width.at(i));
    m_fitting = false;
    m_following = was;
}

// Asks for enough width to show the visible columns uncut, with the frame, the row header and a
// vertical scroll bar. Until the columns have been measured the base class's hint is all there is.
QSize RecordGrid::sizeHint() const
{
    QSize hint = QTableView::sizeHint();
    const auto &columns = m_model->columns();
    if (m_natural.size() != columns.size())
        return hint;
    int total = 2 * frameWidth() + verticalHeader()->width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (int i = 0; i < columns.size(); ++i) {
        if (isColumnHidden(i))
            continue;
        total += m_userWidth.value(columns.at(i).field, m_natural.at(i));
    }
    hint.setWidth(qMax(hint.width(), total));
    return hint;
}

// Only notes whether the button is down on the header; the events still go on to it, so clicking
// and dragging work as usual.
bool RecordGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == horizontalHeader()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            m_headerPressed = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            m_headerPressed = false;
    }
    return QTableView::eventFilter(watched, event);
}

void RecordGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // isHidden() and not isVisible(): the bar may already be switched on while the window around
    // it is not on screen yet.
    if (!m_findBar->isHidden())
        placeFindBar();
    // Fitting can make a scroll bar come or go and so resize the view again; the flag keeps that
    // from calling fitColumns() from within itself.
    if (!m_fitting)
        fitColumns();
}

bool RecordGrid::viewportEvent(QEvent *event)
{
    // The viewport narrows when the vertical scroll bar appears.
    if (event->type() == QEvent::Resize && !m_fitting) {
        const bool done = QTableView::viewportEvent(event);
        fitColumns();
        return done;
    }
    return QTableView::viewportEvent(event);
}

// While a row is being inserted or edited the grid has to stay on it. Header clicks, mouse, keys
// and selectRow() ask here before they move anything.
bool RecordGrid::locked() const
{
    const RecordSet *set = m_model->recordSet();
    return set && set->isEditing();
}

// Makes the selection match the set's current row, or clears it when there is none. m_following
// tells onCurrentRowChanged() that the change comes from the set; without it the change would be
// taken for a move by the user.
void RecordGrid::followRecordSet()
{
    RecordSet *set = m_model->recordSet();
    const bool was = m_following;
    m_following = true;
    const int row = set && set->isActive() ? set->currentRow() : -1;
    if (row >= m_model->rowCount() && row < set->recordCount())
        m_model->followCount();   // the move read on, or jumped to the last rows: the count grew
    if (row >= 0 && row < m_model->rowCount()) {
        int column = 0;
        // The current cell goes into the first visible column, because scrollTo() does nothing for
        // a hidden one.
        while (column < m_model->columnCount() - 1 && isColumnHidden(column))
            ++column;
        const QModelIndex index = m_model->index(row, column);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    } else {
        selectionModel()->clear();
    }
    m_following = was;
}

// Passes a move made in the view on to the set. Rows count from 0 here and records from 1, so row
// 4 asks for record 5. followRecordSet() runs at the end in any case: when the set is being
// edited, or the move failed, it brings the selection back to the row the set is really on.
void RecordGrid::onCurrentRowChanged(const QModelIndex &current)
{
    RecordSet *set = m_model->recordSet();
    if (m_following || !set || !set->isActive() || !current.isValid() || current.row() == set->currentRow())
        return;
    if (!locked()) {
        try {
            set->setRecNo(current.row() + 1);
        } catch (const DbError &e) {
            Messages::error(e, window());
        }
    }
    followRecordSet();
}

// True only when the set is on the row at the end. The row that is already current succeeds even
// during an edit, while any other is refused then.
bool RecordGrid::selectRow(int row)
{
    RecordSet *set = m_model->recordSet();
    if (!set || !set->isActive() || row < 0 || row >= m_model->rowCount() || !isEnabled())
        return false;
    if (row == set->currentRow())
        return true;
    if (locked())
        return false;
    onCurrentRowChanged(m_model->index(row, 0));
    return set->currentRow() == row;
}

void RecordGrid::mousePressEvent(QMouseEvent *event)
{
    // A press on another row during an edit stops here, so the selection does not jump there and
    // back. Presses on the edited row or on the empty area go through.
    if (locked()) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && index.row() != m_model->recordSet()->currentRow()) {
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void RecordGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    // During an edit a double click is swallowed on every row, the edited one included, so the
    // view does not report it to whoever listens for double clicks.
    if (locked()) {
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

// The order of the tests matters: Return is dealt with first, then an edit blocks the keys that
// change rows, then come the keys of the added entries, and what is left goes to the view.
void RecordGrid::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // The view reports the row as activated and lets the key go on to the dialog, whose
        // default button would close it: the key ends here.
        QTableView::keyPressEvent(event);
        event->accept();
        return;
    }
    if (locked()) {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            event->accept();
            return;
        default:
            break;
        }
    }
    // The keys of the entries areas add to every list.
    const QKeySequence pressed(event->keyCombination());
    for (const ListAction &entry : std::as_const(listActions())) {
        // The first entry that matches and is available takes the key; the view does not see it
        // afterwards.
        if (!entry.key.isEmpty() && entry.key == pressed && (!entry.available || entry.available(*this))) {
            entry.run(*this);
            event->accept();
            return;
        }
    }
    // Ctrl+Fine on a long list not read to its end: the record set's own jump to its last row
    // (the view would go to the last row counted so far, before the count comes).
    RecordSet *set = m_model->recordSet();
    if (event->key() == Qt::Key_End && (event->modifiers() & Qt::ControlModifier) && set && set->isActive()
        && !set->isFullyRead() && !set->isEditing()) {
        Messages::guard([set] { set->last(); }, this);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// ---- finding and sorting -------------------------------------------------------------------------

void RecordGrid::setFindEnabled(bool enabled)
{
    // Switching off stops new searches and title clicks and hides the line, but a filter or sort
    // already handed to the set stays in force.
    m_findEnabled = enabled;
    horizontalHeader()->setSectionsClickable(enabled);
    for (QAction *a : actions())
        if (a->objectName() == QLatin1String("findAction"))
            a->setEnabled(enabled);
    if (!enabled)
        m_findBar->hide();
}

void RecordGrid::showFindLine()
{
    if (!m_findEnabled)
        return;
    // Shown before updateGeometries(), which makes room below the rows only for a bar that is not
    // hidden.
    m_findBar->show();
    updateGeometries();
    m_findLine->setFocus();
    m_findLine->selectAll();
}

// Sets the filter from code. applyView() is called directly, so the rows follow at once and not
// after a pause in typing. An empty text removes the filter but does not open or close the bar.
void RecordGrid::setFilterText(const QString &text)
{
    if (!m_findEnabled)
        return;
    if (!text.isEmpty() && m_findBar->isHidden()) {
        m_findBar->show();
        updateGeometries();
    }
    m_findLine->setText(text);
    m_findLine->settle();
    applyView();
}

void RecordGrid::sortBy(int column, Qt::SortOrder order)
{
    // A column past the end is treated like a negative one: the arrow goes and the view is applied
    // without a sort.
    if (column >= m_model->columnCount())
        column = -1;
    m_sortColumn = column;
    m_sortOrder = order;
    horizontalHeader()->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        horizontalHeader()->setSortIndicator(column, order);
    applyView();
}

void RecordGrid::clearFind()
{
    // Read before the controls are emptied. A grid that had neither filter nor sort leaves the
    // set's view alone, as it may come from another grid on the same set.
    const bool had = !m_findLine->text().isEmpty() || m_sortColumn >= 0;
    m_findLine->clear();
    m_findLine->settle();
    m_findBar->hide();
    m_sortColumn = -1;
    horizontalHeader()->setSortIndicatorShown(false);
    RecordSet *set = m_model->recordSet();
    if (had && set && set->hasView())
        Messages::guard([set] { set->clearView(); }, window());
    updateGeometries();
}

// Builds the complete view from the line and the title arrow each time, so a new filter keeps the
// sort and a new sort keeps the filter. Errors go through the message guard.
void RecordGrid::applyView()
{
    RecordSet *set = m_model->recordSet();
    if (!set)
        return;
    RecordSet::View view;
    const QString typed = m_findLine->text();
    // Blanks alone count as no filter, but otherwise the text is passed on as typed, with its
    // outer blanks.
    if (!typed.trimmed().isEmpty()) {
        view.filter = typed;
        const auto &columns = m_model->columns();
        // Hidden columns are left out, so a row is not kept for a text the user cannot see.
        for (int i = 0; i < columns.size(); ++i)
            if (!isColumnHidden(i) && columns.at(i).fieldIndex >= 0)
                view.filterFields << columns.at(i).field;
    }
    if (m_sortColumn >= 0) {
        view.sortField = m_model->columns().at(m_sortColumn).field;
        view.descending = m_sortOrder == Qt::DescendingOrder;
    }
    Messages::guard([set, &view] { set->setView(view); }, window());
}

// The base class works out the margins for the headers; only the bottom one is changed here, to
// keep a strip free for the filter bar. While the bar is hidden the base class's margins stand.
void RecordGrid::updateGeometries()
{
    QTableView::updateGeometries();
    if (!m_findBar || m_findBar->isHidden())
        return;
    const int height = m_findBar->sizeHint().height();
    const QMargins margins = viewportMargins();
    if (margins.bottom() != height)
        setViewportMargins(margins.left(), margins.top(), margins.right(), height);
    placeFindBar();
}

void RecordGrid::placeFindBar()
{
    const QRect area = viewport()->geometry();
    const int height = m_findBar->sizeHint().height();
    // The bar lies in no layout and is placed by hand, just below the viewport and inside the
    // frame. QRect::bottom() is the last pixel row still inside, hence the + 1: a viewport from y
    // 20 with height 100 has its bottom at 119, and the bar starts at 120.
    m_findBar->setGeometry(frameWidth(), area.bottom() + 1, width() - 2 * frameWidth(), height);
    m_findBar->raise();
}

void RecordGrid::showEvent(QShowEvent *event)
{
    // The base class handles the event first; then the measuring put off by remeasure() while the
    // grid was out of sight is made up for.
    QTableView::showEvent(event);
    if (m_measureDue)
        remeasure();
}

// A spontaneous event comes from the window system, for instance when the window is minimised; the
// search must survive that, so it is cleared only when the program itself hides the window.
void RecordGrid::hideEvent(QHideEvent *event)
{
    QTableView::hideEvent(event);
    // The window closing (not a page of it turning): what was found and sorted is forgotten.
    if (!event->spontaneous() && !window()->isVisible())
        clearFind();
}

// ---- export ------------------------------------------------------------------------------------

namespace {

// Takes the place of the file dialog for all grids while it holds a function; empty means that the
// system's dialog is used.
std::function<QString(QWidget *)> &saveFileChooser()
{
    static std::function<QString(QWidget *)> chooser;
    return chooser;
}

// Quotes a text only when it holds a separator, a quote or a line break, and doubles the quotes
// inside: 5" disk becomes "5"" disk", while plain words stay bare.
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

// Gives the text of a cell for the clipboard and the CSV file. Numbers are made from the value
// itself, the rest from the text on display. A number that is null gives an empty text and not a
// 0.
QString RecordGrid::exportText(int row, int column) const
{
    const RecordSet *set = m_model->recordSet();
    const auto &columns = m_model->columns();
    if (set && column >= 0 && column < columns.size() && columns.at(column).fieldIndex >= 0) {
        const int f = columns.at(column).fieldIndex;
        const FieldDef &def = set->field(f);
        if (def.type == FieldType::Integer || def.type == FieldType::Double) {
            const QVariant v = set->value(row, f);
            if (!v.isValid() || v.isNull())
                return QString();
            // Plain numbers a spreadsheet can add up: the list's digits, no thousands separator.
            QLocale locale;
            locale.setNumberOptions(QLocale::OmitGroupSeparator);
            if (def.type == FieldType::Double && def.format == DisplayFormat::Money)
                return locale.toString(SafeSums::cents(v.toDouble()), 'f', 2);
            if (def.type == FieldType::Double && def.format == DisplayFormat::Digits)
                return locale.toString(v.toDouble(), 'g', def.digits);
            // From 1e15 on, 'f' would write out more digits than a double can hold exactly, so 'g'
            // takes over. The same def.digits means decimals for 'f' and significant digits for
            // 'g'.
            if (def.type == FieldType::Double && def.format == DisplayFormat::Decimals)
                return locale.toString(v.toDouble(), std::fabs(v.toDouble()) < 1e15 ? 'f' : 'g', def.digits);
            return RecordSet::editText(def, v);
        }
    }
    QString text = m_model->data(m_model->index(row, column), Qt::DisplayRole).toString();
    // Spreadsheets can take a text that starts with one of these characters for a formula, so it
    // gets an apostrophe in front: =A1 goes out as '=A1. Numeric fields have returned above, so a
    // negative number keeps its bare minus sign.
    static const QString formulaStart = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStart.contains(text.at(0)))
        text.prepend(QLatin1Char('\''));
    return text;
}

void RecordGrid::setSaveFileChooser(std::function<QString(QWidget *)> chooser)
{
    saveFileChooser() = std::move(chooser);
}

// Gives the selected rows, or the current one when none is selected, as lines of tab-separated
// visible cells. The rows are sorted first, since the selection does not promise them in the order
// of the list.
QString RecordGrid::selectedRowsText() const
{
    QList<int> rows;
    if (selectionModel())
        for (const QModelIndex &index : selectionModel()->selectedRows())
            rows << index.row();
    if (rows.isEmpty() && currentIndex().isValid())
        rows << currentIndex().row();
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (int row : std::as_const(rows)) {
        QStringList cells;
        for (int c = 0; c < m_model->columnCount(); ++c) {
            if (isColumnHidden(c))
                continue;
            QString text = exportText(row, c);
            // A tab or line break inside a value would split the cell or the row when pasted, so
            // each becomes a blank. Removing the carriage return makes a Windows line end one
            // blank.
            text.replace(QLatin1Char('\t'), QLatin1Char(' '));
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            text.remove(QLatin1Char('\r'));
            cells << text;
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

// Has the set read to its end before an export or a print; false means that reading failed and the
// caller must stop. followCount() is called directly because the set's countChanged reaches the
// model through the event queue: without it, loops over rowCount() would end at the rows announced
// earlier.
bool RecordGrid::readWholeList()
{
    RecordSet *set = m_model->recordSet();
    if (set && set->isActive() && !Messages::guard([set] { set->fetchAll(); }, this))
        return false;
    m_model->followCount();
    return true;
}

bool RecordGrid::exportCsv(const QString &path)
{
    if (!readWholeList())
        return false;
    // QSaveFile writes beside the target and replaces it only at commit(), so a failed export
    // leaves an earlier file of that name as it was.
    QSaveFile file(path);
    // Unbuffered: a full disk fails the write, not only the closing, which would let the commit
    // through with the file cut short.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        Messages::warning(QStringLiteral("Impossibile scrivere il file %1: %2").arg(path, file.errorString()), this);
        return false;
    }
    QByteArray out("\xEF\xBB\xBF");
    QStringList titles;
    // Titles can have several lines; simplified() joins them with blanks, so the heading stays on
    // one line of the file.
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (!isColumnHidden(c))
            titles << csvField(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().simplified());
    out += titles.join(QLatin1Char(';')).toUtf8() + "\r\n";
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStringList cells;
        for (int c = 0; c < m_model->columnCount(); ++c)
            if (!isColumnHidden(c))
                cells << csvField(exportText(row, c));
        out += cells.join(QLatin1Char(';')).toUtf8() + "\r\n";
    }
    // A write shorter than the text counts as a failure. commit() is then not reached, and the
    // file object drops what was written when it goes out of scope.
    if (file.write(out) != out.size() || !file.commit()) {
        Messages::warning(QStringLiteral("Impossibile scrivere il file %1: %2").arg(path, file.errorString()), this);
        return false;
    }
    return true;
}


// An entry with an object name already in the list takes the place of the earlier one, though at
// the end of the list, so adding it twice does not show it twice. Entries without a name are
// simply appended.
void RecordGrid::addListAction(ListAction action)
{
    if (!action.objectName.isEmpty())
        listActions().removeIf([&action](const ListAction &a) { return a.objectName == action.objectName; });
    listActions().append(std::move(action));
}

void RecordGrid::clearListActions()
{
    listActions().clear();
}

// Builds a new menu each time, so the availability tests of the added entries are asked afresh.
// The menu belongs to the parent given. The added entries of the Export place stand before the
// print entry, those of the Record place after it.
QMenu *RecordGrid::createContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    QAction *copy = menu->addAction(QStringLiteral("Copia"));
    copy->setObjectName(QStringLiteral("copyAction"));
    connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(selectedRowsText()); });
    QAction *csv = menu->addAction(QStringLiteral("Esporta CSV…"));
    csv->setObjectName(QStringLiteral("exportCsvAction"));
    connect(csv, &QAction::triggered, this, [this] {
        QString path;
        if (saveFileChooser())
            path = saveFileChooser()(this);
        else
            path = QFileDialog::getSaveFileName(this, QStringLiteral("Esporta CSV"), QString(),
                                                QStringLiteral("File CSV (*.csv)"));
        // An empty path means that the user cancelled.
        if (path.isEmpty())
            return;
        // The ending is added, not swapped: list.txt becomes list.txt.csv, while LIST.CSV stays as
        // it is.
        if (!path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
            path += QStringLiteral(".csv");
        exportCsv(path);
    });
    addListActions(*this, menu, ListAction::Export);
    if (m_printAction)
        menu->addAction(m_printAction);
    addListActions(*this, menu, ListAction::Record);
    return menu;
}

// Makes the grid printable: the print action exists only after this call, and both the menu and
// print() go by it. The texts are functions asked at each print, so they can follow what the
// window shows at that moment. A second call changes the texts and keeps the one action.
void RecordGrid::setPrintable(std::function<QString()> title, std::function<QString()> subtitle)
{
    m_printTitle = std::move(title);
    m_printSubtitle = std::move(subtitle);
    if (m_printAction)
        return;
    m_printAction = new QAction(QStringLiteral("Stampa…"), this);
    m_printAction->setObjectName(QStringLiteral("printAction"));
    m_printAction->setShortcut(QKeySequence::Print);
    // The key works only while the grid itself has the focus, not while the user types in the
    // filter line, unlike the filter shortcut, which also covers the children.
    m_printAction->setShortcutContext(Qt::WidgetShortcut);
    addAction(m_printAction);
    connect(m_printAction, &QAction::triggered, this, [this] { print(); });
}

// Returns false without printing when setPrintable() was not called or the list could not be read
// to its end.
bool RecordGrid::print()
{
    if (!m_printAction || !readWholeList())
        return false;
    return GridPrinter::print(this, m_printTitle ? m_printTitle() : QString(),
                              m_printSubtitle ? m_printSubtitle() : QString(), this);
}

void RecordGrid::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu(this);
    // popup() returns at once while the menu is still open, so the menu has to delete itself on
    // closing; otherwise each opening would leave one more behind as a child of the grid.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A menu opened from the keyboard has no useful mouse position, so it appears over the middle
    // of the current cell.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                  : viewport()->mapToGlobal(visualRect(currentIndex()).center());
    menu->popup(at);
    event->accept();
}

