#pragma once

// Labels read back from a PDF as a person with a scanner would: each page rendered (pdftoppm),
// each label cut out of the picture and its code decoded (zbarimg, from zbar-tools), and the
// text of a label's box (pdftotext). Header-only.

#include "labels/LabelFormat.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace LabelPdf {

constexpr int Dpi = 200;

inline bool available()
{
    for (const char *tool : {"pdftoppm", "pdftotext", "zbarimg"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return false;
    return true;
}

inline QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Page `page` (from 1) as a picture.
inline QImage page(const QString &pdf, int page, const QString &folder)
{
    const QString stem = QDir(folder).filePath(QStringLiteral("page-%1").arg(page));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(Dpi),
                                     QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                     QString::number(page), QStringLiteral("-singlefile"), pdf, stem});
    return QImage(stem + QStringLiteral(".png"));
}

// The codes zbarimg reads in a part of a picture (millimetres from the page's corner).
inline QStringList codesIn(const QImage &image, const QRectF &mm, const QString &folder)
{
    const double px = Dpi / 25.4;
    const QRect area(int(mm.left() * px), int(mm.top() * px), int(mm.width() * px), int(mm.height() * px));
    const QString file = QDir(folder).filePath(QStringLiteral("label.png"));
    image.copy(area).save(file);
    // QR Codes only: a reader looking for every kind finds bar codes in the letters now and then.
    QStringList codes = run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"),
                                                        QStringLiteral("-Sdisable"), QStringLiteral("-Sqrcode.enable"), file})
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return codes;
}

// The text printed in a part of a page (millimetres), all its lines run together.
inline QString textIn(const QString &pdf, int page, const QRectF &mm)
{
    const double pt = 72 / 25.4;
    const QString text = run(QStringLiteral("pdftotext"),
                             {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                              QStringLiteral("-x"), QString::number(int(mm.left() * pt)), QStringLiteral("-y"),
                              QString::number(int(mm.top() * pt)), QStringLiteral("-W"),
                              QString::number(int(mm.width() * pt + 1)), QStringLiteral("-H"),
                              QString::number(int(mm.height() * pt + 1)), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                              pdf, QStringLiteral("-")});
    return text.simplified();
}

// Text without blanks and line breaks, to compare what wrapping broke into lines.
inline QString joined(const QString &text)
{
    QString s = text;
    s.remove(QLatin1Char(' '));
    s.remove(QLatin1Char('\n'));
    s.remove(QLatin1Char('\f'));
    return s;
}

} // namespace LabelPdf
