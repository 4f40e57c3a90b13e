#pragma once

#include <QWidget>

// The grip at the top of bottom sheets: a 40 × 4 rounded bar, 12 above and 4 below.
class SheetHandle final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SheetHandle)

public:
    explicit SheetHandle(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
