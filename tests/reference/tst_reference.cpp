// The reference-data editors (operators, skills, suppliers, part types, variables) driven as a
// user drives them, on a fresh embedded database: typed into, posted, deleted, closed with OK or
// Cancella from the main window's tiles.

#include "support/GuiTest.h"
#include "support/DeskFixture.h"
#include "support/MessageRecorder.h"
#include "support/TestDatabase.h"

#include "app/LongWork.h"
#include "app/BoundFields.h"
#include "app/EditorDialog.h"
#include "app/Navigator.h"
#include "app/RecordCounter.h"
#include "app/RecordGrid.h"
#include "app/TMAINdlg.h"
#include "app/TileWidget.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/PasswordHash.h"

#include "reference/TOPEdlg.h"
#include "reference/TP_VARIABLEDlg.h"
#include "reference/TSKILLdlg.h"
#include "reference/TSPP_TYPEdlg.h"
#include "reference/TSUPPLIERDlg.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <memory>

using GuiTest::press;
using GuiTest::retype;

namespace {

using Typing = QList<QPair<QString, QString>>;   // field label, keys typed

// What the tests need to know of each dialog.
struct DialogInfo {
    // Key that ties the pieces together: infoOf and makeDialog look it up, the data rows carry it
    // as their dialog column, and tileCommitsOrRollsBack registers the dialog with the main window
    // under it.
    QString name;
    int tile;
    // Put unquoted into the SQL of count and exactly, while column names are put in double quotes
    // there; columns must therefore be spelled in the exact case the database has.
    QString table;
    // The label finds the entry field on the form, the column finds the same value in the record
    // set and the table, so the two must be changed together.
    QString uniqueLabel, uniqueColumn;   // the field the uniqueness check compares
    Typing validRow;                     // a new row that posts
    // The fields turn typed letters into capitals, so "op9" in validRow becomes "OP9" here. It
    // must differ from every value that seed stores in that column, or the valid row would be
    // refused as a duplicate.
    QString validStored;                 // its unique value as stored
    // The tests type CAMBIATO here and then look for exactly that text, so the field must take
    // eight capitals unchanged and no seeded row may already hold them.
    QString editLabel, editColumn;       // a field changed on a seeded row
    QString seeded;                      // the unique value of that seeded row
};

// Built on the first call and kept until the program ends, so references into the list stay valid.
// The entries are filled by position: a new member of DialogInfo must be added at the same place
// in each of them, and two swapped strings would still compile.
const QList<DialogInfo> &dialogInfos()
{
    static const QList<DialogInfo> infos = {
        {"TOPEdlg", 1, "OPERATOR", "Codice:", "code",
         {{"Nome:", "mario"}, {"Cognome", "verdi"}, {"Codice:", "op9"}, {"Specializzazione:", "MECCANICO"}}, "OP9",
         "Cognome", "second_name", "OP1"},
        {"TSKILLdlg", 11, "SKILL", "Codice:", "code", {{"Nome:", "elettricista"}, {"Codice:", "ele"}}, "ELE",
         "Descrizione:", "description", "MEC"},
        {"TSUPPLIERDlg", 4, "SUPPLIER", "Codice:", "code", {{"Codice:", "sup9"}, {"Ragione sociale:", "gamma srl"}},
         "SUP9", "Descrizione:", "description", "SUP1"},
        {"TSPP_TYPEdlg", 12, "SPP_TYPE", "Codice:", "code", {{"Nome:", "guarnizione"}, {"Codice:", "gua"}}, "GUA",
         "Descrizione:", "description", "T1"},
        {"TP_VARIABLEDlg", 13, "P_VARIABLE", "Nome:", "name", {{"Nome:", "lunghezza"}, {"Simbolo:", "m"}},
         "LUNGHEZZA", "Descrizione:", "description", "DIAMETRO"},
    };
    return infos;
}

// Returns a reference into the static list, which a test may keep for its whole run. An unknown
// name ends the program through qFatal, which does not return; that is why nothing follows it.
const DialogInfo &infoOf(const QString &name)
{
    for (const DialogInfo &info : dialogInfos())
        if (info.name == name)
            return info;
    qFatal("unknown dialog %s", qPrintable(name));
}

// Without a parent the returned pointer is the only owner. With a parent, Qt deletes the dialog
// together with that parent, so the caller must release the pointer, as tileCommitsOrRollsBack
// does, or the dialog would have two owners.
std::unique_ptr<EditorDialog> makeDialog(const QString &name, QWidget *parent = nullptr)
{
    if (name == QLatin1String("TOPEdlg"))
        return std::make_unique<TOPEdlg>(parent);
    if (name == QLatin1String("TSKILLdlg"))
        return std::make_unique<TSKILLdlg>(parent);
    if (name == QLatin1String("TSUPPLIERDlg"))
        return std::make_unique<TSUPPLIERDlg>(parent);
    if (name == QLatin1String("TSPP_TYPEdlg"))
        return std::make_unique<TSPP_TYPEdlg>(parent);
    if (name == QLatin1String("TP_VARIABLEDlg"))
        return std::make_unique<TP_VARIABLEDlg>(parent);
    qFatal("unknown dialog %s", qPrintable(name));
}

// The entry field after a label of the dialog's form.
QWidget *fieldAt(EditorDialog &dlg, const QString &label)
{
    // Labels are compared whole, colon included: the operator's surname is found as "Cognome" and
    // not as "Cognome:". Rows whose label is absent or is no QLabel are passed over, and a label
    // that matches nothing gives null.
    QFormLayout *form = dlg.form();
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem *l = form->itemAt(row, QFormLayout::LabelRole);
        auto *text = l ? qobject_cast<QLabel *>(l->widget()) : nullptr;
        if (text && text->text() == label)
            return form->itemAt(row, QFormLayout::FieldRole)->widget();
    }
    return nullptr;
}

// The label of a form field ("" when the widget is not one).
QString labelOf(EditorDialog &dlg, QWidget *field)
{
    // The reverse of fieldAt. Null is accepted because the focus may be nowhere, and a button or
    // the grid has no label in the form; both give an empty string, so a focus check fails with a
    // readable difference.
    auto *label = field ? qobject_cast<QLabel *>(dlg.form()->labelForField(field)) : nullptr;
    return label ? label->text() : QString();
}

// Goes from each row's field back to its label. A field without a label still contributes an empty
// string, so the list keeps one entry per row and a comparison shows where the gap is. Each row
// needs a field widget.
QStringList formLabels(EditorDialog &dlg)
{
    QStringList labels;
    for (int row = 0; row < dlg.form()->rowCount(); ++row)
        labels << labelOf(dlg, dlg.form()->itemAt(row, QFormLayout::FieldRole)->widget());
    return labels;
}

