#pragma once

#include "CsvFile.h"
#include "PlantImport.h"

#include "app/CmmsDialog.h"

#include <functional>

class DatePicker;
class LookupListModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class PlanRowsModel;
class RecordGrid;
class RecordSet;
class TDataModule1;

// "Importa dati": a plant's data from a CSV file (PlantImport). The user chooses what the file
// holds and the file; the window shows at once every row it would add and every row it refuses
// with the reason, and writes nothing until "Importa", which adds every accepted row in one
// transaction and commits, or nothing. For spare parts it asks the day and the operator of the
// opening receipts. The third tab lists what the plant already holds in the columns the import
// reads: "Esporta CSV…" of that list gives a file ready to import elsewhere (or, on an empty
// plant, the form to fill in).
class ImportDlg : public CmmsDialog {
    Q_OBJECT
public:
    explicit ImportDlg(QWidget *parent = nullptr, TDataModule1 *dataModule = nullptr);

    // "Importa" commits what it writes at once; closing the window ("Chiudi") lets the main
    // window end the reading transaction, as after any other window.
    bool prepare() override;

    // Replaces the file dialog of "Sfoglia…" (tests): returns the chosen path, empty to cancel.
    static void setOpenFileChooser(std::function<QString(QWidget *)> chooser);

    ImportFormat::Kind kind() const;
    void setKind(ImportFormat::Kind kind);
    // Reads the file and shows its preview; false when it cannot be read (a warning says so).
    bool setFile(const QString &path);
    const PlantImport::Plan &plan() const { return m_plan; }

    QComboBox *KindBox;
    QLineEdit *FileEdit;
    QPushButton *BrowseBtn;     // "Sfoglia…"
    QWidget *ReceiptBox;        // the opening receipts of spare parts
    DatePicker *ReceiptDate;
    QComboBox *ReceiptOperator;
    QLabel *FileInfo;
    QTabWidget *Tabs;
    QTableView *AddedTable, *RefusedTable;
    RecordGrid *PlantGrid;
    QPushButton *ImportBtn;     // "Importa"
    QPushButton *CloseBtn;      // "Chiudi"

public slots:
    void BrowseBtnClick();
    void ImportBtnClick();

private:
    void kindChanged();
    void analyse();
    void showPlan();
    void readPlantList();
    void readOperators();
    void forgetFile(const QString &path, const QString &why);
    PlantImport::Options options() const;

    TDataModule1 *m_dm;
    RecordSet *m_plantList = nullptr;
    LookupListModel *m_operators;
    QString m_path;
    CsvFile m_file;
    bool m_haveFile = false;
    QString m_fileProblem;      // why the file chosen last could not be read
    bool m_receiptDayChosen = false;   // the user picked the opening receipts' day in this run
    bool m_showingDay = false;
    PlantImport::Plan m_plan;
    PlanRowsModel *m_addedRows, *m_refusedRows;
};
