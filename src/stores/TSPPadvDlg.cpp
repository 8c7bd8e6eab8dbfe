/*
 * Edits two independent lists for one spare part side by side: its variables with their values,
 * and its suppliers with their codes. prepareFor() keeps the part's key and opens both sets
 * filtered by it; Execute() runs that first and shows the dialog only if it succeeded. Each list
 * has its own navigator, whose hook checks the entry before Post, looks for a duplicate through
 * exists() and stamps the part's key on a new row. The variables use the grid, navigator and hook
 * inherited from EditorDialog, while the suppliers get their own.
 */
#include "TSPPadvDlg.h"


#include "app/CheckedEdit.h"
#include "app/Messages.h"
#include "app/RecordGrid.h"
#include "data/DataModule.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString TSPPadvDlg::noVariableMessage()
{
    return QStringLiteral("Scegliere la variabile!");
}

QString TSPPadvDlg::noSupplierMessage()
{
    return QStringLiteral("Scegliere il fornitore!");
}

TSPPadvDlg::TSPPadvDlg(QWidget *parent) : EditorDialog(parent)
{
    setObjectName(QStringLiteral("SPPadvDlg"));
    setWindowTitle(QStringLiteral("Fornitori e Variabili caratteristiche"));
    TDataModule1 *dm = DataModule1;
    RecordSet *vars = dm->ZQuery_PART_VAR;
    RecordSet *sups = dm->ZQuery_PART_SUPPLY;
    // The inherited grid() and navigator() serve this set, so beforeAction() covers the variables
    // alone.
    setRecordSet(vars);
    // The supplier set is not the dialog's main set, so it has to be named here to be guarded as
    // well.
    setGuardedSets({vars, sups});
    setCounterShown(false);

    DBGrid1 = grid();
    DBNavigator1 = navigator();
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBGrid1->addColumn(QStringLiteral("LookupVAR_name"), QStringLiteral("Nome Variabile"), 170);
    DBGrid1->addColumn(QStringLiteral("a_value"), QStringLiteral("Valore"), 90);
    DBGrid1->addColumn(QStringLiteral("LookupVAR_symbol"), QStringLiteral("Simbolo"), 60);
    Variable = new DBLookupComboBox(vars, QStringLiteral("ID_VAR"), dm->ZQuery_P_VARIABLE, QStringLiteral("ID_VAR"),
                                    QStringLiteral("name"), this);
    Variable->setAccessibleName(QStringLiteral("Variabile:"));
    Value = new DBEdit(vars, QStringLiteral("a_value"), this);   // no case conversion
    Value->setAccessibleName(QStringLiteral("Valore:"));

    DBGrid2 = new RecordGrid(sups, this);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBNavigator2 = new Navigator(sups, this);
    DBNavigator2->setObjectName(QStringLiteral("DBNavigator2"));
    // The supplier navigator is created here, so its checks must be attached by hand; without this
    // line a supplier row would be posted without them.
    DBNavigator2->setBeforeAction([this](Navigator::Button b) { return DBNavigator2BeforeAction(b); });
    DBGrid2->addColumn(QStringLiteral("LookupSUP_name"), QStringLiteral("Fornitore"), 190);
    DBGrid2->addColumn(QStringLiteral("code"), QStringLiteral("Codice"), 120);
    Supplier = new DBLookupComboBox(sups, QStringLiteral("ID_SUP"), dm->ZQuery_SUPPLIER, QStringLiteral("ID_SUP"),
                                    QStringLiteral("name"), this);
    Supplier->setAccessibleName(QStringLiteral("Fornitore"));
    SupplierCode = new DBEdit(sups, QStringLiteral("code"), this);
    SupplierCode->setUpperCase(true);
    SupplierCode->setAccessibleName(QStringLiteral("Codice"));

    PartName = new QLabel(QStringLiteral("Parte di ricambio:"), this);
    PartName->setObjectName(QStringLiteral("Label1"));
    QFont bold = PartName->font();
    bold.setBold(true);
    PartName->setFont(bold);

    // Builds one side of the dialog: the grid takes the spare height, with its navigator and entry
    // fields beneath. Both sides use it, so they stay alike.
    auto column = [this](RecordGrid *grid, Navigator *nav, const QList<QPair<QString, QWidget *>> &fields) {
        auto *box = new QVBoxLayout;
        box->addWidget(grid, 1);
        auto *bar = new QHBoxLayout;
        bar->addWidget(nav);
        bar->addStretch(1);
        box->addLayout(bar);
        auto *form = new QFormLayout;
        form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (const auto &f : fields)
            form->addRow(f.first, f.second);
        box->addLayout(form);
        return box;
    };
    auto *main = new QVBoxLayout(this);
    main->addWidget(PartName);
    auto *sides = new QHBoxLayout;
    sides->addLayout(column(DBGrid1, DBNavigator1, {{QStringLiteral("Variabile:"), Variable},
                                                     {QStringLiteral("Valore:"), Value}}), 1);
    sides->addSpacing(12);
    sides->addLayout(column(DBGrid2, DBNavigator2, {{QStringLiteral("Fornitore"), Supplier},
                                                     {QStringLiteral("Codice"), SupplierCode}}), 1);
    main->addLayout(sides, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton());
    buttons->addWidget(cancelButton());
    main->addLayout(buttons);

    setTabChain({DBGrid1, Variable, Value, DBGrid2, Supplier, SupplierCode, okButton(), cancelButton()});
    resize(860, 460);
}

