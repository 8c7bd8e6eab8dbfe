#pragma once

#include "Attachments.h"

#include "app/CmmsDialog.h"

#include <QHash>
#include <QPixmap>
#include <functional>

class QLabel;
class QPushButton;
class RecordGrid;
class RecordSet;
class TDataModule1;
class TMAINdlg;

// "Allegati": the files of one record (a machine or part, a work order, a spare part, a
// preventive plan), opened from that record's window for its current row. The list gives each
// file's name, size, when and by whom it was added, and a thumbnail of an image. "Aggiungi…"
// (or files dropped on the window) stores files, "Apri" (also Invio or a double click in the
// list) shows one with the system's viewer, "Salva copia…" writes it where the user says,
// "Elimina" deletes it (administrators, or whoever added it). Its work belongs to the record's
// window: confirmed with that window's OK, undone by its "Cancella".
class AttachmentsDlg : public CmmsDialog {
    Q_OBJECT
public:
    explicit AttachmentsDlg(TMAINdlg *mainWindow, TDataModule1 *dataModule = nullptr);

    // The record to show, and the window whose OK confirms the changes.
    void setOwner(const AttachmentOwner &owner, const QString &confirmedBy = QString());
    const AttachmentOwner &owner() const { return m_owner; }

    bool prepare() override;
    bool commitsAfterwards() const override { return false; }

    RecordSet *list() const { return m_list; }
    QPixmap thumbnail(int attachmentId) const { return m_thumbnails.value(attachmentId); }

    // The buttons' work, for the keyboard, the mouse and tests. Each says what went wrong.
    int addFiles(const QStringList &paths);   // how many were attached
    bool openCurrent();
    bool saveCurrent();
    bool removeCurrent();

    // Replace the file dialogs (tests): the files to add; the path to save to (empty: cancel).
    static void setOpenFileChooser(std::function<QStringList(QWidget *)> chooser);
    static void setSaveFileChooser(std::function<QString(QWidget *, const QString &suggested)> chooser);

    QLabel *Heading;
    QLabel *Hint;
    RecordGrid *Grid;
    QPushButton *AddBtn, *OpenBtn, *SaveBtn, *DeleteBtn, *CloseBtn;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Attachments::User currentUser() const;
    bool mayDelete(int row) const;
    void updateButtons();
    bool readList();
    int currentId() const;

    TMAINdlg *m_main;
    TDataModule1 *m_dm;
    RecordSet *m_list;
    AttachmentOwner m_owner;
    QString m_confirmedBy;
    QHash<int, QPixmap> m_thumbnails;
};
