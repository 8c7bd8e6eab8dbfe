/*
 * Turns a record grid's rows into an .xlsx workbook and hooks that export into the lists' menu.
 * The menu action asks for a path and calls write(), which has the whole list read, lets a Writer
 * build the workbook in a scratch directory, and copies the finished file over the target. Inside
 * the Writer, cells go out strictly from top to bottom, the first library error is remembered, and
 * run() reports it as text, empty meaning success. Failures after the list has been read end in
 * one warning, with the target still untouched. The file chooser is the one piece of state that
 * outlives an export.
 */
#include "XlsxExport.h"

#include "Messages.h"
#include "RecordGrid.h"
#include "WaitCursor.h"
#include "data/RecordSet.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSaveFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cmath>
#include <vector>

namespace {

// A function-local static is built on first use, so a chooser can be set at any point of start-up.
// An empty function means the normal file dialog.
std::function<QString(QWidget *)> &saveFileChooser()
{
    static std::function<QString(QWidget *)> chooser;
    return chooser;
}

constexpr int MostTextLength = 32767;   // what a cell holds
constexpr double WidestColumn = 60;    // in characters; longer texts wrap in Excel's own view

// Excel's rules for a sheet's name: at most 31 characters, none of []:*?/\ .
QString sheetName(const QString &title)
{
    // Cleaning comes before cutting: "Parti/Ricambi" becomes "PartiRicambi", and only then is the
    // length limited. The second trim removes a blank that the cut may have left at the end.
    QString name;
    for (const QChar ch : title)
        if (!QStringLiteral("[]:*?/\\").contains(ch) && ch.unicode() >= 0x20)
            name += ch;
    name = name.trimmed().left(LXW_SHEETNAME_MAX).trimmed();
    // Excel also refuses a sheet name that begins or ends with an apostrophe.
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("Elenco") : name;
}

QByteArray cellText(QString text)
{
    // libxlsxwriter reports an error for a longer string, and through note() that would fail the
    // whole export; cutting the text loses only its tail.
    if (text.size() > MostTextLength)
        text.truncate(MostTextLength);
    return text.toUtf8();
}

// Owns the open workbook for a single run(). A successful close in run() clears m_book, so the
// destructor closes only a workbook that was abandoned on an error.
class Writer {
public:
    Writer(RecordGrid &grid, const QString &file) : m_grid(grid)
    {
        lxw_workbook_options options{};
        // In this mode a row is flushed once a later one is begun, so run() must write its rows in
        // ascending order and never return to an earlier one.
        options.constant_memory = LXW_TRUE;   // rows go to disk as they are written: any list fits
        m_tmpdir = QDir::tempPath().toLocal8Bit();
        options.tmpdir = m_tmpdir.data();
        m_book = workbook_new_opt(QFile::encodeName(file).constData(), &options);
    }
    ~Writer()
    {
        if (m_book)
            workbook_close(m_book);   // frees it; the caller throws the file away
    }

    // Writes the workbook; an empty text, or what went wrong.
    QString run();

private:
    // The format belongs to the workbook and is freed with it, so the pointer must not be used
    // after workbook_close().
    lxw_format *format(std::function<void(lxw_format *)> set)
    {
        lxw_format *f = workbook_add_format(m_book);
        set(f);
        return f;
    }
    // Keeps the first error only, since later ones may merely follow from it.
    void note(lxw_error error)
    {
        if (error != LXW_NO_ERROR && m_error == LXW_NO_ERROR)
            m_error = error;
    }
    void writeText(lxw_row_t row, lxw_col_t col, const QString &text, lxw_format *f = nullptr)
    {
        if (!text.isEmpty())
            note(worksheet_write_string(m_sheet, row, col, cellText(text).constData(), f));
    }