// Types into a field as a user does; a drop-down list gets its item chosen.
bool fill(EditorDialog &dlg, const QString &label, const QString &keys)
{
    QWidget *w = fieldAt(dlg, label);
    // False for a label the form does not have; typeRow turns it into a failure that names the
    // label and the keys.
    if (!w)
        return false;
    // Empty keys leave the list untouched and count as success; they do not clear an earlier
    // choice. On a new row "Specializzazione:=" therefore means that no skill gets chosen. Other
    // keys must match an item that choose can find, or the result is false.
    if (auto *combo = qobject_cast<DBLookupComboBox *>(w))
        return keys.isEmpty() || combo->choose(keys);
    retype(w, keys);
    return true;
}

// The valid row with some fields typed otherwise ("label=keys").
Typing merged(const Typing &row, const QStringList &overrides)
{
    // Works on a copy, so the shared row in dialogInfos stays as it is for the next test. For the
    // skill row, "Codice:=axb" gives Nome: elettricista, Codice: axb.
    Typing out = row;
    for (const QString &o : overrides) {
        // Splits at the first equals sign, so the keys may contain more of them but a label may
        // not. "Codice:=" gives empty keys, which is how a test leaves a field blank. Each
        // override needs the sign: without it the whole text would become both label and keys.
        const int eq = o.indexOf(QLatin1Char('='));
        const QString label = o.left(eq), keys = o.mid(eq + 1);
        // A label already in the row keeps its place and with it the typing order; a label that is
        // not there, such as "Numero di telefono:" for an operator, is added at the end and typed
        // last.
        auto it = std::find_if(out.begin(), out.end(), [&](const auto &p) { return p.first == label; });
        if (it != out.end())
            it->second = keys;
        else
            out.append({label, keys});
    }
    return out;
}

} // namespace

class TestReference : public QObject, public DeskFixture {
    Q_OBJECT

private:
    // One hash serves all tables, so a code may be used by one seeded row only. Filled by seed and
    // emptied in init, since the keys belong to the database of a single test.
    QHash<QString, int> ids;   // keys of the seeded rows, by their code or name

    // The same question on a second connection: what others see once committed.
    QVariant peek(const QString &sql, const QVariantList &params = {}) { return Sql::committed(settings, sql, params); }
    // Asks through scalar, which also sees rows that are posted but not yet committed; peek sees
    // them only after the commit. Tests of posting use this one, tests of OK and Cancella need
    // both.
    int count(const QString &table) { return scalar(QStringLiteral("select count(*) from ") + table).toInt(); }
    // Rows whose column holds exactly this text (trailing blanks count).
    int exactly(const QString &table, const QString &column, const QString &value)
    {
        // SQL may treat 'ELE' and 'ELE  ' as equal by padding with blanks, so the length is
        // compared too: for "ELE" the row must also have a char_length of 3. That is why the value
        // is bound twice, once as text and once as its size.
        return scalar(QStringLiteral("select count(*) from %1 where \"%2\" = ? and char_length(\"%2\") = ?")
                          .arg(table, column),
                      {value, value.size()})
            .toInt();
    }

    // Two rows in every table, plus skill codes that look like SQL.
    void seed()
    {
        // Each statement passed here ends in "returning" with the key column, so the value scalar
        // gives back is the key of the new row.
        auto insert = [this](const QString &sql, const QVariantList &params) {
            return scalar(sql, params).toInt();
        };
        const QString skill = QStringLiteral("insert into SKILL (\"code\", \"name\") values (?, ?) returning ID_SK");
        ids[QStringLiteral("MEC")] = insert(skill, {"MEC", "MECCANICO"});
        scalar(QStringLiteral("update SKILL set \"description\" = 'Manutenzione meccanica' where ID_SK = ?"), {ids.value("MEC")});
        ids[QStringLiteral("IDR")] = insert(skill, {"IDR", "IDRAULICO"});
        // In a LIKE comparison the underscore stands for any character, so AXB would be taken for
        // A_B. The row "underscore is no wildcard" in postChecks_data needs this skill to show
        // that the check compares literally.
        ids[QStringLiteral("A_B")] = insert(skill, {"A_B", "SOTTOLINEATO"});
        // The apostrophe would end a string literal if the code were pasted into SQL. Typing o'k
        // must find this row and report it as in use.
        ids[QStringLiteral("O'K")] = insert(skill, {"O'K", "APOSTROFO"});
        const QString op = QStringLiteral("insert into OPERATOR (\"first_name\", \"second_name\", \"code\", "
                                          "\"mobile_phone\", ID_SK) values (?, ?, ?, ?, ?) returning ID_OP");
        // Both operators have the skill MEC and none has IDR. deleteReferencedRow relies on this:
        // MEC cannot be deleted, IDR can.
        ids[QStringLiteral("OP1")] = insert(op, {"MARIO", "ROSSI", "OP1", "3331234567", ids.value("MEC")});
        scalar(QStringLiteral("update OPERATOR set \"hourly_cost\" = 25.5, \"extra_cost\" = 32 where ID_OP = ?"), {ids.value("OP1")});
        // Without a surname, so the list shows the first name followed by a blank;
        // operatorRowAndList checks for exactly "LUIGI ".
        ids[QStringLiteral("OP2")] = insert(op, {"LUIGI", QVariant(), "OP2", QVariant(), ids.value("MEC")});
        const QString sup = QStringLiteral("insert into SUPPLIER (\"code\", \"name\", \"phone\", \"fax\", \"e_mail\") "
                                           "values (?, ?, ?, ?, ?) returning ID_SUP");
        ids[QStringLiteral("SUP1")] = insert(sup, {"SUP1", "ACME SPA", "0521 1234", "0521 4321", "info@acme.it"});
        ids[QStringLiteral("SUP2")] = insert(sup, {"SUP2", "BETA SRL", QVariant(), QVariant(), QVariant()});
        const QString type = QStringLiteral("insert into SPP_TYPE (\"code\", \"name\") values (?, ?) returning ID_SPPTP");
        ids[QStringLiteral("T1")] = insert(type, {"T1", "CUSCINETTO"});
        ids[QStringLiteral("T2")] = insert(type, {"T2", "CINGHIA"});
        const QString var = QStringLiteral("insert into P_VARIABLE (\"name\", \"symbol\") values (?, ?) returning ID_VAR");
        ids[QStringLiteral("DIAMETRO")] = insert(var, {"DIAMETRO", "mm"});
        ids[QStringLiteral("PRESSIONE")] = insert(var, {"PRESSIONE", "bar"});
    }

