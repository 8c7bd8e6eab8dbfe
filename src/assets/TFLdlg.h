#pragma once

#include "app/BoundFields.h"
#include "app/EditorDialog.h"

class AssetLists;
class AssetSearch;
class QLabel;
class QTabWidget;

// "Macchine e Parti Funzionali": the plant's machines and, below each one, three levels of
// functional parts (tables MACHINE, LEVEL1, LEVEL2, LEVEL3).
//
// A page per level with its fields and navigator sits above the four lists, side by side; each
// list shows the children of the current row of the list to its left (AssetLists). Entering a
// list's grid makes its page the active one and the only one that can be used; the pages keep
// that state from one opening to the next. A row being inserted or edited locks the other three
// grids until it is posted or cancelled.
//
// Posting a part writes its full code (the parent's full code, "/", its own code) and its
// parent's key, both taken from the row current in the list above at that moment. Changing a
// code does not rewrite the full codes below it: each part takes the new code when it is itself
// posted again.
class TFLdlg : public EditorDialog {
    Q_OBJECT
public:
    explicit TFLdlg(QWidget *parent = nullptr);

    bool prepare() override;

    AssetLists *lists() const { return m_lists; }

    // Components, by level (AssetLists::Machine .. AssetLists::Level3).
    QTabWidget *PageControl1;
    QWidget *TSMachine, *TSLevel1, *TSLevel2, *TSLevel3;
    RecordGrid *DBGrid1, *DBGrid2, *DBGrid3, *DBGrid4;
    // Finds a machine or part by code or name at any level and opens the lists at it.
    AssetSearch *Search;
    Navigator *DBNavigator6, *DBNavigator5, *DBNavigator2, *DBNavigator1;
    DBEdit *Shifts;   // "Turni al giorno:", machines only
    QPushButton *LabelsBtn;   // "Stampa etichette…": of the machine or part of the page in front

    QWidget *page(int level) const { return m_pages[level]; }
    RecordGrid *levelGrid(int level) const { return m_grids[level]; }
    Navigator *levelNavigator(int level) const { return m_navigators[level]; }
    DBEdit *codeField(int level) const { return m_code[level]; }
    DBEdit *nameField(int level) const { return m_name[level]; }
    DBMemo *descriptionField(int level) const { return m_description[level]; }
    DBEdit *fullCodeField(int level) const { return m_fullCode[level]; }   // levels 1-3

    // Entering grid N: page N becomes the active page and the only enabled one.
    void DBGrid1Enter() { enterGrid(0); }
    void DBGrid2Enter() { enterGrid(1); }
    void DBGrid3Enter() { enterGrid(2); }
    void DBGrid4Enter() { enterGrid(3); }

    // The message of a part whose parent row is no longer the current row of the list above.
    static QString parentMovedMessage();

    // Opens the label window on the machines and parts, the current row of the page in front
    // ticked.
    void LabelsBtnClick();

protected:
    bool beforeAction(Navigator::Button button) override;   // the machines' navigator
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildPage(int level, const QString &title);
    void enterGrid(int level);
    void updateGridLocks();
    bool navigatorRule(int level, Navigator::Button button);
    bool postRules(int level);

    AssetLists *m_lists;
    QWidget *m_pages[4];
    RecordGrid *m_grids[4];
    Navigator *m_navigators[4];
    DBEdit *m_code[4];
    DBEdit *m_name[4];
    DBMemo *m_description[4];
    DBEdit *m_fullCode[4] = {nullptr, nullptr, nullptr, nullptr};
};