    RecordGrid &m_grid;
    // The options take a bare pointer to these bytes, so they are held here and not in a
    // temporary.
    QByteArray m_tmpdir;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_error m_error = LXW_NO_ERROR;
};

QString Writer::run()
{
    if (!m_book)
        return QStringLiteral("il file non si può creare");
    const RecordGridModel *model = m_grid.recordModel();
    const RecordSet *set = model->recordSet();
    // Maps sheet columns to model columns: with model column 1 of 0, 1, 2 hidden, the list is {0,
    // 2} and sheet column 1 is filled from model column 2.
    QList<int> columns;
    for (int c = 0; c < model->columnCount(); ++c)
        if (!m_grid.isColumnHidden(c))
            columns << c;
    const QString title = m_grid.printTitle().isEmpty() ? m_grid.window()->windowTitle() : m_grid.printTitle();
    const QString period = m_grid.printSubtitle();
    // Rows count from 0. Without a period the title is row 0, row 1 stays blank and the headings
    // are row 2; a period takes row 1 and moves the headings to row 3.
    const lxw_row_t header = period.isEmpty() ? 2 : 3;
    const int rows = model->rowCount();
    // Checked before any cell is written, and in 64 bits so that the sum cannot overflow.
    if (qint64(header) + 1 + rows > LXW_ROW_MAX)
        return QStringLiteral("l'elenco ha %1 righe, più di quante un foglio di Excel ne possa contenere").arg(rows);

    m_sheet = workbook_add_worksheet(m_book, sheetName(title).toUtf8().constData());
    if (!m_sheet)
        return QStringLiteral("il foglio non si può creare");
    lxw_format *titleFormat = format([](lxw_format *f) {
        format_set_bold(f);
        format_set_font_size(f, 14);
    });
    lxw_format *periodFormat = format([](lxw_format *f) { format_set_italic(f); });
    lxw_format *headerFormat = format([](lxw_format *f) {
        format_set_bold(f);
        format_set_bottom(f, LXW_BORDER_THIN);
        format_set_text_wrap(f);
    });
    lxw_format *moneyFormat = format([](lxw_format *f) { format_set_num_format(f, "#,##0.00 \"€\""); });
    lxw_format *dateFormat = format([](lxw_format *f) { format_set_num_format(f, "dd/mm/yyyy"); });
    lxw_format *timeFormat = format([](lxw_format *f) { format_set_num_format(f, "hh:mm"); });

    writeText(0, 0, title, titleFormat);
    if (!period.isEmpty())
        writeText(1, 0, period, periodFormat);
    // Widths are gathered in characters while the cells are written, starting from the headings.
    std::vector<double> widths(size_t(columns.size()), 0);
    for (int i = 0; i < columns.size(); ++i) {
        const QString text = model->headerData(columns.at(i), Qt::Horizontal, Qt::DisplayRole).toString().trimmed();
        writeText(header, lxw_col_t(i), text, headerFormat);
        widths[size_t(i)] = text.size();
    }

    for (int row = 0; row < rows; ++row) {
        const lxw_row_t at = header + 1 + lxw_row_t(row);
        for (int i = 0; i < columns.size(); ++i) {
            const int column = columns.at(i);
            const lxw_col_t col = lxw_col_t(i);
            const QString shown = model->data(model->index(row, column), Qt::DisplayRole).toString();
            widths[size_t(i)] = std::max(widths[size_t(i)], double(shown.size()));
            // A column without a field behind it has no typed value, so its displayed text is
            // exported.
            const int f = model->columns().at(column).fieldIndex;
            if (!set || f < 0) {
                writeText(at, col, shown);
                continue;
            }
            const FieldDef &def = set->field(f);
            const QVariant v = set->value(row, f);
            // A null stays an empty cell, not a zero or an empty string.
            if (!v.isValid() || v.isNull())
                continue;
            switch (def.type) {
            case FieldType::Integer:
            case FieldType::Double: {
                const double number = v.toDouble();
                if (!std::isfinite(number)) {   // a sum beyond any number: as the list shows it
                    writeText(at, col, shown);
                    break;
                }
                note(worksheet_write_number(m_sheet, at, col, number,
                                            def.format == DisplayFormat::Money ? moneyFormat : nullptr));
                break;
            }
            case FieldType::Date: {
                const QDate day = v.toDate();
                // Excel's calendar starts in 1900; a day outside its range is written as text so
                // that it does not fail the export.
                if (!day.isValid() || day.year() < 1900 || day.year() > 9999) {
                    writeText(at, col, shown);
                    break;
                }
                lxw_datetime when{day.year(), day.month(), day.day(), 0, 0, 0};
                note(worksheet_write_datetime(m_sheet, at, col, &when, dateFormat));
                // "dd/mm/yyyy" takes 10 characters, even if the list shows the day in a shorter
                // form.
                widths[size_t(i)] = std::max(widths[size_t(i)], 10.0);
                break;
            }
            case FieldType::Time:
                // Excel stores a time as a fraction of a day: 06:00 is 21600000 / 86400000 = 0.25.
                note(worksheet_write_number(m_sheet, at, col, v.toTime().msecsSinceStartOfDay() / 86400000.0, timeFormat));
                break;
            case FieldType::String:
                writeText(at, col, shown);
                break;
            }
        }
        if (m_error != LXW_NO_ERROR)
            break;
    }
    // Two characters of margin, then the cap: a longest text of 10 gives 12, one of 80 gives 60.
    for (int i = 0; i < columns.size(); ++i)
        note(worksheet_set_column(m_sheet, lxw_col_t(i), lxw_col_t(i), std::min(widths[size_t(i)] + 2, WidestColumn),
                                  nullptr));
    worksheet_freeze_panes(m_sheet, header + 1, 0);
    // Without columns, size() - 1 would wrap to a huge unsigned column number.
    if (!columns.isEmpty())
        note(worksheet_autofilter(m_sheet, header, 0, header + lxw_row_t(rows), lxw_col_t(columns.size() - 1)));
    if (m_error != LXW_NO_ERROR)
        return QString::fromUtf8(lxw_strerror(m_error));
    const lxw_error closed = workbook_close(m_book);
    // workbook_close() frees the workbook even when it fails, so the pointer is cleared to keep
    // the destructor from closing it again.
    m_book = nullptr;
    return closed == LXW_NO_ERROR ? QString() : QString::fromUtf8(lxw_strerror(closed));
}

} // namespace

