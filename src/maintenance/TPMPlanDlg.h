#pragma once

#include "app/BoundFields.h"
#include "app/EditorDialog.h"

#include <functional>

class QPushButton;
class RecordGrid;
class TFLselectDlg;

class TDataModule1;

// "Piani di manutenzione": the preventive maintenance plans (administrators only). A plan is on a
// machine or any functional part (chosen with the failed-part selector), has a title, the skill
// and estimated duration it needs, when it falls due (every N days, weeks or months, every N
// running hours of the machine, or both) and from which day it counts; below it, its tasks (a
// checklist) and the spare parts it uses, each list with its own navigator. A plan can be
// suspended and resumed; a resumed plan counts again from the day it was resumed. A plan with
// executions cannot be deleted (suspend it instead).
class TPMPlanDlg : public EditorDialog {
    Q_OBJECT
public:
    explicit TPMPlanDlg(TFLselectDlg *selector, QWidget *parent = nullptr);

    bool prepare() override;

    RecordSet *plans() const { return recordSet(); }
    RecordSet *tasks() const { return m_tasks; }
    RecordSet *parts() const { return m_parts; }

    // The machine or part chosen in the selector, for the plan being edited.
    void SetAsset(const QString &code);
    // "Sospendi" / "Riprendi" on the current plan.
    void SuspendClick();

    // How the selector is run (tests put one that picks without a modal loop).
    void setSelectorRunner(std::function<void(TFLselectDlg &)> runner) { m_selectorRunner = std::move(runner); }

    DBEdit *Asset, *Title, *Duration, *Every, *EveryHours;
    DBLookupComboBox *Skill;
    DBRadioGroup *Unit;
    DBDateEdit *FromDate;
    DBMemo *Description;
    QPushButton *ChooseAsset, *Suspend;
    RecordGrid *TaskGrid, *PartGrid;
    Navigator *TaskNavigator, *PartNavigator;
    DBEdit *TaskText, *PartQuantity;
    DBLookupComboBox *Part;

protected:
    bool beforeAction(Navigator::Button button) override;
    bool postChecks() override;

private:
    TDataModule1 *m_dm;
    void followPlan();
    void updateSuspendButton();
    bool taskAction(Navigator::Button button);
    bool partAction(Navigator::Button button);
    int currentPlanId() const;   // 0 while the plan is new or being edited

    TFLselectDlg *m_selector;
    std::function<void(TFLselectDlg &)> m_selectorRunner;
    RecordSet *m_tasks, *m_parts;
};
