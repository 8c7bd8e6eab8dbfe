#pragma once

#include <QString>

class QWidget;
class DbError;
class TDataModule1;

// Every message the program shows goes through here. The real sink shows a message box; tests
// install a recorder that logs each message and answers confirmations.
class Messages {
public:
    enum Kind {
        Warning,        // a refused input: warning box, one OK button
        Information,    // information box, one OK button
        Plain,          // a plain message box
        Confirmation,   // a yes/no question
        Error           // a database error, with the database's text
    };

    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void show(Kind kind, const QString &text, QWidget *parent) = 0;
        virtual bool confirm(const QString &text, QWidget *parent) = 0;
        // A message with the database's own words among its details (shown on request).
        virtual void showWithDetails(Kind kind, const QString &text, const QString &details, QWidget *parent)
        {
            show(kind, text, parent);
        }
    };

    static void warning(const QString &text, QWidget *parent = nullptr);
    static void information(const QString &text, QWidget *parent = nullptr);
    static void message(const QString &text, QWidget *parent = nullptr);
    static void error(const QString &text, QWidget *parent = nullptr);
    // A database error: its text, and the database's own words (DbError::details) among the
    // box's details. Nothing for work the user stopped or a failure told already.
    static void error(const DbError &error, QWidget *parent = nullptr);
    // A refusal of what the user typed that came as a database error (a rule the database side
    // checks): told as a warning, the same way.
    static void warning(const DbError &error, QWidget *parent = nullptr);
    static bool confirm(const QString &text, QWidget *parent = nullptr);

    // What becomes of a lost connection of the data module, told as it happens: that the server
    // does not answer yet, or that the connection is back and the open window's work that was not
    // confirmed was lost with it.
    static void followConnection(TDataModule1 &dataModule);
    static QString lostWorkText();
    static QString stillLostText(const QString &why);

    // Installs a sink (nullptr restores the message boxes); returns the previous one.
    static Sink *setSink(Sink *sink);

    // Runs an action and shows a database error it raises; returns false when it raised one.
    template <typename F>
    static bool guard(F &&action, QWidget *parent = nullptr);
};

#include "data/DbError.h"

template <typename F>
bool Messages::guard(F &&action, QWidget *parent)
{
    try {
        action();
        return true;
    } catch (const DbError &e) {
        error(e, parent);
        return false;
    }
}
