#pragma once

#include "Attachments.h"

#include <QPushButton>

class RecordSet;

// "Allegati…" in a record's window: opens the files of the record set's current row (the
// registered AttachmentsDlg). Enabled while a row that the database knows is current and nothing is
// being typed.
class AttachmentButton : public QPushButton {
    Q_OBJECT
public:
    AttachmentButton(RecordSet *set, AttachmentOwner::Kind kind, QWidget *parent);

    // The current row as the record the files belong to (not valid when there is none).
    AttachmentOwner owner() const;
    // Opens the attachments window for it; false when there is nothing to open.
    bool open();

private:
    void follow();

    RecordSet *m_set;
    AttachmentOwner::Kind m_kind;
};
