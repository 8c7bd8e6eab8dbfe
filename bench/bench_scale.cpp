// What the user waits for on the large plant: every window that shows a list opening on its first
// screenful (prepared as Execute prepares it, shown and painted), the last movement reached, a
// filter over the ten-year register, a search across every functional part; and what a row
// held in memory costs. Each has its limit in seconds; the floor is a plain read of the same
// first rows (or of every row, for the last one).

#include "BenchSupport.h"

#include "data/Clock.h"

#include "app/AreaRegistration.h"
#include "app/CmmsDialog.h"
#include "app/RecordCounter.h"
#include "app/EditorDialog.h"
#include "app/LongWork.h"
#include "app/Messages.h"
#include "app/SearchLine.h"
#include "app/RecordGrid.h"
#include "app/TMAINdlg.h"
#include "app/TSysUserDlg.h"
#include "app/Navigator.h"
#include "assets/AssetLists.h"
#include "assets/TFLdlg.h"
#include "assets/TFLselectDlg.h"
#include "reference/TOPEdlg.h"
#include "reference/TP_VARIABLEDlg.h"
#include "reference/TSKILLdlg.h"
#include "reference/TSPP_TYPEdlg.h"
#include "reference/TSUPPLIERDlg.h"
#include "stores/TSPPadvDlg.h"
#include "workorders/TWODetailDlg.h"
#include "workorders/TWOSTATUSDlg.h"
#include "workorders/TWOdlg.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSet>

