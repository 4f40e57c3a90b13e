#pragma once

#include <QList>

#include "app/widgets/ui/app_action.h"

// Where the compact frame puts a page's secondary actions: beside a primary action the
// non-destructive ones join the floating buttons and the destructive ones stay in the top bar;
// without a primary action they all go to the top bar.
struct CompactActionSplit
{
    enum class TopBarForm { none, iconButton, overflowMenu };

    QList<AppAction> fabActions;
    QList<AppAction> topBarActions;

    // None: nothing; one: an icon button; two or more: one "Más acciones" menu.
    TopBarForm topBarForm() const;

    static CompactActionSplit split(const QList<AppAction> &actions, bool hasPrimary);
};