bool TSPPadvDlg::prepareFor(int partId)
{
    // Stored before anything is read, because the queries below, the duplicate checks and the
    // stamping of new rows all use it.
    m_partId = partId;
    TDataModule1 *dm = DataModule1;
    const bool ok = Messages::guard([this, dm] {
        // Closing and reopening rereads the choice lists, so variables or suppliers added since
        // the last showing can be chosen.
        for (RecordSet *s : {dm->ZQuery_SUPPLIER, dm->ZQuery_P_VARIABLE}) {
            s->close();
            s->open();
        }
        for (RecordSet *s : {dm->ZQuery_PART_VAR, dm->ZQuery_PART_SUPPLY}) {
            s->close();
            // Set between close and open, so that the rows read belong to this part and not to the
            // one shown before.
            s->setParam(QStringLiteral("ID_SPP"), m_partId);
            s->open();
        }
        // The name comes from the catalogue's current row, not from partId, so the caller must
        // stand on the same part for heading and rows to agree.
        PartName->setText(QStringLiteral("Parte di ricambio: ") + dm->ZQuery_SPARE_PART->asString(QStringLiteral("name")));
    }, this);
    return ok;
}

bool TSPPadvDlg::Execute(int partId)
{
    // False means either that the preparation failed and nothing was shown, or that the dialog
    // closed without OK.
    if (!prepareLong([this, partId] { return prepareFor(partId); }))
        return false;
    return exec() == QDialog::Accepted;
}

// The statement must contain both :KEY and :ID_SPP. The result is stored only when the query
// succeeds, so callers test the returned value before looking at found.
bool TSPPadvDlg::exists(const QString &sql, const QVariant &key, bool *found)
{
    return Messages::guard([&] {
        Query query(DataModule1->ZConnection(), sql);
        query.bind(QStringLiteral("KEY"), key).bind(QStringLiteral("ID_SPP"), m_partId);
        *found = query.scalar().toLongLong() > 0;
    }, this);
}

bool TSPPadvDlg::DBNavigator1BeforeAction(Navigator::Button button)
{
    RecordSet *vars = DataModule1->ZQuery_PART_VAR;
    switch (button) {
    case Navigator::Edit:
        return reReadBeforeEdit(vars, Value);
    // The value is checked before the variable, so with both missing the message about the value
    // comes first.
    case Navigator::Post: {
        const QString value = Value->entryText();
        if (value.isEmpty())
            return checkFailure(Value, QStringLiteral("Inserisci un valore !"));
        double number = 0;
        // Only the validity of the text matters here; the parsed number is not used afterwards.
        if (!TypedInput::readNumber(value, TypedInput::Kind::Measure, &number))
            return checkFailure(Value, CheckedEdit::formatMessage());
        // Only a new row is checked for duplicates, since a stored one would find itself. With
        // variable 7 already on part 12, inserting 7 again counts 1 and is refused, while variable
        // 8 counts 0 and passes.
        if (vars->state() == RecordSet::Insert) {
            if (vars->isNull(QStringLiteral("ID_VAR")) || Variable->entryText().isEmpty())
                return checkFailure(Variable, noVariableMessage());
            bool found = false;
            if (!exists(QStringLiteral("select count(*) from PART_VAR where ID_VAR = :KEY and ID_SPP = :ID_SPP"),
                        vars->value(QStringLiteral("ID_VAR")), &found))
                return false;
            if (found)
                return checkFailure(Variable, QStringLiteral("La  variabile scelta è gia stata usata!"));
            // The part's key has no field on the form. It is set last, once the checks have
            // passed, and ties the new row to the part the list is filtered by.
            vars->setValue(QStringLiteral("ID_SPP"), m_partId);
        }
        return true;
    }
    // The other buttons, Delete among them, go ahead without a check here.
    default:
        return true;
    }
}

bool TSPPadvDlg::DBNavigator2BeforeAction(Navigator::Button button)
{
    RecordSet *sups = DataModule1->ZQuery_PART_SUPPLY;
    switch (button) {
    case Navigator::Edit:
        return reReadBeforeEdit(sups, SupplierCode);
    case Navigator::Post: {
        // A supplier's code may be any text, so unlike a variable's value it is only required to
        // be present.
        if (SupplierCode->entryText().isEmpty())
            return checkFailure(SupplierCode, QStringLiteral("Inserisci un valore per il codice fornitore !"));
        // Same order as for variables: supplier chosen, not yet listed for this part, then the
        // part's key. The same supplier may serve other parts, as the count is limited to this
        // one.
        if (sups->state() == RecordSet::Insert) {
            if (sups->isNull(QStringLiteral("ID_SUP")) || Supplier->entryText().isEmpty())
                return checkFailure(Supplier, noSupplierMessage());
            bool found = false;
            if (!exists(QStringLiteral("select count(*) from PART_SUPPLY where ID_SUP = :KEY and ID_SPP = :ID_SPP"),
                        sups->value(QStringLiteral("ID_SUP")), &found))
                return false;
            if (found)
                return checkFailure(Supplier, QStringLiteral("Il fornitore scelto  è gia presente!"));
            sups->setValue(QStringLiteral("ID_SPP"), m_partId);
        }
        return true;
    }
    default:
        return true;
    }
}
