#pragma once

#include "app/CmmsDialog.h"

#include <QVariant>

class LookupListModel;
class Navigator;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class DatePicker;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class RecordGrid;

// "Statistiche Parti di Ricambio": the spare parts of one type, of one class (electrical or
// mechanical) or all of them, optionally only those below their reorder level, with their
// installed quantity, dead stock, average stock, rotation index and highest criticality over a
// period (the calculated fields of ZQuerySPPstat); the value of the store for one type and for
// the whole store. Rows below their reorder level are red. It only reads: the main window
// neither commits nor rolls back after it.
class TSPPstatDlg : public CmmsDialog {
    Q_OBJECT
public:
    explicit TSPPstatDlg(QWidget *parent = nullptr);

    // Re-reads the part types and the value of the whole store (FormShow).
    bool prepare() override;
    bool commitsAfterwards() const override { return false; }

    void Button2Click();     // "Calcola"
    void CheckBox1Click();   // "Tutti i Ricambi"
    void RadioGroup1Click(); // a class chosen

    // Chooses a type by its name, as a user picking it; false when the list does not hold it.
    bool chooseType(const QString &name);
    QVariant chosenType() const;
    // The class chosen: "E", "M" or empty.
    QString chosenClass() const;
    // True when a part is drawn red: a reorder level above its stock (no level, never red).
    static bool belowReorder(const QVariant &quantity, const QVariant &reorderPoint);

    QLabel *Heading;
    QComboBox *TypeBox;
    QGroupBox *RadioGroup1;
    QRadioButton *Electric, *Mechanical;
    QCheckBox *CheckBox1;   // "Tutti i Ricambi"
    QCheckBox *CheckBox2;   // "Quantità a magazzino"
    DatePicker *DateFrom, *DateTo;
    QPushButton *Button2;   // "Calcola"
    QLabel *TypeValue, *StoreValue;
    Navigator *DBNavigator1;
    RecordGrid *DBGrid1;

private:
    void clearClass();
    void reselectType();

    LookupListModel *m_types;
    QButtonGroup *m_classes;
    QVariant m_typeId;
};
