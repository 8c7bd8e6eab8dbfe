/*
 * Seeds a small store through SQL and reads its state back on one borrowed connection. Each
 * seeding insert returns the key the database generated, and that key is kept in a shared table of
 * short names from which later inserts take their foreign keys. Parents therefore have to be
 * seeded before children: the skill before the operator, the types and the operator before stocked
 * parts, a machine before its levels. Nothing here commits, so the caller decides when the seeded
 * rows become permanent. The last method recomputes stock and price from the movements, which lets
 * a test verify the whole store after whatever it did.
 */
#pragma once

// A small store for the store tests: one operator, two part types, parts with stock that
// movements explain (each stock is one receipt), variables, suppliers and a plant
//   M1 - A - B - C,   M2 - D,   M3 without parts.

#include "support/SeedRows.h"
#include "support/Sql.h"

#include "data/Connection.h"
#include "data/DataModule.h"

#include <QHash>
#include <QString>
#include <QVariantList>

struct StoreFixture {
    Connection &c;
    // Keys are the short names given to insert(), such as "OP" or "B6204". An unknown name yields
    // 0 from value(), so a misspelling is bound as key 0 instead of failing at the lookup.
    QHash<QString, int> ids;

    QVariant scalar(const QString &sql, const QVariantList &params = {}) { return Sql::scalar(c, sql, params); }
    void exec(const QString &sql, const QVariantList &params = {}) { Sql::exec(c, sql, params); }
    // The statement has to end in "returning" with the key column, because that single value is
    // how the new key comes back. Reusing a name replaces the key remembered under it.
    int insert(const QString &name, const QString &sql, const QVariantList &params)
    {
        const int id = scalar(sql, params).toInt();
        ids.insert(name, id);
        return id;
    }

