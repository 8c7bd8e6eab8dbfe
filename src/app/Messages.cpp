/*
 * Every message goes through one current sink, which at first is the sink that shows modal message
 * boxes. The plain functions only pass on their kind, text and parent. The two that take a DbError
 * first drop errors of work the user stopped and failures already told, then pass the details
 * along. followConnection() feeds the data module's two signals into the same functions, so an
 * installed sink receives them too.
 */
#include "Messages.h"

#include "LongWork.h"
#include "data/DataModule.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// Message boxes carry the program's name (dialog titles carry their own caption alone).
QString boxTitle()
{
    return QStringLiteral("Sistema CMMS di VELKARION Pontevalle");
}

// A box shown during work under the wait cursor has the usual arrow.
struct ArrowCursor {
    // Read once, before the constructor body pushes the arrow. Override cursors form a stack, so
    // the destructor must pop exactly when the constructor pushed, and the wait cursor below then
    // shows again.
    const bool waiting = QGuiApplication::overrideCursor() != nullptr;
    ArrowCursor()
    {
        if (waiting)
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowCursor()
    {
        if (waiting)
            QGuiApplication::restoreOverrideCursor();
    }
};

class BoxSink : public Messages::Sink {
public:
    void show(Messages::Kind kind, const QString &text, QWidget *parent) override
    {
        showWithDetails(kind, text, QString(), parent);
    }
    void showWithDetails(Messages::Kind kind, const QString &text, const QString &details, QWidget *parent) override
    {
        // Declared before the box, so it outlives exec(), which returns only when the user has
        // closed the box.
        const ArrowCursor arrow;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        switch (kind) {
        case Messages::Warning: icon = QMessageBox::Warning; break;
        case Messages::Information: icon = QMessageBox::Information; break;
        case Messages::Error: icon = QMessageBox::Critical; break;
        default: break;
        }
        QMessageBox box(icon, boxTitle(), text, QMessageBox::Ok, parent);
        if (!details.isEmpty())
            box.setDetailedText(details);
        box.exec();
    }
    bool confirm(const QString &text, QWidget *parent) override
    {
        const ArrowCursor arrow;
        // No is the default button, so Enter pressed without thinking answers false, and so does
        // closing the box.
        return QMessageBox::question(parent, boxTitle(), text,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    }
};

BoxSink boxSink;
// Never null: setSink() puts the box sink back when given nullptr, so the callers need no check.
Messages::Sink *currentSink = &boxSink;

} // namespace

void Messages::warning(const QString &text, QWidget *parent) { currentSink->show(Warning, text, parent); }
void Messages::information(const QString &text, QWidget *parent) { currentSink->show(Information, text, parent); }
void Messages::message(const QString &text, QWidget *parent) { currentSink->show(Plain, text, parent); }
void Messages::error(const QString &text, QWidget *parent) { currentSink->show(Error, text, parent); }
void Messages::error(const DbError &e, QWidget *parent)
{
    // Work the user stopped with "Annulla" ends without a word; a lost connection is told once,
    // by the failure that found it.
    if (LongWork::cancelling() || e.alreadyTold())
        return;
    currentSink->showWithDetails(Error, e.text(), e.details(), parent);
}
void Messages::warning(const DbError &e, QWidget *parent)
{
    if (LongWork::cancelling() || e.alreadyTold())
        return;
    currentSink->showWithDetails(Warning, e.text(), e.details(), parent);
}

QString Messages::lostWorkText()
{
    return QStringLiteral("Connessione al database ripristinata. Il lavoro non ancora confermato nella finestra aperta "
                          "(righe inserite, modificate o eliminate, chiusure) è andato perso con la connessione: "
                          "chiudere la finestra con Cancel e ripeterlo. Quanto era già stato confermato è salvo.");
}

QString Messages::stillLostText(const QString &why)
{
    return QStringLiteral("Il server del database non risponde ancora: riprovare più tardi. Il programma si ricollega "
                          "da solo alla prossima operazione.\n\n")
        + why;
}

// Call it once for each data module: the lambdas are connected anew each time, and a second call
// would tell every event twice. The active window is looked up when the signal comes, not here.
void Messages::followConnection(TDataModule1 &dataModule)
{
    // Back with nothing lost: the action goes on without a word.
    QObject::connect(&dataModule, &TDataModule1::reconnected, &dataModule, [](bool workLost) {
        if (workLost)
            information(lostWorkText(), QApplication::activeWindow());
    });
    QObject::connect(&dataModule, &TDataModule1::stillLost, &dataModule,
                     [](const QString &why) { error(stillLostText(why), QApplication::activeWindow()); });
}
bool Messages::confirm(const QString &text, QWidget *parent) { return currentSink->confirm(text, parent); }

Messages::Sink *Messages::setSink(Messages::Sink *sink)
{
    // The box sink is reported as nullptr, so a caller can hand the result straight back to
    // restore what was there. The sink is not owned and must live as long as it is installed.
    Sink *previous = currentSink == &boxSink ? nullptr : currentSink;
    currentSink = sink ? sink : &boxSink;
    return previous;
}