bool XlsxExport::write(RecordGrid &grid, const QString &path)
{
    // Comes first because run() takes its row count from the model.
    if (!grid.readWholeList())
        return false;
    WaitCursor wait;
    auto refuse = [&](const QString &why) {
        Messages::warning(QStringLiteral("Impossibile scrivere il file %1: %2").arg(path, why), &grid);
        return false;
    };
    // Written apart first: the file at `path` is replaced only by a complete workbook.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return refuse(scratch.errorString());
    const QString made = scratch.filePath(QStringLiteral("elenco.xlsx"));
    QString problem;
    {
        // The block destroys the writer, and so closes an abandoned workbook, before the scratch
        // directory is removed.
        Writer writer(grid, made);
        problem = writer.run();
    }
    if (!problem.isEmpty())
        return refuse(problem);
    QFile workbook(made);
    // Any return before commit() discards what was written here and leaves an existing file at
    // `path` alone.
    QSaveFile file(path);
    if (!workbook.open(QIODevice::ReadOnly))
        return refuse(workbook.errorString());
    // Unbuffered: a disk that fills up fails the write that meets it (a buffered last piece that
    // fails as the file closes would still let the commit through, cut short).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return refuse(file.errorString());
    std::vector<char> buffer(256 * 1024);
    // read() gives 0 at the end of the file and a negative number on an error, so the two are told
    // apart.
    for (;;) {
        const qint64 got = workbook.read(buffer.data(), qint64(buffer.size()));
        if (got < 0)
            return refuse(workbook.errorString());
        if (got == 0)
            break;
        if (file.write(buffer.data(), got) != got)
            return refuse(file.errorString());
    }
    if (!file.commit())
        return refuse(file.errorString());
    return true;
}

void XlsxExport::setSaveFileChooser(std::function<QString(QWidget *)> chooser)
{
    saveFileChooser() = std::move(chooser);
}

void XlsxExport::addToEveryList()
{
    RecordGrid::ListAction action;
    action.objectName = QStringLiteral("exportXlsxAction");
    action.text = QStringLiteral("Esporta Excel…");
    action.place = RecordGrid::ListAction::Export;
    action.run = [](RecordGrid &grid) {
        QString path = saveFileChooser() ? saveFileChooser()(&grid)
                                         : QFileDialog::getSaveFileName(&grid, QStringLiteral("Esporta Excel"), QString(),
                                                                        QStringLiteral("Cartella di lavoro Excel (*.xlsx)"));
        if (path.isEmpty())
            return;
        // "elenco" becomes "elenco.xlsx", while "Elenco.XLSX" is kept as typed.
        if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
            path += QStringLiteral(".xlsx");
        write(grid, path);
    };
    RecordGrid::addListAction(std::move(action));
}
