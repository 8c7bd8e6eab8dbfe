#include "labels/CodeLookup.h"

#include "data/Connection.h"

#include <QStringList>

namespace {

// The longest code any of the tables holds (a part's full code, a spare part's code).
constexpr int LongestCode = 100;

// The parameter as a text of its own length: compared with a short column, it would take that
// column's length and a longer scan would fail instead of finding nothing.
const QString Scanned = QStringLiteral("cast(:C as varchar(100) character set utf8)");
const QString Upper = QStringLiteral("cast(:U as varchar(100) character set utf8)");

QString sameCode(const QString &column)
{
    return QStringLiteral("(%1 = %2 or %1 = %3)").arg(column, Scanned, Upper);
}

} // namespace

QList<CodeLookup::Match> CodeLookup::find(Connection &connection, const QString &code, Kinds kinds)
{
    QList<Match> found;
    const QString text = code.trimmed();
    if (text.isEmpty() || text.size() > LongestCode)
        return found;
    QStringList parts;
    if (kinds & Machine)
        parts << QStringLiteral("select 1, 0, ID_MCHN, cast(\"code\" as varchar(100)), \"name\", cast(null as integer) "
                                "from MACHINE where ")
                + sameCode(QStringLiteral("\"code\""));
    // A machine's code never holds "/", a part's full code always does.
    if (kinds & Part && text.contains(QLatin1Char('/')))
        for (int level = 1; level <= 3; ++level)
            parts << QStringLiteral("select 2, %1, ID_LV%1, \"code_prefix\", \"name\", null from LEVEL%1 where ").arg(level)
                    + sameCode(QStringLiteral("\"code_prefix\""));
    if (kinds & SparePart)
        parts << QStringLiteral("select 4, 0, ID_SPP, \"code\", \"name\", ID_SPPTP from SPARE_PART where ")
                + sameCode(QStringLiteral("\"code\""));
    if (parts.isEmpty())
        return found;
    Query query(connection, parts.join(QStringLiteral(" union all ")));
    query.bind(QStringLiteral("C"), text);
    query.bind(QStringLiteral("U"), text.toUpper());
    query.exec();
    while (query.next()) {
        Match m;
        m.kind = Kind(query.value(0).toInt());
        m.level = query.value(1).toInt();
        m.key = query.value(2);
        m.code = query.value(3).toString();
        m.name = query.value(4).toString();
        m.typeKey = query.value(5);
        found << m;
    }
    return found;
}

QString CodeLookup::unknownText(const QString &code, Kinds kinds)
{
    QString what;
    if (kinds == SparePart)
        what = QStringLiteral("nessuna parte di ricambio");
    else if (!(kinds & SparePart))
        what = QStringLiteral("nessuna macchina o parte funzionale");
    else
        what = QStringLiteral("nessuna macchina, parte funzionale o parte di ricambio");
    QString shown = code.trimmed();
    if (shown.size() > 60)
        shown = shown.left(60) + QChar(0x2026);   // a scan of something else altogether
    return QStringLiteral("Il codice letto \"%1\" non corrisponde a %2.").arg(shown, what);
}