    // Call it after seed, so that the seeded rows are there when the dialog prepares. It can be
    // called again on a hidden dialog, as operatorRowAndList does to get a fresh list of skills.
    void open(EditorDialog &dlg)
    {
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
    }
    // Types in the order of the list. When a field is missing or a list lacks the item, the
    // failure shows the pair, for instance "Specializzazione:=MECCANICO".
    void typeRow(EditorDialog &dlg, const Typing &row)
    {
        for (const auto &typed : row)
            QVERIFY2(fill(dlg, typed.first, typed.second), qPrintable(typed.first + QLatin1Char('=') + typed.second));
    }
    // All recorded messages in one string, given as the failure text wherever a test expects none,
    // so that the log tells which message came up.
    QString shown() const { return messages->texts().join(QLatin1Char('|')); }

private slots:
    // Runs once, before the first init, so the environment is set before any desk is opened.
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    // Qt Test calls this before each test function and again for each of its data rows, so no row
    // sees what an earlier one posted or deleted.
    void init()
    {
        openDesk();
        ids.clear();
    }
    // Called after the test function has returned, also when it failed. The dialogs are locals of
    // the test functions and thus already destroyed when the desk they work on is closed.
    void cleanup() { closeDesk(); }

    // Caption, fields in the order the cursor visits them, grid, heading, counter, buttons, and
    // where the focus goes on Insert and Edit. Saves a picture of each when CMMS_GRAB is set.
    void shape_data()
    {
        // Each row below streams its values in the order of these columns, and the types must be
        // the ones QFETCH names in shape, or the test stops at the fetch.
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("counter");   // object name; empty: none shown
        // Empty means that Insert leaves the focus where it was, which here holds for the
        // variables only.
        QTest::addColumn<QString>("insertFocus");
        QTest::addColumn<QString>("editFocus");
        QTest::addColumn<bool>("fixedSize");

        // Titles are compared as the grid shows them; the operators' list has plain column names
        // there, so these are not slips for captions. An empty heading means that the heading must
        // be hidden.
        QTest::newRow("operators") << "TOPEdlg" << "OPERATORI"
            << QStringList{"Nome:", "Cognome", "Codice:", "Numero di telefono:", "Specializzazione:",
                           "Tariffa oraria:", "Tariffa di straordinario:"}
            << QStringList{"code", "fullname", "mobile_phone"} << "" << "records" << "Nome:" << "Nome:" << false;
        QTest::newRow("skills") << "TSKILLdlg" << "Tipologia OPERATORE"
            << QStringList{"Nome:", "Codice:", "Descrizione:"} << QStringList{"Codice", "Nome", "Descrizione"}
            << "Inserisci la tipologia di caratteristica che un operatore può avere" << "records" << "Nome:" << "Nome:"
            << true;
        // The counter's object name is compared with its case: here it is "Records", in the
        // operators and skills dialogs "records".
        QTest::newRow("suppliers") << "TSUPPLIERDlg" << "Fornitori"
            << QStringList{"Codice:", "Ragione sociale:", "Indirizzo:", "Nazione:", "Telefono:", "Cellulare:", "Fax:",
                           "E-Mail:", "Descrizione:"}
            << QStringList{"Codice", "Nome", "Telefono", "Fax", "e_mail"} << "" << "Records" << "Codice:" << "Codice:"
            << false;
        QTest::newRow("part types") << "TSPP_TYPEdlg" << "Tipologia PARTE DI RICAMBIO"
            << QStringList{"Nome:", "Codice:", "Descrizione:"} << QStringList{"Codice", "Nome"}
            << "Inserisci la tipologia di caratteristica che una parte di ricambio può avere" << "" << "Nome:" << "Nome:"
            << false;
        QTest::newRow("variables") << "TP_VARIABLEDlg" << "Variabili caratteristiche"
            << QStringList{"Nome:", "Simbolo:", "Descrizione:"} << QStringList{"Nome", "Simbolo"} << "" << "" << ""
            << "Nome:" << false;
    }
    void shape()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, caption);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, titles);
        QFETCH(QString, heading);
        QFETCH(QString, counter);
        QFETCH(QString, insertFocus);
        QFETCH(QString, editFocus);
        QFETCH(bool, fixedSize);
        seed();
        auto dlg = makeDialog(dialog);
        open(*dlg);

        QCOMPARE(dlg->windowTitle(), caption);
        QCOMPARE(formLabels(*dlg), labels);
        // The model has columns that the grid hides, so only those a user can see are collected,
        // in model order.
        QStringList shownTitles;
        for (int c = 0; c < dlg->grid()->model()->columnCount(); ++c)
            if (!dlg->grid()->isColumnHidden(c))
                shownTitles << dlg->grid()->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(shownTitles, titles);
        // isVisible is true only once the dialog itself is on screen, so this check and the one on
        // the counter depend on open having shown it.
        QCOMPARE(dlg->heading()->isVisible(), !heading.isEmpty());
        if (!heading.isEmpty())
            QCOMPARE(dlg->heading()->text(), heading);
        QCOMPARE(dlg->counter()->isVisible(), !counter.isEmpty());
        if (!counter.isEmpty()) {
            QCOMPARE(dlg->counter()->objectName(), counter);
            // The total is taken from the record set rather than written out, as the seeded tables
            // differ in size: two operators give "Record n° 1 di 2", four skills "Record n° 1 di
            // 4". It also shows that the dialog opens on its first row.
            QCOMPARE(dlg->counter()->text(),
                     QStringLiteral("Record n° 1 di %1").arg(dlg->recordSet()->recordCount()));
        }
        QCOMPARE(dlg->navigator()->visibleButtons(), Navigator::allButtons());
        QCOMPARE(dlg->okButton()->text(), QStringLiteral("OK"));
        QVERIFY(dlg->okButton()->isDefault());
        QCOMPARE(dlg->cancelButton()->text(), QStringLiteral("Cancella"));
        // Equal minimum and maximum sizes mean that the window cannot be resized; of the five
        // dialogs only the skills one is expected to be so.
        QCOMPARE(dlg->minimumSize() == dlg->maximumSize(), fixedSize);
        dlg->recordSet()->first();
        GuiTest::grabIfAsked(dlg.get(), QStringLiteral("ref-") + dialog);

        // Insert: the focus to the first field, or nowhere new without an insert rule.
        QWidget *before = GuiTest::focused(dlg.get());
        QVERIFY(press(dlg->navigator(), Navigator::Insert));
        // Without an insert rule the very same widget must keep the focus, so widgets are
        // compared; otherwise the label of the newly focused field is.
        if (insertFocus.isEmpty())
            QCOMPARE(GuiTest::focused(dlg.get()), before);
        else
            QCOMPARE(labelOf(*dlg, GuiTest::focused(dlg.get())), insertFocus);

        // Tab visits the fields in their order, then OK.
        QWidget *w = fieldAt(*dlg, labels.first());
        // Set by hand because Insert does not bring the focus into the form in every dialog; this
        // way the walk starts at the first field for all five.
        w->setFocus();
        QStringList visited{labelOf(*dlg, w)};
        // One Tab fewer than there are fields, so eight for the nine of the suppliers. Each key
        // goes to whatever has the focus at that moment, so a wrong step appears in visited as
        // another label or an empty one.
        for (int i = 1; i < labels.size(); ++i) {
            QTest::keyClick(GuiTest::focused(dlg.get()), Qt::Key_Tab);
            visited << labelOf(*dlg, GuiTest::focused(dlg.get()));
        }
        QCOMPARE(visited, labels);
        QTest::keyClick(GuiTest::focused(dlg.get()), Qt::Key_Tab);
        QCOMPARE(GuiTest::focused(dlg.get()), dlg->okButton());

        // Leaves the insertion first, so that Edit starts from an existing row. The second Cancel
        // below ends that edit, and the empty log at the end shows that none of these steps raised
        // a message.
        QVERIFY(press(dlg->navigator(), Navigator::Cancel));
        QVERIFY(press(dlg->navigator(), Navigator::Edit));
        QCOMPARE(labelOf(*dlg, GuiTest::focused(dlg.get())), editFocus);
        QVERIFY(press(dlg->navigator(), Navigator::Cancel));
        QVERIFY2(messages->log.isEmpty(), qPrintable(shown()));
    }

    // Every check before Post of the five dialogs, in its order: a new row is typed (the valid
    // row of the dialog with some fields typed otherwise) and posted.
    void postChecks_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("typed");   // "label=keys" over the valid row
        QTest::addColumn<QString>("message");     // empty: posted
        // Not looked at when the row is expected to post, since postChecks returns before the
        // focus check; such rows leave it empty.
        QTest::addColumn<QString>("focus");       // label of the field that gets the focus

        const QString empty = QStringLiteral("Inserire un codice valido!");
        const QString slash = QStringLiteral("Inserire un codice valido [/]!");
        const QString inUse = QStringLiteral("Il codice inserito è gia in uso!");

        QTest::newRow("operator posted") << "TOPEdlg" << QStringList{} << "" << "";
        // MARIO ROSSI is also the name of the seeded OP1; only the code has to be unique.
        QTest::newRow("operator, same names as another") << "TOPEdlg" << QStringList{"Nome:=mario", "Cognome=rossi"}
                                                         << "" << "";
        QTest::newRow("operator, empty code") << "TOPEdlg" << QStringList{"Codice:="} << empty << "Codice:";
        // Rows with several faults at once pin down the order of the checks, because only the
        // first one may speak. For operators the order is: code empty, code in use, surname
        // missing, first name missing.
        QTest::newRow("operator, empty code before names") << "TOPEdlg"
            << QStringList{"Codice:=", "Nome:=", "Cognome="} << empty << "Codice:";
        QTest::newRow("operator, slash") << "TOPEdlg" << QStringList{"Codice:=op/1"} << slash << "Codice:";
        // Typed in small letters on purpose: the field makes it OP1, which the seeded row already
        // has.
        QTest::newRow("operator, code in use") << "TOPEdlg" << QStringList{"Codice:=op1"} << inUse << "Codice:";
        QTest::newRow("operator, code in use before surname") << "TOPEdlg"
            << QStringList{"Codice:=op2", "Cognome="} << inUse << "Codice:";
        QTest::newRow("operator, no surname") << "TOPEdlg" << QStringList{"Cognome="} << "Inserire il cognome!"
                                              << "Cognome";
        QTest::newRow("operator, no names: surname first") << "TOPEdlg" << QStringList{"Nome:=", "Cognome="}
                                                           << "Inserire il cognome!" << "Cognome";
        QTest::newRow("operator, no first name") << "TOPEdlg" << QStringList{"Nome:="} << "Inserire il nome!" << "Nome:";

        QTest::newRow("skill posted") << "TSKILLdlg" << QStringList{} << "" << "";
        // Two blanks are not an empty code: the check does not trim, so the row is posted.
        QTest::newRow("skill, blanks are a code") << "TSKILLdlg" << QStringList{"Codice:=  "} << "" << "";
        QTest::newRow("skill, underscore is no wildcard") << "TSKILLdlg" << QStringList{"Codice:=axb"} << "" << "";
        QTest::newRow("skill, empty code") << "TSKILLdlg" << QStringList{"Codice:=", "Nome:="} << empty << "Codice:";
        QTest::newRow("skill, slash") << "TSKILLdlg" << QStringList{"Codice:=/"} << slash << "Codice:";
        QTest::newRow("skill, code in use") << "TSKILLdlg" << QStringList{"Codice:=idr"} << inUse << "Codice:";
        QTest::newRow("skill, quoted code in use") << "TSKILLdlg" << QStringList{"Codice:=o'k"} << inUse << "Codice:";
        QTest::newRow("skill, no name") << "TSKILLdlg" << QStringList{"Nome:="} << "Inserire un nome!" << "Nome:";

        QTest::newRow("supplier posted") << "TSUPPLIERDlg" << QStringList{} << "" << "";
        // ACME SPA belongs to the seeded SUP1, but for suppliers only the code is compared.
        QTest::newRow("supplier, company name of another") << "TSUPPLIERDlg"
            << QStringList{"Ragione sociale:=acme spa"} << "" << "";
        QTest::newRow("supplier, empty code") << "TSUPPLIERDlg" << QStringList{"Codice:="} << empty << "Codice:";
        QTest::newRow("supplier, slash") << "TSUPPLIERDlg" << QStringList{"Codice:=a/"} << slash << "Codice:";
        QTest::newRow("supplier, code in use") << "TSUPPLIERDlg" << QStringList{"Codice:=sup2"} << inUse << "Codice:";
        QTest::newRow("supplier, no company name") << "TSUPPLIERDlg" << QStringList{"Ragione sociale:="}
                                                   << "Inserire una ragione sociale!" << "Ragione sociale:";

        QTest::newRow("part type posted") << "TSPP_TYPEdlg" << QStringList{} << "" << "";
        QTest::newRow("part type, empty code") << "TSPP_TYPEdlg" << QStringList{"Codice:="} << empty << "Codice:";
        QTest::newRow("part type, slash") << "TSPP_TYPEdlg" << QStringList{"Codice:=t/2"} << slash << "Codice:";
        QTest::newRow("part type, code in use") << "TSPP_TYPEdlg" << QStringList{"Codice:=t1"} << inUse << "Codice:";
        QTest::newRow("part type, no name") << "TSPP_TYPEdlg" << QStringList{"Nome:="} << "Inserire un nome!"
                                            << "Nome:";

        const QString badName = QStringLiteral("Inserire un nome valido!");
        QTest::newRow("variable posted") << "TP_VARIABLEDlg" << QStringList{} << "" << "";
        QTest::newRow("variable, symbol of blanks") << "TP_VARIABLEDlg" << QStringList{"Simbolo:= "} << "" << "";
        QTest::newRow("variable, no name") << "TP_VARIABLEDlg" << QStringList{"Nome:="} << badName << "Nome:";
        // A missing symbol gets the same text as a missing name, so the focus is what tells the
        // two cases apart.
        QTest::newRow("variable, no symbol") << "TP_VARIABLEDlg" << QStringList{"Simbolo:="} << badName << "Simbolo:";
        QTest::newRow("variable, nothing: name first") << "TP_VARIABLEDlg" << QStringList{"Nome:=", "Simbolo:="}
                                                       << badName << "Nome:";
        QTest::newRow("variable, name in use") << "TP_VARIABLEDlg" << QStringList{"Nome:=pressione"}
                                               << "Il nome inserito è gia in uso!" << "Nome:";
        // For variables both fields are checked for being empty before the name is looked up among
        // the others, so the symbol is reported although PRESSIONE is taken. The operators differ:
        // there the code is looked up before the surname is checked.
        QTest::newRow("variable, name in use, no symbol: symbol first") << "TP_VARIABLEDlg"
            << QStringList{"Nome:=pressione", "Simbolo:="} << badName << "Simbolo:";
    }
    void postChecks()
    {
        QFETCH(QString, dialog);
        QFETCH(QStringList, typed);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        seed();
        const DialogInfo &info = infoOf(dialog);
        auto dlg = makeDialog(dialog);
        open(*dlg);
        RecordSet *set = dlg->recordSet();
        // Counts the seeded rows, for example two operators; a post that succeeds must give three,
        // a refused one must leave two.
        const int before = count(info.table);

        QVERIFY(press(dlg->navigator(), Navigator::Insert));
        const Typing row = merged(info.validRow, typed);
        typeRow(*dlg, row);
        // The result of press is not checked here because accepted and refused rows both pass this
        // point; the messages, the state and the row count decide below.
        press(dlg->navigator(), Navigator::Post);

        if (message.isEmpty()) {
            QVERIFY2(messages->log.isEmpty(), qPrintable(shown()));
            QCOMPARE(set->state(), RecordSet::Browse);
            QCOMPARE(count(info.table), before + 1);
            return;
        }
        // Compares the whole list, so a second message from a later check would fail the test as
        // well.
        QCOMPARE(messages->texts(), QStringList{message});
        QCOMPARE(messages->lastKind(), Messages::Warning);
        QCOMPARE(labelOf(*dlg, GuiTest::focused(dlg.get())), focus);
        // refused: still inserting, with everything typed, nothing written
        QCOMPARE(set->state(), RecordSet::Insert);
        // Compared without regard to case, because most fields turn what is typed into capitals:
        // "op/1" is kept as "OP/1". Each field named in the row must be a BoundField, since
        // entryText is asked of it directly.
        for (const auto &t : row) {
            auto *field = dynamic_cast<BoundField *>(fieldAt(*dlg, t.first));
            QCOMPARE(field->entryText().toUpper(), t.second.toUpper());
        }
        QCOMPARE(count(info.table), before);
    }

    // No check covers the skill: the database refuses the operator, its text is shown, and the
    // row stays as typed until a skill is chosen.
    void operatorWithoutSkillRefusedByDatabase()
    {
        seed();
        TOPEdlg dlg;
        open(dlg);
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        // The empty keys make fill skip the drop-down list, so the new row reaches Post without
        // any skill.
        typeRow(dlg, merged(infoOf("TOPEdlg").validRow, {"Specializzazione:="}));
        press(dlg.navigator(), Navigator::Post);
        QCOMPARE(messages->log.size(), 1);
        // An Error, where the dialog's own checks give a Warning: this tells a refusal by the
        // database from one by the dialog. The column name ID_SK in the text points the same way.
        QCOMPARE(messages->lastKind(), Messages::Error);
        QVERIFY2(messages->last().contains(QStringLiteral("ID_SK")), qPrintable(messages->last()));
        QCOMPARE(dm->ZQuery_OPERATOR->state(), RecordSet::Insert);
        QCOMPARE(dlg.Code->text(), QStringLiteral("OP9"));

        // The same row goes on from where it was refused; nothing else is typed again. The log
        // must still hold one message after the second Post, and the skill chosen by name must be
        // stored as the key of IDR.
        QVERIFY(dlg.Skill->choose(QStringLiteral("IDRAULICO")));
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        QCOMPARE(messages->log.size(), 1);
        QCOMPARE(scalar(QStringLiteral("select ID_SK from OPERATOR where \"code\" = 'OP9'")).toInt(), ids.value("IDR"));
    }

    // Editing keeps the own code (or name), also on a row inserted in this visit, and may not
    // take another row's.
    void uniquenessOnEdit_data()
    {
        QTest::addColumn<QString>("dialog");
        // In small letters, as a user might type it; the field turns op2 into OP2, the code of the
        // other seeded row.
        QTest::addColumn<QString>("other");     // another row's value, as typed
        QTest::addColumn<QString>("message");
        const QString inUse = QStringLiteral("Il codice inserito è gia in uso!");
        QTest::newRow("operators") << "TOPEdlg" << "op2" << inUse;
        QTest::newRow("skills") << "TSKILLdlg" << "idr" << inUse;
        QTest::newRow("suppliers") << "TSUPPLIERDlg" << "sup2" << inUse;
        QTest::newRow("part types") << "TSPP_TYPEdlg" << "t2" << inUse;
        QTest::newRow("variables") << "TP_VARIABLEDlg" << "pressione" << "Il nome inserito è gia in uso!";
    }
    void uniquenessOnEdit()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, other);
        QFETCH(QString, message);
        seed();
        const DialogInfo &info = infoOf(dialog);
        auto dlg = makeDialog(dialog);
        open(*dlg);
        RecordSet *set = dlg->recordSet();
        Navigator *nav = dlg->navigator();
        QWidget *unique = fieldAt(*dlg, info.uniqueLabel);

        QVERIFY(set->locate(info.uniqueColumn, info.seeded));
        QVERIFY(press(nav, Navigator::Edit));
        // Changes another field and leaves the code or name alone, so the uniqueness check meets
        // the row's own value in the table and must not count it as a duplicate.
        QVERIFY(fill(*dlg, info.editLabel, QStringLiteral("CAMBIATO")));
        QVERIFY(press(nav, Navigator::Post));
        QVERIFY2(messages->log.isEmpty(), qPrintable(shown()));
        QCOMPARE(exactly(info.table, info.editColumn, QStringLiteral("CAMBIATO")), 1);

        QVERIFY(press(nav, Navigator::Edit));
        retype(unique, other);
        // Refused, so the result is not checked; the row has to stay in Edit with the focus in the
        // same widget, ready for the correction that follows.
        press(nav, Navigator::Post);
        QCOMPARE(messages->texts(), QStringList{message});
        QCOMPARE(GuiTest::focused(dlg.get()), unique);
        QCOMPARE(set->state(), RecordSet::Edit);
        // Putting the row's own value back must be accepted. The log still holds the one message
        // from before, which shows that this Post added none.
        retype(unique, info.seeded);
        QVERIFY(press(nav, Navigator::Post));
        QCOMPARE(messages->log.size(), 1);

        // a row of this visit: its key is read back before editing
        QVERIFY(press(nav, Navigator::Insert));
        typeRow(*dlg, info.validRow);
        QVERIFY(press(nav, Navigator::Post));
        // Edits straight after Post without locating the row, which relies on the new row staying
        // the current one; the comparison of its unique value confirms that it is.
        QVERIFY(press(nav, Navigator::Edit));
        QCOMPARE(set->value(info.uniqueColumn).toString(), info.validStored);
        // The key is made on the server side of the insert. Without it in the record set, the
        // following Post could not tell the new row from another with the same code and would find
        // itself in use.
        QVERIFY(!set->isNull(set->table()->keys.first()));
        QVERIFY(press(nav, Navigator::Post));
        QCOMPARE(messages->log.size(), 1);
        QCOMPARE(exactly(info.table, info.uniqueColumn, info.validStored), 1);
        QCOMPARE(exactly(info.table, info.uniqueColumn, info.seeded), 1);
    }

    // What a field lets through as typed, what it shows and what is stored.
    void typedAsStored_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("stored");
        // Eleven letters are typed and the first eight are kept, in capitals: abcdefghijk becomes
        // ABCDEFGH. The rest is cut, not refused.
        QTest::newRow("operator code stops at 8") << "TOPEdlg" << "Codice:" << "abcdefghijk" << "code" << "ABCDEFGH";
        QTest::newRow("operator surname upper case") << "TOPEdlg" << "Cognome" << "d'amico" << "second_name"
                                                     << "D'AMICO";
        QTest::newRow("phone: ten digits") << "TOPEdlg" << "Numero di telefono:" << "0123456789012" << "mobile_phone"
                                           << "0123456789";
        QTest::newRow("skill code with quotes and wildcards") << "TSKILLdlg" << "Codice:" << "a'b\"%_c*" << "code"
                                                              << "A'B\"%_C*";
        QTest::newRow("supplier code with a quote") << "TSUPPLIERDlg" << "Codice:" << "o'neil%" << "code" << "O'NEIL%";
        // The address is stored in the column "city"; label and column do not match by name here.
        QTest::newRow("supplier address upper case") << "TSUPPLIERDlg" << "Indirizzo:" << "via roma 1" << "city"
                                                     << "VIA ROMA 1";
        QTest::newRow("supplier mobile upper case") << "TSUPPLIERDlg" << "Cellulare:" << "333 abc" << "mobile_phone"
                                                    << "333 ABC";
        // 23 characters are typed and 20 fit, so the text ends at the dot before "com". Unlike the
        // other text fields of this table it is not turned into capitals.
        QTest::newRow("e-mail keeps its case, stops at 20") << "TSUPPLIERDlg" << "E-Mail:"
                                                            << "Mario.Rossi@Example.com" << "e_mail"
                                                            << "Mario.Rossi@Example.";
        QTest::newRow("part type code with wildcards") << "TSPP_TYPEdlg" << "Codice:" << "t_1%" << "code" << "T_1%";
        QTest::newRow("variable name upper case") << "TP_VARIABLEDlg" << "Nome:" << "l'altezza" << "name"
                                                  << "L'ALTEZZA";
        QTest::newRow("symbol keeps its case, stops at 6") << "TP_VARIABLEDlg" << "Simbolo:" << "kg*m/s2" << "symbol"
                                                           << "kg*m/s";
    }
    void typedAsStored()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, label);
        QFETCH(QString, keys);
        QFETCH(QString, column);
        QFETCH(QString, stored);
        seed();
        const DialogInfo &info = infoOf(dialog);
        auto dlg = makeDialog(dialog);
        open(*dlg);
        QVERIFY(press(dlg->navigator(), Navigator::Insert));
        typeRow(*dlg, merged(info.validRow, {label + QLatin1Char('=') + keys}));
        // Read before Post, so cutting and capitals must already have happened in the field while
        // typing; the same text must then be found in the table.
        QCOMPARE(dynamic_cast<BoundField *>(fieldAt(*dlg, label))->entryText(), stored);
        QVERIFY(press(dlg->navigator(), Navigator::Post));
        QVERIFY2(messages->log.isEmpty(), qPrintable(shown()));
        QCOMPARE(exactly(info.table, column, stored), 1);
    }

    // A bad number or an unfilled phone is refused by its field before any check of the dialog
    // runs (the code is still empty here).
    void badValueRefusedBeforeChecks_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("message");
        // The message quotes the text as the field holds it, so letters come back in capitals:
        // 1x2e is reported as '1X2E'.
        QTest::newRow("hourly rate, two commas") << "Tariffa oraria:" << "1,2,3" << "'1,2,3' non è un numero valido";
        QTest::newRow("overtime rate, two signs") << "Tariffa di straordinario:" << "--5" << "'--5' non è un numero valido";
        QTest::newRow("letters are kept and refused") << "Tariffa oraria:" << "1x2e" << "'1X2E' non è un numero valido";
        // Many number parsers read this as 1000; the field must refuse it all the same.
        QTest::newRow("exponent") << "Tariffa oraria:" << "1e3" << "'1E3' non è un numero valido";
        // The smallest value that is too large, since a rate must stay below ten million.
        QTest::newRow("ten million") << "Tariffa di straordinario:" << "10000000"
                                     << "'10000000' è troppo grande: scrivere un numero inferiore a dieci milioni.";
        // Five digits out of ten. A phone left empty is accepted, as the operator's valid row
        // shows by not having one.
        QTest::newRow("phone not filled") << "Numero di telefono:" << "12345" << "'12345' non è un valore valido";
    }
    void badValueRefusedBeforeChecks()
    {
        QFETCH(QString, label);
        QFETCH(QString, keys);
        QFETCH(QString, message);
        seed();
        TOPEdlg dlg;
        open(dlg);
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        // Only this one field is filled. If the dialog's checks ran first, the message would be
        // the one about the empty code, so the single message expected below proves the order.
        QVERIFY(fill(dlg, label, keys));
        press(dlg.navigator(), Navigator::Post);
        QCOMPARE(messages->texts(), QStringList{message});
        QCOMPARE(messages->lastKind(), Messages::Warning);
        QCOMPARE(labelOf(dlg, GuiTest::focused(&dlg)), label);
        QCOMPARE(dm->ZQuery_OPERATOR->state(), RecordSet::Insert);
        QCOMPARE(count(QStringLiteral("OPERATOR")), 2);
    }

    // A whole operator: rates with the decimal comma, phone, skill chosen by name and stored by
    // key; the list shows full names; skills added elsewhere are offered from the next opening.
    void operatorRowAndList()
    {
        seed();
        TOPEdlg dlg;
        open(dlg);
        RecordSet *set = dm->ZQuery_OPERATOR;
        // The position is asked of the model by column name, so the test does not depend on where
        // the column stands.
        const int fullname = dlg.grid()->recordModel()->columnOf(QStringLiteral("fullname"));
        QCOMPARE(dlg.grid()->model()->index(0, fullname).data().toString(), QStringLiteral("MARIO ROSSI"));
        QCOMPARE(dlg.grid()->model()->index(1, fullname).data().toString(), QStringLiteral("LUIGI "));
        QCOMPARE(dlg.Skill->count(), 4);

        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        // The skill replaces the one in the valid row; phone and rates are not in that row and are
        // typed after it. The rates use the decimal comma, so "12,5" must end up as 12.5 in the
        // table.
        typeRow(dlg, merged(infoOf("TOPEdlg").validRow,
                            {"Numero di telefono:=3471112223", "Specializzazione:=IDRAULICO", "Tariffa oraria:=12,5",
                             "Tariffa di straordinario:=18,75"}));
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        QVERIFY2(messages->log.isEmpty(), qPrintable(shown()));
        QCOMPARE(set->value(QStringLiteral("fullname")).toString(), QStringLiteral("MARIO VERDI"));
        QCOMPARE(dlg.grid()->model()->index(set->currentRow(), fullname).data().toString(), QStringLiteral("MARIO VERDI"));
        // After Post the field shows the rate as an amount of money. The expected text is built
        // with the default locale, so it follows the currency format in force when the test runs.
        QCOMPARE(dlg.HourlyCost->text(), QLocale().toCurrencyString(12.5));
        // Reads the table itself rather than the record set, to compare what was written and not
        // what the dialog still holds.
        Query q(dm->ZConnection(), QStringLiteral("select \"first_name\", \"second_name\", \"mobile_phone\", ID_SK, "
                                                  "\"hourly_cost\", \"extra_cost\" from OPERATOR where \"code\" = 'OP9'"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("MARIO"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("VERDI"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("3471112223"));
        QCOMPARE(q.value(3).toInt(), ids.value("IDR"));
        QCOMPARE(q.value(4).toDouble(), 12.5);
        QCOMPARE(q.value(5).toDouble(), 18.75);

        scalar(QStringLiteral("insert into SKILL (\"code\", \"name\") values ('ELE', 'ELETTRICISTA') returning ID_SK"));
        // The open dialog keeps the list it read on opening, so the count stays at the four seeded
        // skills. After hiding and opening again it must be five.
        QCOMPARE(dlg.Skill->count(), 4);
        dlg.hide();
        open(dlg);
        QCOMPARE(dlg.Skill->count(), 5);
        QVERIFY(set->locate(QStringLiteral("code"), QStringLiteral("OP9")));
        // The row holds only the key of the skill; the list must find the name for it again after
        // being reloaded.
        QCOMPARE(dlg.Skill->currentText(), QStringLiteral("IDRAULICO"));
    }

    // A row that others refer to: the database refuses the delete, its text is shown and the
    // row stays, in the table and in the list. A row nobody uses goes.
    void deleteReferencedRow_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("row");         // unique value of the row deleted
        // Read by the test to decide which rows to add. Empty for the skill, because the seeded
        // operators already refer to MEC; "none" marks the one row whose delete must succeed.
        QTest::addColumn<QString>("reference");   // what refers to it
        QTest::newRow("skill of an operator") << "TSKILLdlg" << "MEC" << "";
        QTest::newRow("operator with an extra cost") << "TOPEdlg" << "OP1" << "extra cost";
        QTest::newRow("supplier of a part") << "TSUPPLIERDlg" << "SUP1" << "part supply";
        QTest::newRow("type of a part") << "TSPP_TYPEdlg" << "T1" << "spare part";
        QTest::newRow("variable of a part") << "TP_VARIABLEDlg" << "DIAMETRO" << "part value";
        QTest::newRow("skill nobody uses") << "TSKILLdlg" << "IDR" << "none";
    }
    void deleteReferencedRow()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, row);
        QFETCH(QString, reference);
        seed();
        if (reference == QLatin1String("extra cost"))
            scalar(QStringLiteral("insert into EXTRA_COST (ID_OP, \"expense_value\", \"A_date\") values (?, 10, "
                                  "'2024-01-15') returning ID_EXCOST"), {ids.value("OP1")});
        // Supply, value and type all need a spare part first, and it is always of type T1. "spare
        // part" does not begin with "part" and so is asked for separately; in that case the part
        // itself is the reference.
        if (reference.startsWith(QLatin1String("part")) || reference == QLatin1String("spare part")) {
            const int part = scalar(QStringLiteral("insert into SPARE_PART (ID_SPPTP, \"code\", \"name\", ELETMECC) "
                                                   "values (?, 'SP1', 'CUSCINETTO 6204', 'M') returning ID_SPP"),
                                    {ids.value("T1")}).toInt();
            if (reference == QLatin1String("part supply"))
                scalar(QStringLiteral("insert into PART_SUPPLY (\"code\", ID_SUP, ID_SPP) values ('X1', ?, ?) "
                                      "returning ID_SUP"), {ids.value("SUP1"), part});
            if (reference == QLatin1String("part value"))
                scalar(QStringLiteral("insert into PART_VAR (\"a_value\", ID_SPP, ID_VAR) values ('20', ?, ?) "
                                      "returning ID_VAR"), {part, ids.value("DIAMETRO")});
        }
        const DialogInfo &info = infoOf(dialog);
        auto dlg = makeDialog(dialog);
        open(*dlg);
        RecordSet *set = dlg->recordSet();
        const int rows = set->recordCount();
        QVERIFY(set->locate(info.uniqueColumn, row));

        // The answer must be waiting before Delete is pressed, because the question comes up
        // during the press; true confirms it.
        messages->answers.enqueue(true);
        press(dlg->navigator(), Navigator::Delete);
        if (reference == QLatin1String("none")) {
            QCOMPARE(messages->texts(), QStringList{QStringLiteral("Delete record?")});
            QCOMPARE(exactly(info.table, info.uniqueColumn, row), 0);
            QCOMPARE(set->recordCount(), rows - 1);
            return;
        }
        // Two messages in this order: the question that was answered, then the refusal by the
        // database.
        QCOMPARE(messages->log.size(), 2);
        QCOMPARE(messages->lastKind(), Messages::Error);
        QVERIFY(!messages->last().isEmpty());
        QCOMPARE(exactly(info.table, info.uniqueColumn, row), 1);
        QCOMPARE(set->recordCount(), rows);
        // The refused row must still be the current one and in Browse, so the list has neither
        // lost it nor moved on, and OK below can close the dialog without anything pending.
        QCOMPARE(set->value(info.uniqueColumn).toString(), row);
        QCOMPARE(set->state(), RecordSet::Browse);
        QVERIFY(GuiTest::clickButton(dlg.get(), QStringLiteral("OK")));
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
    }

    // One data row per dialog, taken from dialogInfos, so a dialog added there is covered here
    // without further change.
    void okGuard_data()
    {
        QTest::addColumn<QString>("dialog");
        for (const DialogInfo &info : dialogInfos())
            QTest::newRow(qPrintable(info.name)) << info.name;
    }
    // OK during an edit must not close the dialog: it shows an information, stays visible and
    // leaves the row in Edit. Starting the edit is enough, nothing has to be changed. Once Cancel
    // has ended the edit, the same button closes the dialog as accepted.
    void okGuard()
    {
        QFETCH(QString, dialog);
        seed();
        auto dlg = makeDialog(dialog);
        open(*dlg);
        QVERIFY(press(dlg->navigator(), Navigator::Edit));
        QVERIFY(GuiTest::clickButton(dlg.get(), QStringLiteral("OK")));
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("I dati non sono stati inviati correttamente!")});
        QCOMPARE(messages->lastKind(), Messages::Information);
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->recordSet()->state(), RecordSet::Edit);
        QVERIFY(press(dlg->navigator(), Navigator::Cancel));
        QVERIFY(GuiTest::clickButton(dlg.get(), QStringLiteral("OK")));
        QVERIFY(!dlg->isVisible());
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
    }

    // Opened from its tile: a new row and a change to a seeded row, then OK commits both and
    // Cancella discards both; the next opening shows the outcome.
    void tileCommitsOrRollsBack_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("ok");
        for (const DialogInfo &info : dialogInfos()) {
            // Each dialog runs twice, once per way of closing it; the flag selects both the button
            // and the outcome expected.
            QTest::newRow(qPrintable(info.name + QStringLiteral(", OK"))) << info.name << true;
            QTest::newRow(qPrintable(info.name + QStringLiteral(", Cancella"))) << info.name << false;
        }
    }
    void tileCommitsOrRollsBack()
    {
        QFETCH(QString, dialog);
        QFETCH(bool, ok);
        const DialogInfo &info = infoOf(dialog);
        seed();
        // logIn needs a user to check against; the password is stored as a hash while the test
        // logs in with the plain text.
        scalar(QStringLiteral("insert into SYSUSERS (FIRST_NAME, SECOND_NAME, USERNAME, PASSWORD, PERMISSION) "
                              "values ('ANNA', 'BIANCHI', 'ANNA', ?, 'A') returning ID_USER"),
               {PasswordHash::hash(QStringLiteral("pw"))});
        // The seeded rows must be committed before the dialog opens: Cancella rolls back, and
        // would otherwise take them along, and peek would not see them from its second connection.
        dm->commit();
        const int rows = count(info.table);

        TMAINdlg w;
        // The window is the dialog's parent and deletes it, so the unique_ptr must let go. The
        // plain pointer is kept for the visibility check at the end.
        EditorDialog *dlg = w.dialogs().add(dialog, makeDialog(dialog, &w).release());
        QCOMPARE(TMAINdlg::dialogOfTile(info.tile), dialog);
        w.show();
        QVERIFY(w.logIn(QStringLiteral("ANNA"), QStringLiteral("pw")));

        // What the user does while the dialog is open. It is a variable because the second opening
        // gets other steps: the runner refers to it by reference and calls whatever it holds at
        // that moment.
        std::function<void(EditorDialog &)> script = [&](EditorDialog &d) {
            Navigator *nav = d.navigator();
            QVERIFY(press(nav, Navigator::Insert));
            typeRow(d, info.validRow);
            QVERIFY(press(nav, Navigator::Post));
            QVERIFY(d.recordSet()->locate(info.uniqueColumn, info.seeded));
            QVERIFY(press(nav, Navigator::Edit));
            QVERIFY(fill(d, info.editLabel, QStringLiteral("CAMBIATO")));
            QVERIFY(press(nav, Navigator::Post));
            QVERIFY(GuiTest::clickButton(&d, ok ? QStringLiteral("OK") : QStringLiteral("Cancella")));
        };
        int runs = 0;
        // Takes the place of the window's own way of running a dialog, so that the script can act
        // while it is open. The value returned tells the window whether the dialog was accepted,
        // and the test expects a commit or a rollback to follow from it.
        w.setDialogRunner([&](CmmsDialog &d) {
            ++runs;
            auto &editor = static_cast<EditorDialog &>(d);
            // The same dialog object is opened twice, so the result of the first run is cleared;
            // otherwise a second run that ends early could still read as accepted.
            d.setResult(0);
            if (!d.prepare() || !GuiTest::showActive(&d))
                return false;
            script(editor);
            // Also closes the dialog when a failed check made the script return before it clicked
            // a button.
            d.hide();
            return d.result() == QDialog::Accepted;
        });
        // The click runs the dialog to its end before it returns, so the counter and the messages
        // can be checked right after it.
        QTest::mouseClick(w.tile(info.tile), Qt::LeftButton);
        QCOMPARE(runs, 1);
        QVERIFY2(messages->log.isEmpty(), qPrintable(shown()));

        const QString byUnique = QStringLiteral("select count(*) from %1 where \"%2\" = ?").arg(info.table, info.uniqueColumn);
        const QString changed = QStringLiteral("select count(*) from %1 where \"%2\" = ? and \"%3\" = 'CAMBIATO'")
                                    .arg(info.table, info.uniqueColumn, info.editColumn);
        // Asked on the second connection: after OK both the new row and the changed one must be
        // visible there, after Cancella neither. The count below asks the same of the desk's own
        // connection, where two seeded operators become three or stay two.
        QCOMPARE(peek(byUnique, {info.validStored}).toInt(), ok ? 1 : 0);
        QCOMPARE(peek(changed, {info.seeded}).toInt(), ok ? 1 : 0);
        QCOMPARE(count(info.table), rows + (ok ? 1 : 0));

        // the next opening reads the outcome
        script = [&](EditorDialog &d) {
            // With two seeded operators the list must have three rows after OK and two after
            // Cancella, and OP9 must be found only in the first case. Leaving with Cancella
            // changes nothing, as nothing was edited.
            QCOMPARE(d.recordSet()->recordCount(), rows + (ok ? 1 : 0));
            QCOMPARE(d.recordSet()->locate(info.uniqueColumn, info.validStored), ok);
            QVERIFY(GuiTest::clickButton(&d, QStringLiteral("Cancella")));
        };
        QTest::mouseClick(w.tile(info.tile), Qt::LeftButton);
        QCOMPARE(runs, 2);
        QVERIFY(!dlg->isVisible());
        QVERIFY2(messages->log.isEmpty(), qPrintable(shown()));
    }
};

// Supplies main with the application object that widgets need and runs the private slots as tests.
// The moc file is included after it because the Q_OBJECT class is declared in a source file and
// not in a header.
QTEST_MAIN(TestReference)
#include "tst_reference.moc"