namespace {

constexpr double FirstScreen = 0.3;   // a window shows its first rows
constexpr double LastRow = 1.0;       // the last of the movements
constexpr double Answer = 0.1;        // a filter or a search answers
constexpr double FilterShown = 0.2;   // a filter typed, or a work order's details, shown
constexpr int ScreenRows = 40;

// The record sets of a window's lists, each once, and what their rows cost.
QString heldText(QWidget *window)
{
    QSet<RecordSet *> sets;
    for (RecordGrid *grid : window->findChildren<RecordGrid *>())
        if (grid->recordSet() && grid->recordSet()->isActive())
            sets.insert(grid->recordSet());
    qint64 rows = 0, bytes = 0, shown = 0;
    for (RecordSet *set : std::as_const(sets)) {
        rows += set->rowsHeld();
        bytes += set->bytesHeld();
        shown += set->recordCount();
    }
    return QStringLiteral("%1 lists, %2 rows, %3 held, %4 bytes a row held")
        .arg(sets.size())
        .arg(shown)
        .arg(rows)
        .arg(rows > 0 ? bytes / rows : 0);
}

// The floor of a window: the first screenful of each of its lists, read plainly with the lists'
// own statements and parameters.
QString firstRowsRead(Connection &c, QWidget *window)
{
    QSet<RecordSet *> sets;
    for (RecordGrid *grid : window->findChildren<RecordGrid *>())
        if (grid->recordSet() && grid->recordSet()->isActive())
            sets.insert(grid->recordSet());
    int rows = 0;
    for (RecordSet *set : std::as_const(sets)) {
        if (set->sql().trimmed().startsWith(QLatin1String("with"), Qt::CaseInsensitive))
            continue;
        Query q(c, QStringLiteral("select first %1 * from (%2)").arg(ScreenRows).arg(set->sql()));
        const QStringList names = q.parameterNames();
        for (int i = 0; i < names.size(); ++i)
            q.bind(i, set->param(names.at(i)));
        q.exec();
        while (q.next())
            ++rows;
    }
    return QStringLiteral("%1 lists, %2 rows").arg(sets.size()).arg(rows);
}

// Opens the window as Execute does (its preparation as long work, without its modal loop) and
// paints it once.
QString openAndPaint(CmmsDialog *dialog, const std::function<bool()> &prepare)
{
    bool prepared = false;
    {
        LongWork work(dialog);
        prepared = prepare() && !work.cancelled();
    }
    if (!prepared)
        return QStringLiteral("not prepared");
    dialog->show();
    dialog->grab();   // every list paints its first screenful: those rows are read
    return heldText(dialog);
}

// A window's message goes to the standard error instead of a box nobody can close.
class PrintedMessages : public Messages::Sink {
public:
    void show(Messages::Kind, const QString &text, QWidget *) override
    {
        QTextStream(stderr) << "message: " << text << "\n";
    }
    bool confirm(const QString &text, QWidget *) override
    {
        QTextStream(stderr) << "question (no): " << text << "\n";
        return false;
    }
};

// The floor of a filter over the register: its first screenful found by a plain read.
QString firstFound(Connection &c, const QDate &firstDay, const QString &word)
{
    return QStringLiteral("%1 rows").arg(
        readAll(c, QStringLiteral("select first %1 * from WORK_ORDER where \"start_date\" between ? and ? "
                                  "and \"short_descr\" containing ? order by \"start_date\"")
                       .arg(ScreenRows),
                {firstDay, Clock::today(), word})
            .size());
}

QString rowsText(RecordSet *set)
{
    return QStringLiteral("%1 rows held, %2 bytes a row (limit 400)")
        .arg(set->rowsHeld())
        .arg(set->rowsHeld() ? set->bytesHeld() / set->rowsHeld() : 0);
}

// The program's windows, created once as at start-up by the first paths below.
TMAINdlg *shell = nullptr;

const BenchPaths windows(10, [](std::vector<Path> &paths, BenchContext &context) {
    TDataModule1 &dm = context.dm;
    Connection &c = context.c;
    // The program's windows, created once as at start-up.
    static PrintedMessages printed;
    Messages::setSink(&printed);
    if (!shell) {
        shell = new TMAINdlg;
        DialogRegistry &registry = shell->dialogs();
        registry.add(QStringLiteral("TSysUserDlg"), new TSysUserDlg(shell));
        registry.add(QStringLiteral("TOPEdlg"), new TOPEdlg(shell));
        registry.add(QStringLiteral("TSKILLdlg"), new TSKILLdlg(shell));
        registry.add(QStringLiteral("TSUPPLIERDlg"), new TSUPPLIERDlg(shell));
        registry.add(QStringLiteral("TSPP_TYPEdlg"), new TSPP_TYPEdlg(shell));
        registry.add(QStringLiteral("TP_VARIABLEDlg"), new TP_VARIABLEDlg(shell));
        registry.add(QStringLiteral("TFLdlg"), new TFLdlg(shell));
        registry.add(QStringLiteral("TFLselectDlg"), new TFLselectDlg(shell));
        registerWorkOrderDialogs(*shell);
        registerStoreDialogs(*shell);
        registerBudgetDialogs(*shell);
        registerAnalysisDialogs(*shell);
        registerOverviewDialogs(*shell);
        registerMaintenanceDialogs(*shell);
    }
    DialogRegistry &registry = shell->dialogs();

    const int openOrder = Query(c, QStringLiteral("select max(ID_WO) from WORK_ORDER where STATUS = 'O'")).scalar().toInt();
    const int part = Query(c, QStringLiteral("select min(ID_SPP) from SPARE_PART")).scalar().toInt();
    const QString machine = Query(c, QStringLiteral("select min(\"code\") from MACHINE")).scalar().toString();
    Query range(c, QStringLiteral("select min(\"start_date\"), max(\"start_date\") from WORK_ORDER"));
    range.exec();
    range.next();
    const QDate firstDay = range.value(0).toDate();

    // Each path starts from a desk with no window open: a window left open would follow every
    // list it shows as later paths move them.
    auto closeWindows = [windows = &registry] {
        for (const QString &name : windows->names())
            if (CmmsDialog *d = windows->dialog(name))
                d->hide();
    };

    // ---- every window with a list, on its first screenful
    const QStringList names = registry.names();
    for (const QString &name : names) {
        CmmsDialog *dialog = registry.dialog(name);
        if (!dialog || dialog->findChildren<RecordGrid *>().isEmpty() || name == QLatin1String("TPMExecDlg"))
            continue;   // (the execution of a plan opens from the due list, for one plan)
        std::function<bool()> prepare = [dialog] { return dialog->prepare(); };
        if (auto *details = qobject_cast<TWODetailDlg *>(dialog))
            prepare = [details, openOrder] { return details->prepareFor(openOrder); };
        else if (auto *partDetails = qobject_cast<TSPPadvDlg *>(dialog))
            prepare = [partDetails, part] { return partDetails->prepareFor(part); };
        else if (auto *failures = qobject_cast<TWOSTATUSDlg *>(dialog))
            prepare = [failures, machine] { return failures->prepareFor(machine); };
        Path p{QStringLiteral("window %1").arg(name), [dialog, prepare] { return openAndPaint(dialog, prepare); }, {},
               [&c, dialog] { return firstRowsRead(c, dialog); }};
        p.limit = FirstScreen;
        if (name == QLatin1String("TPMDueDlg"))
            p.target = QStringLiteral("the due list (Scadenzario) opens");
        p.setup = [closeWindows, &dm] {
            closeWindows();
            dm.rollback();   // each opening starts from the committed plant, as after a closing
        };
        paths.push_back(p);
    }

    // ---- the movements: the first screenful (above), then the last movement
    {
        CmmsDialog *movements = registry.dialog(QStringLiteral("TADD_PICKDlg"));
        RecordSet *set = dm.ZQueryADD_PICK;
        Path p{QStringLiteral("  movements: last row reached"),
               [set] {
                   set->last();
                   return QStringLiteral("%1 rows, the last %2").arg(set->recordCount()).arg(set->asInt(QStringLiteral("ID_ADDPCK")));
               },
               {},
               [&c] {
                   const Rows rows = readAll(c, QStringLiteral("select ID_ADDPCK from ADD_PICK order by \"A_date\""));
                   return QStringLiteral("%1 rows, the last %2").arg(rows.size()).arg(rows.empty() ? 0 : rows.back().front().toInt());
               }};
        p.limit = LastRow;
        p.setup = [movements, set, closeWindows] {
            closeWindows();
            movements->prepare();
            movements->show();
            movements->grab();
            (void)set;
        };
        paths.push_back(p);

        // From the last row, some pages up (past the last rows read by the jump).
        Path up{QStringLiteral("  movements: pages up from the last"),
                [set] {
                    const int row = set->recordCount() - 250;
                    return QStringLiteral("row %1: %2").arg(row + 1).arg(set->value(row, QStringLiteral("ID_ADDPCK")).toInt());
                },
                {},
                [&c] {
                    const int count = Query(c, QStringLiteral("select count(*) from ADD_PICK")).scalar().toInt();
                    const Rows rows = readAll(c, QStringLiteral("select ID_ADDPCK from ADD_PICK order by \"A_date\" rows ? to ?"),
                                              {count - 249, count});
                    return QStringLiteral("row %1: %2").arg(count - 249).arg(rows.empty() ? 0 : rows.front().front().toInt());
                }};
        up.limit = FirstScreen;
        up.setup = [p, set] {
            p.setup();
            set->last();
        };
        paths.push_back(up);

        // "Ins" right after Ctrl+Fine: the new row shows at once, the list not read to its end.
        auto *movementsDialog = qobject_cast<EditorDialog *>(movements);
        Path insert{QStringLiteral("  movements: Ins after Ctrl+Fine"),
                    [movementsDialog, set] {
                        movementsDialog->navigator()->click(Navigator::Insert);
                        movementsDialog->grab();
                        return QStringLiteral("inserting %1, row %2 of %3; %4")
                            .arg(set->state() == RecordSet::Insert)
                            .arg(set->recNo())
                            .arg(set->recordCount())
                            .arg(rowsText(set));
                    },
                    {},
                    [&c] { return QStringLiteral("%1 rows").arg(readAll(c, QStringLiteral("select first 200 * from ADD_PICK order by \"A_date\" desc")).size()); }};
        insert.limit = FirstScreen;
        insert.target = QStringLiteral("movements: Ins after Ctrl+Fine shows the new row");
        insert.setup = [p, movementsDialog] {
            p.setup();
            QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            QApplication::sendEvent(movementsDialog->grid(), &end);
            movementsDialog->grab();
        };
        insert.after = [movementsDialog] { movementsDialog->navigator()->click(Navigator::Cancel); };
        paths.push_back(insert);

        // Every movement read in order (scrolled through), and what the rows held cost.
        Path whole{QStringLiteral("  movements: every row read"),
                   [set] {
                       set->fetchAll();
                       return rowsText(set);
                   },
                   {}, {}};
        whole.setup = p.setup;
        paths.push_back(whole);
    }

    // ---- the register over ten years: opening, a filter, an asset
    {
        auto *reg = registry.get<TWOdlg>(QStringLiteral("TWOdlg"));
        RecordSet *set = dm.ZQuery_WORK_ORDER;
        auto tenYears = [reg, firstDay] {
            {
                const QSignalBlocker block(reg->DateTimePicker3);
                reg->DateTimePicker3->setDate(Clock::today().addMonths(-1));
            }
            reg->DateTimePicker3->setDate(firstDay);   // the list read again for the period
            reg->grab();
            return heldText(reg);
        };
        Path open{QStringLiteral("Modulo Guasto: ten years"), tenYears, {},
                  [&c, firstDay] {
                      return QStringLiteral("%1 rows").arg(
                          readAll(c, QStringLiteral("select first %1 * from WORK_ORDER where \"start_date\" between ? and ? "
                                                    "order by \"start_date\"").arg(ScreenRows),
                                  {firstDay, Clock::today()})
                              .size());
                  }};
        open.limit = FirstScreen;
        open.setup = [reg, &dm, closeWindows] {
            closeWindows();
            dm.rollback();
            reg->prepare();
            reg->show();
        };
        paths.push_back(open);

        const QString word = Query(c, QStringLiteral("select first 1 \"short_descr\" from WORK_ORDER order by ID_WO"))
                                 .scalar().toString().section(QLatin1Char(' '), 0, 0).toLower();
        Path filter{QStringLiteral("  filter \"%1\" over ten years").arg(word),
                    [reg, word] {
                        reg->grid()->setFilterText(word);
                        reg->grab();
                        return heldText(reg);
                    },
                    {},
                    [&c, firstDay, word] { return firstFound(c, firstDay, word); }};
        filter.limit = Answer;
        filter.setup = [reg, tenYears, firstDay] {
            reg->grid()->clearFind();
            if (reg->DateTimePicker3->date() != firstDay)
                tenYears();
        };
        paths.push_back(filter);

        // The same as the user does it: Ctrl+F, a word typed key by key into the filter line and
        // Invio, the current row (the first of the period) not among the rows found. Then
        // "DETTAGLI" on the first work order found, timed until its window shows.
        const QString other = Query(c, QStringLiteral("select first 1 \"short_descr\" from WORK_ORDER where \"short_descr\" "
                                                      "not starting with :W order by ID_WO"))
                                  .bind(QStringLiteral("W"), word.toUpper())
                                  .scalar().toString().section(QLatin1Char(' '), 0, 0).toLower();
        auto typeFilter = [reg](const QString &text) {
            QKeyEvent find(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
            QApplication::sendEvent(reg->grid(), &find);
            SearchLine *line = reg->grid()->findLine();
            for (const QChar ch : text) {
                QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(line, &key);
            }
        };
        Path typing{QStringLiteral("  typing \"%1\" and Invio over ten years").arg(other),
                    [reg] {
                        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                        QApplication::sendEvent(reg->grid()->findLine(), &enter);
                        reg->grab();
                        return heldText(reg) + QStringLiteral("; ") + reg->Records->text();
                    },
                    {},
                    [&c, firstDay, other] { return firstFound(c, firstDay, other); }};
        typing.limit = FilterShown;
        typing.target = QStringLiteral("register, ten years: a typed filter's first rows");
        typing.setup = [reg, tenYears, firstDay, typeFilter, other, &dm] {
            dm.rollback();   // as the register opens: nothing written in the transaction
            reg->grid()->clearFind();
            if (reg->DateTimePicker3->date() != firstDay)
                tenYears();
            reg->recordSet()->first();
            typeFilter(other);
        };
        paths.push_back(typing);

        auto shownAfter = std::make_shared<double>(0);
        auto clicked = std::make_shared<QElapsedTimer>();
        Path details{QStringLiteral("  DETTAGLI of the filtered register"),
                     [reg, clicked] {
                         clicked->start();
                         reg->DetailBtn->click();
                         return QStringLiteral("%1 rows shown").arg(reg->recordSet()->recordCount());
                     },
                     {},
                     [&c, firstDay, other] { return firstFound(c, firstDay, other); }};
        details.limit = FilterShown;
        details.target = QStringLiteral("register: DETTAGLI of a filtered register opens");
        details.clock = [shownAfter] { return *shownAfter; };
        details.setup = [reg, typing, shownAfter, clicked] {
            if (reg->grid()->findLine()->text().isEmpty() || !reg->recordSet()->hasView()) {
                typing.setup();
                typing.ours();
            }
            reg->setDetailsRunner([shownAfter, clicked](TWODetailDlg &d, int id) {
                bool shown = false;
                {
                    LongWork work(&d);
                    shown = d.prepareFor(id) && !work.cancelled();
                }
                if (shown) {
                    d.show();
                    d.grab();
                }
                *shownAfter = double(clicked->nsecsElapsed()) / 1e9;
                d.hide();
                return false;   // closed with Cancel: the register rolls back
            });
        };
        details.after = [reg] { reg->setDetailsRunner({}); };
        paths.push_back(details);

        Path asset{QStringLiteral("  machine %1 over ten years").arg(machine),
                   [reg, machine] {
                       reg->AssetFilter->setText(machine);
                       emit reg->AssetFilter->confirmed();
                       reg->grab();
                       return heldText(reg);
                   },
                   {},
                   [&c, firstDay, machine] {
                       return QStringLiteral("%1 rows").arg(
                           readAll(c, QStringLiteral("select first %1 * from WORK_ORDER where \"start_date\" between ? and ? "
                                                     "and (\"code_prefix\" = ? or \"code_prefix\" starting with ?) "
                                                     "order by \"start_date\"")
                                          .arg(ScreenRows),
                                   {firstDay, Clock::today(), machine, machine + QLatin1Char('/')})
                               .size());
                   }};
        asset.limit = Answer;
        asset.setup = [reg] {
            reg->grid()->clearFind();
            reg->AssetFilter->setText(QString());
            emit reg->AssetFilter->confirmed();
        };
        paths.push_back(asset);

        Path whole{QStringLiteral("  register: every row read"),
                   [set] {
                       set->fetchAll();
                       return rowsText(set);
                   },
                   {}, {}};
        whole.setup = [reg, set] {
            reg->AssetFilter->setText(QString());
            emit reg->AssetFilter->confirmed();
            set->refresh();
        };
        paths.push_back(whole);
    }

    // ---- the failed-part selector's search across every machine and part
    {
        const QString word = Query(c, QStringLiteral("select first 1 \"name\" from LEVEL3 order by ID_LV3"))
                                 .scalar().toString().section(QLatin1Char(' '), 0, 0).toLower();
        Path search{QStringLiteral("search \"%1\" in every part").arg(word),
                    [&c, word] {
                        const auto hits = AssetLists::find(c, word, 51);
                        return QStringLiteral("%1 found").arg(hits.size());
                    },
                    {},
                    [&c, word] {
                        size_t found = 0;
                        for (const char *table : {"LEVEL1", "LEVEL2", "LEVEL3"})
                            found += readAll(c, QStringLiteral("select first 51 * from %1 where \"name\" containing ?")
                                                    .arg(QLatin1String(table)),
                                             {word})
                                         .size();
                        return QStringLiteral("%1 rows").arg(found);
                    }};
        search.limit = Answer;
        search.setup = closeWindows;   // and the paths after it find no window open
        paths.push_back(search);
    }
});

} // namespace

CmmsDialog *benchWindow(const QString &name)
{
    return shell ? shell->dialogs().dialog(name) : nullptr;
}
