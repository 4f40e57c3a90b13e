/*
 * Sorts a page's actions into two lists in one pass, and picks the top bar's form from how many
 * landed there.
 */
#include "app/widgets/ui/compact_action_split.h"

CompactActionSplit::TopBarForm CompactActionSplit::topBarForm() const
{
    if (topBarActions.isEmpty())
        return TopBarForm::none;
    return topBarActions.size() == 1 ? TopBarForm::iconButton : TopBarForm::overflowMenu;
}

CompactActionSplit CompactActionSplit::split(const QList<AppAction> &actions, const bool hasPrimary)
{
    CompactActionSplit result;
    for (const AppAction &action : actions) {
        // Each action goes to exactly one list, in its original order.
        if (hasPrimary && !action.destructive)
            result.fabActions.append(action);
        else
            result.topBarActions.append(action);
    }
    return result;
}
