/*
 * Stacks the given widgets in one column inside a bordered surface, with a one-pixel divider
 * before each widget except the first.
 */
#include "app/widgets/ui/row_group.h"

#include <QVBoxLayout>

#include "app/widgets/ui/detail_row.h"

RowGroup::RowGroup(const QList<QWidget *> &children, QWidget *parent)
    : KitSurface(Look{nullptr, &AppColors::border, 1.0, 14, false, false}, parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    for (int i = 0; i < children.size(); ++i) {
        if (i > 0) {
            auto *divider =
                new KitSurface(Look{&AppColors::border, nullptr, 1.0, 0, false, false}, this);
            divider->setFixedHeight(1);
            column->addWidget(divider);
        }
        QWidget *child = children.at(i);
        // The side margins go on a wrapper instead of the column, so the dividers and the other
        // children still run the full width of the box.
        if (qobject_cast<DetailRow *>(child)) {
            auto *padded = new QWidget(this);
            auto *inner = new QVBoxLayout(padded);
            inner->setContentsMargins(16, 0, 16, 0);
            inner->addWidget(child);
            column->addWidget(padded);
        } else {
            column->addWidget(child);
        }
    }
}
