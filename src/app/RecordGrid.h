#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QTableView>
#include <functional>

class RecordSet;

// A read-only table over the rows of a record set: one column per declared field, cell text as
// the field's display format gives it. Cells are read on demand, so a record set of hundreds of
// thousands of rows costs nothing more than the rows on screen.
class RecordGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString title;
        int width = -1;        // pixels; -1 = from the field's size
        bool visible = true;
        int fieldIndex = -1;
    };
    // Colour of a cell (row from 0, field name); an invalid colour leaves the default.
    using ColourHook = std::function<QColor(int row, const QString &field)>;

    explicit RecordGridModel(QObject *parent = nullptr);
    // Tells the view the record set's count as it stands now (rows read on meanwhile).
    void followCount();

    void setRecordSet(RecordSet *set);
    RecordSet *recordSet() const { return m_set; }

    void addColumn(const QString &field, const QString &title = QString(), int width = -1, bool visible = true);
    void clearColumns();
    const QList<Column> &columns() const { return m_columns; }
    int columnOf(const QString &field) const;   // -1 when not a column
    void setColumnWidth(int column, int width);
    void setColumnVisible(int column, bool visible);

    void setBackgroundHook(ColourHook hook) { m_background = std::move(hook); }
    void setForegroundHook(ColourHook hook) { m_foreground = std::move(hook); }
    // A picture before a cell's text (row from 0, field name): a QIcon, QPixmap or QImage, or an
    // invalid QVariant for none.
    using DecorationHook = std::function<QVariant(int row, const QString &field)>;
    void setDecorationHook(DecorationHook hook) { m_decoration = std::move(hook); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // A record set that look-up columns read from was opened or read again.
    void lookupsRead();

private:
    void reset();
    void resolveColumns();
    void followLookupSources();
    void markCurrent();
    void reportLater(const class DbError &error) const;

    QPointer<RecordSet> m_set;
    QList<QMetaObject::Connection> m_connections;
    QList<QMetaObject::Connection> m_lookupConnections;
    QList<Column> m_columns;
    bool m_allFields = true;   // no column declared: every field, titled with its name
    ColourHook m_background, m_foreground;
    DecorationHook m_decoration;
    int m_markedRow = -1;
    int m_rows = 0;                       // the count the view was told
    mutable bool m_reportPending = false;
};

// The grid: follows the record set's current row both ways (clicking a row makes it current;
// the record set moving selects its row) and refuses input. While the record set is inserting
// or editing, the grid does not move away from the row. Return in the grid stays in the grid
// (it never presses the dialog's default button).
//
// Column widths: each column is as wide as its title and the texts of the rows read (the first
// few hundred rows; the width a dialog gives is used until there are rows), and the columns are
// fitted into the grid's width by what they hold (ColumnRole, from the field unless a dialog
// says otherwise): names and descriptions have the first claim on the width. When the columns do
// not fit, notes give up room first, then other texts, then names, and codes, dates and figures
// last, never below their titles (within one kind, the widest columns give up room first). Room
// to spare goes to the names and descriptions (to the notes, or other texts, when there are
// none): a figure is never wider than its longest value and its title. A column the user has
// resized keeps the user's width.
class QAction;
class SearchLine;
class QMenu;

class RecordGrid : public QTableView {
    Q_OBJECT
public:
    explicit RecordGrid(QWidget *parent = nullptr);
    explicit RecordGrid(RecordSet *set, QWidget *parent = nullptr);

    void setRecordSet(RecordSet *set);
    RecordSet *recordSet() const;
    RecordGridModel *recordModel() const { return m_model; }

    // Columns in order: the field, its title (the field's name when empty), its width. A title may
    // stand on two lines ("Livello di\nriordino"), so that a column of short figures need not be as
    // wide as a long title; exports and printed lists read it on one line.
    void addColumn(const QString &field, const QString &title = QString(), int width = -1);
    // A column the grid holds but does not show.
    void addHiddenColumn(const QString &field, const QString &title = QString());

    // What a column holds, for its claim on the width.
    enum class ColumnRole {
        Auto,     // from the field: see columnRole()
        Name,     // names and descriptions: the first claim on the width
        Text,     // other texts of some length (places, values)
        Note,     // notes and results: what a glance can do without
        Fixed,    // codes, dates, times, short texts: as wide as they need, no more
        Figure    // numbers and money: as wide as their longest value and title, no more
    };
    // Overrides the role of a column where the field's own kind misleads.
    void setColumnRole(const QString &field, ColumnRole role);
    // The role a column has: the override, or from its field: numbers are figures, dates,
    // times and texts named "...code..." fixed, texts named "...note..." or "result" notes,
    // "...name..." and "...descr..." names, other texts fixed up to 20 characters and texts
    // beyond.
    ColumnRole columnRole(int column) const;
    void setColumnVisible(const QString &field, bool visible);

    // Owner-drawn colouring of cells. A grid whose rows have text colours keeps them on the
    // selected row: it is marked by a pale tint and a frame instead of the usual fill.
    void setBackgroundHook(RecordGridModel::ColourHook hook);
    void setForegroundHook(RecordGridModel::ColourHook hook);
    bool keepsRowColours() const { return m_rowColours; }

    // Moves the record set to the row as a click on it does; false when refused.
    bool selectRow(int row);

    // The width the columns would take without fitting (titles, texts, the widths given), plus
    // the row marker, the frame and a vertical scroll bar: what the grid would like to be given.
    QSize sizeHint() const override;
    // Fits the columns into the grid's width again (done by itself on reading and resizing).
    void fitColumns();

