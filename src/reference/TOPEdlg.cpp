/*
 * Builds the operators' editor in its constructor and checks the entries in postChecks. The record
 * set is installed first, because the grid columns and every editor are then bound to it. The
 * skill list comes from a second record set, reloaded together with the first.
 */
#include "TOPEdlg.h"

#include "app/RecordGrid.h"
#include "data/DataModule.h"

#include <QPushButton>

TOPEdlg::TOPEdlg(QWidget *parent) : EditorDialog(parent)
{
    setObjectName(QStringLiteral("OPEdlg"));
    setWindowTitle(QStringLiteral("OPERATORI"));
    setRecordSet(DataModule1->ZQuery_OPERATOR);
    // The operators, then the skills the drop-down list offers.
    setReopenSets({DataModule1->ZQuery_OPERATOR, DataModule1->ZQuery_SKILL});

    grid()->addColumn(QStringLiteral("code"), QString(), 110);
    grid()->addColumn(QStringLiteral("fullname"), QString(), 280);
    grid()->addColumn(QStringLiteral("mobile_phone"), QString(), 130);

    RecordSet *set = recordSet();
    // Adds one text editor bound to `column`. Every field made through it is upper case, so a
    // field that must keep its letter case needs its own addField call.
    auto text = [this, set](const char *label, const char *column) {
        auto *edit = addField(QString::fromUtf8(label), new DBEdit(set, QLatin1String(column)));
        edit->setUpperCase(true);
        return edit;
    };
    FirstName = text("Nome:", "first_name");
    SecondName = text("Cognome", "second_name");
    Code = text("Codice:", "code");
    Code->setMaxLength(8);   // shorter than the column on purpose
    MobilePhone = text("Numero di telefono:", "mobile_phone");
    // The mask has ten positions, the same number as the maximum length below; change the two
    // together.
    MobilePhone->setEditMask(QStringLiteral("0000000000;1;_"));
    MobilePhone->setMaxLength(10);
    // The operator's row holds the skill's ID_SK, while the list shows the skill's name.
    Skill = addField(QStringLiteral("Specializzazione:"),
                     new DBLookupComboBox(set, QStringLiteral("ID_SK"), DataModule1->ZQuery_SKILL,
                                          QStringLiteral("ID_SK"), QStringLiteral("name")));
    HourlyCost = text("Tariffa oraria:", "hourly_cost");
    ExtraCost = text("Tariffa di straordinario:", "extra_cost");

    Code->setMaximumWidth(120);
    MobilePhone->setMaximumWidth(160);
    Skill->setMaximumWidth(260);
    HourlyCost->setMaximumWidth(160);
    ExtraCost->setMaximumWidth(160);

    setTabChain({FirstName, SecondName, Code, MobilePhone, Skill, HourlyCost, ExtraCost, okButton(), cancelButton()});

    setInsertFocus(FirstName);
    setEditFocus(FirstName);
    resize(600, 600);
}

bool TOPEdlg::postChecks()
{
    // The checks run from left to right and stop at the first that fails, so one failure is
    // handled at a time.
    return codeChecks(Code)
        && uniquenessCheck(Code, QStringLiteral("OPERATOR"), QStringLiteral("code"), QStringLiteral("ID_OP"))
        && requiredCheck(SecondName, QStringLiteral("Inserire il cognome!"))
        && requiredCheck(FirstName, QStringLiteral("Inserire il nome!"));
}
