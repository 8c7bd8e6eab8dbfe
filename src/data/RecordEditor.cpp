/*
 * Builds the insert, update and delete statements of a table and runs them for one row of a record
 * set. UpdateSql::forTable() names the parameters after the columns, and bindRow() relies on those
 * names to match them with the set's fields. Updates and deletes carry the old values in their
 * WHERE clause, so a count of zero affected rows is the sign of a conflict, which staleRowError()
 * then explains. The statements must be set with setUpdateSql() before a row is written, and
 * begin() must supply the old values before modify().
 */
#include "RecordEditor.h"
#include "Connection.h"
#include "DbError.h"
#include "Sql.h"

UpdateSql UpdateSql::forTable(const QString &name, const TableDef &table)
{
    UpdateSql u;
    // Only the address of the definition is kept, so the table must outlive this object.
    u.name = name;
    u.table = &table;
    QStringList columns, values, sets, where, keys;
    // Key columns are in the SET list too, so an edit can change a key: the new value goes to
    // :ID_PLAN, say, while the row is still found by :OLD_ID_PLAN.
    for (const ColumnDef &c : table.columns) {
        columns << quotedIdentifier(c.name);
        values << QLatin1Char(':') + c.name;
        sets << quotedIdentifier(c.name) + QLatin1String(" = :") + c.name;
    }
    for (const QString &k : table.keys) {
        where << quotedIdentifier(k) + QLatin1String(" = :OLD_") + k;
        keys << quotedIdentifier(k);
    }
    // Modify and delete apply only to the row as this desk read it: every other column must
    // still hold the value read (null equal to null). A row changed or deleted by another desk
    // since then is left alone and the caller is told (no rows affected).
    for (const ColumnDef &c : table.columns)
        if (!table.keys.contains(c.name))
            where << quotedIdentifier(c.name) + QLatin1String(" IS NOT DISTINCT FROM :OLD_") + c.name;
    u.insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                      .arg(quotedIdentifier(table.name), columns.join(QLatin1String(", ")),
                           values.join(QLatin1String(", ")), keys.join(QLatin1String(", ")));
    u.modifySql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                      .arg(quotedIdentifier(table.name), sets.join(QLatin1String(", ")),
                           where.join(QLatin1String(" AND ")));
    u.deleteSql = QStringLiteral("DELETE FROM %1 WHERE %2")
                      .arg(quotedIdentifier(table.name), where.join(QLatin1String(" AND ")));
    return u;
}

// Parameters named after a data field take the row's value, "OLD_" + field the old value.
void RecordEditor::bindRow(Query &query, const QVector<QVariant> &row, const QVector<QVariant> &old) const
{
    for (const QString &p : query.parameterNames()) {
        if (p.isEmpty())
            continue;
        // Tested first, and left with `continue`, so an old-value parameter is not also matched
        // against the current row. "OLD_ID_PLAN" becomes "ID_PLAN" and takes its value from `old`.
        if (p.startsWith(QLatin1String("OLD_"))) {
            const QString column = p.mid(4);
            for (int f = 0; f < m_fields.count(); ++f)
                if (m_fields.at(f).name.toUpper() == column && m_fields.at(f).kind == FieldKind::Data)
                    query.bind(p, old.value(f));
            continue;
        }
        // Field names are upper-cased for the comparison, so a match needs the parameter name in
        // upper case. Only data fields count: a lookup or calculated field of the same name must
        // not supply the value. A position outside the row gives an invalid QVariant.
        for (int f = 0; f < m_fields.count(); ++f)
            if (m_fields.at(f).name.toUpper() == p && m_fields.at(f).kind == FieldKind::Data)
                query.bind(p, row.value(f));
    }
}

QVector<QPair<int, QVariant>> RecordEditor::insert(const QVector<QVariant> &row) const
{
    QVector<QPair<int, QVariant>> returned;
    Query query(m_connection, m_update->insertSql);
    // No old values are needed, as the insert has no OLD_ parameters.
    bindRow(query, row, {});
    query.exec();
    if (query.next()) {
        for (int c = 0; c < query.columnCount(); ++c) {
            // Returned columns are matched by name, and one without a field in the set is skipped.
            // `row` itself stays unchanged; the caller has to put the returned key into it.
            const int f = m_fields.indexOf(query.columnName(c));
            if (f >= 0)
                returned.append({f, RecordFields::coerce(m_fields.at(f), query.value(c))});
        }
    }
    return returned;
}

void RecordEditor::modify(const QVector<QVariant> &row) const
{
    Query query(m_connection, m_update->modifySql);
    bindRow(query, row, m_old);
    query.exec();
    if (query.rowsAffected() == 0)
        throw staleRowError(m_old, true);
}

void RecordEditor::remove(const QVector<QVariant> &row) const
{
    Query query(m_connection, m_update->deleteSql);
    // The row serves as its own old values, so a delete needs no begin(): it succeeds only if the
    // table still holds what `row` holds.
    bindRow(query, row, row);
    query.exec();
    if (query.rowsAffected() == 0)
        throw staleRowError(row, false);
}

DbError RecordEditor::staleRowError(const QVector<QVariant> &old, bool modifying) const
{
    // Tell a row that is gone from one that another desk changed.
    const TableDef &table = *m_fields.table();
    QStringList where;
    for (const QString &k : table.keys)
        where << quotedIdentifier(k) + QLatin1String(" = :") + k;
    Query probe(m_connection, QStringLiteral("select count(*) from %1 where %2")
                                  .arg(quotedIdentifier(table.name), where.join(QLatin1String(" and "))));
    for (const QString &k : table.keys)
        probe.bind(k, old.value(m_fields.indexOf(k)));
    // Looks by key alone. If the key is still there, another column must have made the statement
    // miss, so the row counts as changed; a row deleted and entered again under the same key does
    // too.
    const bool exists = probe.scalar().toInt() > 0;
    const QString what = exists ? QStringLiteral("modificato") : QStringLiteral("eliminato");
    // A failed modify leaves edits on screen, so its message asks to cancel them first; a failed
    // delete only asks to reopen the data.
    if (modifying)
        return DbError(QStringLiteral("Il record è stato %1 da un'altra postazione dopo che è stato letto: "
                                      "le modifiche non sono state salvate.\n"
                                      "Annullare e riaprire i dati per vedere il record com'è ora.")
                           .arg(what));
    return DbError(QStringLiteral("Il record è stato %1 da un'altra postazione dopo che è stato letto: "
                                  "non è stato eliminato.\nRiaprire i dati per vedere il record com'è ora.")
                       .arg(what));
}
