#pragma once

#include <QList>

#include "app/widgets/common/kit_surface.h"

// A bordered box of rows with dividers between them; detail rows get 16 px at the sides.
class RowGroup final : public KitSurface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RowGroup)

public:
    explicit RowGroup(const QList<QWidget *> &children, QWidget *parent = nullptr);
};
