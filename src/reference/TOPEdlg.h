#pragma once

#include "app/BoundFields.h"
#include "app/EditorDialog.h"

// "OPERATORI": the maintenance operators (table OPERATOR), each with a specialisation chosen
// from the skills and two hourly rates.
class TOPEdlg : public EditorDialog {
    Q_OBJECT
public:
    explicit TOPEdlg(QWidget *parent = nullptr);

    DBEdit *FirstName;
    DBEdit *SecondName;
    DBEdit *Code;
    DBEdit *MobilePhone;
    DBLookupComboBox *Skill;
    DBEdit *HourlyCost;
    DBEdit *ExtraCost;

protected:
    bool postChecks() override;
};
