#pragma once

#include "labels/LabelFormat.h"

#include <QWidget>

// A small picture of the first sheet: the labels already used (before the first free one)
// crossed out, those about to be printed filled. A click on a label makes it the first free one;
// the keyboard sets it in the window's "Prima etichetta libera:" box.
class SheetMap : public QWidget {
    Q_OBJECT
public:
    explicit SheetMap(QWidget *parent = nullptr);

    void setSheet(const LabelFormat &format, int firstFree, int count);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void clicked(int label);   // 1 = the first label of the sheet

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QRectF cell(int index) const;

    LabelFormat m_format;
    int m_firstFree = 1;
    int m_count = 0;
};
