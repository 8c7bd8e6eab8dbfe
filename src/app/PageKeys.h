#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QTabWidget;
class QWidget;

// The pages of a window's tabs by the usual keys, wherever the focus stands in the window:
// Ctrl+Tab and Ctrl+PgGiù show the next page, Ctrl+Maiusc+Tab and Ctrl+PgSu the one before (from
// the last page on to the first and back); ← and → on the page bar move along it as well. A page
// shown by these keys has the focus on its list: the widget the window names for the page, else
// the first of the page that Tab reaches.
class PageKeys : public QObject {
public:
    using FocusOf = std::function<QWidget *(int page)>;

    static PageKeys *install(QTabWidget *tabs, FocusOf focusOf = {});

    // Puts the focus on the list of the page shown.
    void focusPage();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PageKeys(QTabWidget *tabs, FocusOf focusOf);
    QWidget *focusOf(int page) const;

    QPointer<QTabWidget> m_tabs;
    FocusOf m_focusOf;
};
