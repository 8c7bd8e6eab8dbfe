// Windows no test arranged an answer for, one a test function, run by tst_support in a child
// process each: every one but the answered ones must fail its test at once (UnexpectedModal).

#include "MessageRecorder.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A dialog that says `text`, with a field to type into.
class SayingDialog : public QDialog {
public:
    explicit SayingDialog(const QString &text)
    {
        setWindowTitle(QStringLiteral("Prova"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(text));
        field = new QLineEdit;
        layout->addWidget(field);
    }
    QLineEdit *field;
};

} // namespace

class UnexpectedWindows : public QObject {
    Q_OBJECT

    std::unique_ptr<MessageRecorder> messages;

private slots:
    void init() { messages = std::make_unique<MessageRecorder>(); }
    void cleanup() { messages.reset(); }

    // A warning box of Qt's own, past Messages.
    void messageBoxOfQt()
    {
        QMessageBox::warning(nullptr, QStringLiteral("Prova"), QStringLiteral("Una scatola che nessuno aspetta"));
        QVERIFY(true);
    }
    // A box shown without waiting on it (not modal): it too is nobody's.
    void messageBoxShown()
    {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Prova"), QStringLiteral("Una scatola lasciata aperta"));
        box.setModal(false);
        box.show();
        QVERIFY(QTest::qWaitFor([&] { return !box.isVisible(); }, 60000));
    }
    // A dialog that waits for a user nobody plays.
    void dialogLeftModal()
    {
        SayingDialog dialog(QStringLiteral("Nessuno risponde"));
        dialog.exec();
    }
    // The answered ones pass: a dialog closed by the test's own timer, and one a slow user types
    // into for longer than the limit before pressing Enter.
    void dialogAnswered()
    {
        SayingDialog dialog(QStringLiteral("Risposta in arrivo"));
        QTimer::singleShot(100, &dialog, [&] { dialog.accept(); });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    }
    void dialogTypedSlowly()
    {
        SayingDialog dialog(QStringLiteral("Si scrive piano"));
        int typed = 0;
        QTimer keys;
        QObject::connect(&keys, &QTimer::timeout, &dialog, [&] {
            if (++typed < 8) {
                QTest::keyClick(dialog.field, Qt::Key_A);
            } else {
                keys.stop();
                dialog.accept();
            }
        });
        keys.start(UnexpectedModal::LeftModalMs / 3);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.field->text(), QStringLiteral("aaaaaaa"));
    }
};

QTEST_MAIN(UnexpectedWindows)
#include "UnexpectedWindows.moc"