    // The type is a name in ids ("BEAR"), not the type's own code ("CUS"). The part's code doubles
    // as its name in ids. Without stock the unit cost stays null, as no receipt has set one.
    int part(const QString &code, const QString &name, const QString &type, double stock, double price,
             const QVariant &reorderPoint = QVariant())
    {
        const int id = insert(code, QStringLiteral("insert into SPARE_PART (ID_SPPTP, \"code\", \"name\", \"quantity\", "
                                                   "\"unit_cost\", \"reorder_point\", ELETMECC) values (?, ?, ?, ?, ?, ?, 'M') "
                                                   "returning ID_SPP"),
                              {ids.value(type), code, name, stock, stock > 0 ? QVariant(price) : QVariant(), reorderPoint});
        // The opening stock needs a matching receipt at the same price, or invariantFaults() would
        // report the part at once: B6204 holds 10 at 2.0 and gets a receipt of 10 at 2.0.
        if (stock > 0)
            exec(QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", QUANTITY, ADDPICK, PRICE) "
                                "values (?, ?, ?, ?, 'A', ?)"),
                 {id, ids.value(QStringLiteral("OP")), QDate(2024, 1, 10), stock, price});
        return id;
    }

    void basics()
    {
        ids.insert(QStringLiteral("SK"), SeedRows::skill(c, QStringLiteral("MEC"), QStringLiteral("MECCANICO")));
        insert(QStringLiteral("OP"), QStringLiteral("insert into OPERATOR (\"first_name\", \"second_name\", \"code\", ID_SK) "
                                                    "values ('MARIO', 'ROSSI', 'OP1', ?) returning ID_OP"),
               {ids.value(QStringLiteral("SK"))});
        insert(QStringLiteral("BEAR"), QStringLiteral("insert into SPP_TYPE (\"code\", \"name\") values ('CUS', 'CUSCINETTI') returning ID_SPPTP"), {});
        insert(QStringLiteral("BELT"), QStringLiteral("insert into SPP_TYPE (\"code\", \"name\") values ('CIN', 'CINGHIE') returning ID_SPPTP"), {});
        part(QStringLiteral("B6204"), QStringLiteral("CUSCINETTO 6204"), QStringLiteral("BEAR"), 10, 2.0, 4.0);
        part(QStringLiteral("B6205"), QStringLiteral("CUSCINETTO 6205"), QStringLiteral("BEAR"), 5, 3.0);
        part(QStringLiteral("V100"), QStringLiteral("CINGHIA V100"), QStringLiteral("BELT"), 0, 0);
        insert(QStringLiteral("DIAM"), QStringLiteral("insert into P_VARIABLE (\"name\", \"symbol\") values ('DIAMETRO', 'mm') returning ID_VAR"), {});
        insert(QStringLiteral("LEN"), QStringLiteral("insert into P_VARIABLE (\"name\", \"symbol\") values ('LUNGHEZZA', 'm') returning ID_VAR"), {});
        insert(QStringLiteral("SUP1"), QStringLiteral("insert into SUPPLIER (\"code\", \"name\") values ('SUP1', 'ALFA SRL') returning ID_SUP"), {});
        insert(QStringLiteral("SUP2"), QStringLiteral("insert into SUPPLIER (\"code\", \"name\") values ('SUP2', 'BETA SPA') returning ID_SUP"), {});
    }

    void plant()
    {
        auto machine = [this](const char *code, const char *name) {
            insert(QLatin1String(code), QStringLiteral("insert into MACHINE (\"code\", \"name\", SHIFTS) values (?, ?, 2) returning ID_MCHN"),
                   {QLatin1String(code), QLatin1String(name)});
        };
        // A first-level row hangs from a machine and a deeper one from the level above. With n = 2
        // and parent "A" the text becomes an insert into LEVEL2 with parent column ID_LV1,
        // returning ID_LV2; arg(n) fills both places of %1 before %2 is filled.
        auto level = [this](int n, const char *parent, const char *code, const char *prefix, const char *name) {
            const QString parentColumn = n == 1 ? QStringLiteral("ID_MCHN") : QStringLiteral("ID_LV%1").arg(n - 1);
            insert(QLatin1String(code),
                   QStringLiteral("insert into LEVEL%1 (\"code\", \"code_prefix\", \"name\", %2) values (?, ?, ?, ?) returning ID_LV%1")
                       .arg(n).arg(parentColumn),
                   {QLatin1String(code), QLatin1String(prefix), QLatin1String(name), ids.value(QLatin1String(parent))});
        };
        machine("M1", "PRESSA");
        level(1, "M1", "A", "M1/A", "MOTORE");
        level(2, "A", "B", "M1/A/B", "ROTORE");
        level(3, "B", "C", "M1/A/B/C", "ALBERO");
        machine("M2", "TORNIO");
        level(1, "M2", "D", "M2/D", "MANDRINO");
        machine("M3", "FRESA");
    }

    double stock(const QString &code)
    {
        return scalar(QStringLiteral("select \"quantity\" from SPARE_PART where \"code\" = ?"), {code}).toDouble();
    }
    // Returned as a QVariant so that a caller can tell a null price from a price of 0.
    QVariant price(const QString &code)
    {
        return scalar(QStringLiteral("select \"unit_cost\" from SPARE_PART where \"code\" = ?"), {code});
    }
    int movements()
    {
        return scalar(QStringLiteral("select count(*) from ADD_PICK")).toInt();
    }
    // The store's invariants: every stock is its receipts minus its withdrawals and never below
    // zero; every current price is the price of the part's latest receipt. Empty when they hold.
    QString invariantFaults()
    {
        QStringList faults;
        Query q(c, QStringLiteral(
                       "select p.\"code\", p.\"quantity\", p.\"unit_cost\", "
                       "(select coalesce(sum(iif(m.ADDPICK = 'A', m.QUANTITY, -m.QUANTITY)), 0) from ADD_PICK m where m.ID_SPP = p.ID_SPP), "
                       "(select first 1 m.PRICE from ADD_PICK m where m.ID_SPP = p.ID_SPP and m.ADDPICK = 'A' "
                       " order by m.\"A_date\" desc, m.ID_ADDPCK desc) "
                       "from SPARE_PART p"));
        q.exec();
        while (q.next()) {
            const QString code = q.value(0).toString();
            const double stock = q.value(1).toDouble(), moved = q.value(3).toDouble();
            // The tolerance absorbs rounding left by summing decimal quantities.
            if (qAbs(stock - moved) > 1e-9)
                faults << QStringLiteral("%1: stock %2, movements %3").arg(code).arg(stock).arg(moved);
            if (stock < 0)
                faults << QStringLiteral("%1: stock below zero").arg(code);
            // A part without receipts has no latest price, so its unit cost is not judged.
            // Receipts of the same day are ranked by their key, the highest being the latest.
            if (!q.value(4).isNull() && q.value(2).toDouble() != q.value(4).toDouble())
                faults << QStringLiteral("%1: price %2, latest receipt %3").arg(code).arg(q.value(2).toDouble()).arg(q.value(4).toDouble());
        }
        return faults.join(QLatin1String("; "));
    }
};
