#pragma once

class TMAINdlg;

// Each area creates its dialogs once, as children of the main window, and adds them to the
// main window's registry (mainWindow.dialogs()). main.cpp calls these in this order, after the
// shell, reference and asset dialogs are registered, so an area can hand a dialog registered
// before it to one of its own (mainWindow.dialogs().dialog("TFLselectDlg")).
void registerWorkOrderDialogs(TMAINdlg &mainWindow);   // register, details and closure
void registerStoreDialogs(TMAINdlg &mainWindow);       // catalogue, movements, installed parts
void registerBudgetDialogs(TMAINdlg &mainWindow);      // extra costs, budget summary
void registerAnalysisDialogs(TMAINdlg &mainWindow);    // indicators report and charts
void registerOverviewDialogs(TMAINdlg &mainWindow);    // status board, failure trend, store statistics
void registerMaintenanceDialogs(TMAINdlg &mainWindow);   // preventive plans, readings, due list, history, costs
void registerImportDialogs(TMAINdlg &mainWindow);      // importing a plant from CSV files
void registerPurchasingDialogs(TMAINdlg &mainWindow);  // the reorder list
void registerChangeLogDialogs(TMAINdlg &mainWindow);   // who changed what: a record's history, the change log
void registerAttachmentDialogs(TMAINdlg &mainWindow);  // files attached to records
void registerLabelDialogs(TMAINdlg &mainWindow);       // labels with codes to scan, and scanning

// Every dialog of the program, created once as children of the main window and registered:
// the shell's, reference and asset dialogs, then the areas above in order (RegisterDialogs.cpp,
// shared by the program and the tests that walk every dialog).
void registerAllDialogs(TMAINdlg &mainWindow);
