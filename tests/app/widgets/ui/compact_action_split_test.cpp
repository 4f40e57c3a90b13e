#include <gtest/gtest.h>

#include "app/widgets/ui/compact_action_split.h"

namespace {

AppAction action(const QString &label, bool destructive = false)
{
    return AppAction{label, {}, [] {}, destructive};
}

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
    const struct
    {
        QList<AppAction> actions;
        bool primary;
        QStringList fab;
        QStringList top;
        Form form;
    } cases[] = {
        {{}, false, {}, {}, Form::none},
        {{action("A")}, false, {}, {"A"}, Form::iconButton},
        {{action("A"), action("B")}, false, {}, {"A", "B"}, Form::overflowMenu},
        {{action("A"), action("B")}, true, {"A", "B"}, {}, Form::none},
        {{action("A"), action("X", true)}, true, {"A"}, {"X"}, Form::iconButton},
        {{action("X", true), action("A"), action("Y", true)},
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