    // ---- export: the context menu (right click or the menu key) offers "Copia" and
    // "Esporta CSV..."; both take the visible columns, each cell as exportText() gives it.
    //
    // The CSV format (what an import of these files reads back):
    // - UTF-8 with a byte-order mark; lines end with CR LF; ";" between fields;
    // - the first line holds the column titles as the list shows them, without leading or
    //   trailing blanks;
    // - a field holding ";", a double quote, CR or LF is enclosed in double quotes, and a double
    //   quote inside it is written twice;
    // - numbers (integer and decimal columns, money included) are plain numbers that a
    //   spreadsheet can add up: the locale's decimal separator ("1234,5" in Italy), no thousands
    //   separator, no currency sign, no blanks; a negative number keeps its "-"; money has two
    //   decimals; an empty value is an empty field;
    // - dates are dd/MM/yyyy, times hh:mm, as the list shows them;
    // - a text that begins with "=", "+", "-", "@", a tab or a carriage return gets an
    //   apostrophe in front ("'=SOMMA(A1)"), so a spreadsheet takes it as text and never as a
    //   formula; a reader strips that one apostrophe before "=", "+", "-", "@", tab or CR.
    //   Numbers are never marked.
    // The text of one cell for export.
    QString exportText(int row, int column) const;
    // The selected rows (the current row when none is selected) as tab-separated text.
    QString selectedRowsText() const;
    // Writes every row with the titles in the format above. False (and a warning) when it
    // cannot.
    bool exportCsv(const QString &path);
    // Reads the list to its end (exporting and printing take every row); false after a message.
    bool readWholeList();
    // The context menu's actions, for the menu and for tests.
    QMenu *createContextMenu(QWidget *parent);
    // Replaces the file dialog of "Esporta CSV..." (tests): returns the chosen path, empty to cancel.
    static void setSaveFileChooser(std::function<QString(QWidget *)> chooser);

    // ---- entries that areas add to every list (an export of their own, a record's history):
    // in the context menu, and by their key while the list has the focus. Areas add them once
    // at start-up; every list has them from then on.
    struct ListAction {
        enum Place { Export, Record };   // beside "Esporta CSV...", or last, after a separator
        QString objectName;
        QString text;
        QKeySequence key;                               // none: the menu only
        Place place = Record;
        std::function<bool(RecordGrid &)> available;    // none: always; false hides the entry
        std::function<void(RecordGrid &)> run;
    };
    // An entry with the object name of one already added replaces it.
    static void addListAction(ListAction action);
    static void clearListActions();   // tests

    // ---- finding and sorting: Ctrl+F in the list shows a filter line under it that keeps the
    // rows whose text in a shown column contains what is typed (case and accents ignored; % _ and
    // quotes are plain characters); a click on a column title sorts by that column, a second
    // click the other way. The record set does the work (in the database on a large list), so
    // the current row, the counter and the dialog's rules follow. Both last while the window is
    // open and are forgotten when it closes.
    void setFindEnabled(bool enabled);   // off for a one-line view of a list shown elsewhere
    bool isFindEnabled() const { return m_findEnabled; }
    void showFindLine();
    SearchLine *findLine() const { return m_findLine; }
    // The filter as if typed, applied at once.
    void setFilterText(const QString &text);
    // Sorts by a column as clicks on its title do; -1 for the list's own order.
    void sortBy(int column, Qt::SortOrder order);
    int sortColumn() const { return m_sortColumn; }
    void clearFind();

    // ---- printing (lists that opt in): "Stampa..." in the context menu, and Ctrl+P in the list,
    // print every row as a table (GridPrinter) after the print dialog. The title and the subtitle
    // are asked for at the moment of printing, so they follow what the dialog shows then.
    void setPrintable(std::function<QString()> title, std::function<QString()> subtitle = {});
    bool isPrintable() const { return m_printAction != nullptr; }
    // The title and subtitle a printable list prints with now (empty when it is not printable).
    QString printTitle() const { return m_printTitle ? m_printTitle() : QString(); }
    QString printSubtitle() const { return m_printSubtitle ? m_printSubtitle() : QString(); }
    // Prints as "Stampa..." does; false when not printable, cancelled or failed (with a warning).
    bool print();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void updateGeometries() override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void applyColumns();
    void measureColumns();
    void remeasure();
    void widenFor(int row);   // the columns a row's texts need, wider where they must be
    void followRecordSet();
    void onCurrentRowChanged(const QModelIndex &current);
    bool locked() const;

    RecordGridModel *m_model;
    QMetaObject::Connection m_currentConnection;
    QMetaObject::Connection m_postedConnection;
    bool m_following = false;
    bool m_fitting = false;
    bool m_headerPressed = false;     // a mouse button down on the column titles
    QList<int> m_natural;             // per column: title and texts
    bool m_measureDue = false;        // rows read while hidden: measured when shown
    QList<int> m_titleWidth;          // per column: the title alone
    QHash<QString, int> m_userWidth;  // by field: widths the user dragged
    QHash<QString, ColumnRole> m_roles;   // by field: roles a dialog set
    bool m_rowColours = false;
    void applyView();
    void placeFindBar();

    bool m_findEnabled = true;
    QWidget *m_findBar = nullptr;
    SearchLine *m_findLine = nullptr;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QAction *m_printAction = nullptr;
    std::function<QString()> m_printTitle, m_printSubtitle;
};
