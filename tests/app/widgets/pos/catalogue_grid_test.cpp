#include <gtest/gtest.h>

#include <map>

#include <QWidget>

#include "app/widgets/pos/catalogue_grid.h"

namespace {

// Entries added after those there were bind only the cells that come into view; a new count
// binds every cell in view again.
TEST(CatalogueGridTest, GrowingBindsOnlyTheCellsNewInView)
{
    CatalogueGrid grid;
    grid.resize(400, 300);
    std::map<int, int> binds;
    grid.setGrid(
        2, 1.0,
        {[] { return new QWidget; }, [&binds](QWidget *, const int index) { ++binds[index]; }});
    grid.show();
    grid.setCount(3);
    EXPECT_EQ(binds, (std::map<int, int>{{0, 1}, {1, 1}, {2, 1}}));
    grid.grow(40);
    EXPECT_EQ(grid.count(), 40);
    EXPECT_EQ(binds, (std::map<int, int>{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
    const auto cells = grid.builtCells();
    grid.grow(80);
    EXPECT_EQ(grid.builtCells(), cells);
    EXPECT_EQ(binds, (std::map<int, int>{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
    grid.setCount(80);
    EXPECT_EQ(binds, (std::map<int, int>{{0, 2}, {1, 2}, {2, 2}, {3, 2}}));
}

} // namespace
