/*
 * Checks how a compact page shares its actions between the floating button and the top bar, and
 * which form the top bar takes for what is left to it.
 */
#include <gtest/gtest.h>

#include "app/widgets/ui/compact_action_split.h"

namespace {

AppAction splitAction(const QString &label, bool destructive = false)
{
    return AppAction{label, {}, [] {}, destructive};
}

// Reduces actions to their labels, in order, because that is what the cases compare.
QStringList labels(const QList<AppAction> &actions)
{
    QStringList out;
    for (const auto &a : actions)
        out << a.label;
    return out;
}

using Form = CompactActionSplit::TopBarForm;

TEST(CompactActionSplit, PlacesActionsByPrimaryAndDestructiveFlag)
{
    // Without a primary action everything stays in the top bar. In the last case X and Y are
    // destructive and stay there in their order, A moves to the floating button, and two remaining
    // actions make a menu.
    const struct
    {
        QList<AppAction> actions;
        bool primary;
        QStringList fab;
        QStringList top;
        Form form;
    } cases[] = {
        {{}, false, {}, {}, Form::none},
        {{splitAction("A")}, false, {}, {"A"}, Form::iconButton},
        {{splitAction("A"), splitAction("B")}, false, {}, {"A", "B"}, Form::overflowMenu},
        {{splitAction("A"), splitAction("B")}, true, {"A", "B"}, {}, Form::none},
        {{splitAction("A"), splitAction("X", true)}, true, {"A"}, {"X"}, Form::iconButton},
        {{splitAction("X", true), splitAction("A"), splitAction("Y", true)},
         true,
         {"A"},
         {"X", "Y"},
         Form::overflowMenu},
    };
    for (const auto &c : cases) {
        const auto split = CompactActionSplit::split(c.actions, c.primary);
        EXPECT_EQ(labels(split.fabActions), c.fab);
        EXPECT_EQ(labels(split.topBarActions), c.top);
        EXPECT_EQ(split.topBarForm(), c.form);
    }
}

} // namespace
