/*
 * Drives the list view with mouse and key events and checks selection, the bulk action bar, the
 * loading and empty states, painting and pull to refresh. Rows are painted on a canvas and are not
 * widgets, so the fixture turns a row number into a point and sends the event to the canvas's
 * viewport. The options it builds write taps and bulk selections into fixture members, which the
 * tests read afterwards. A derived fixture repeats the setup in a narrow window for the compact
 * layout.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "app/theme/app_theme.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "tests/app/widgets/ui/kit_test_helpers.h"
#include "tests/support/run_task.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QMouseEvent>

namespace {

struct Row
{
    QString id;
    QString name;
    double total = 0;
};

QList<DataColumnDef<Row>> columns()
{
    return {
        {"Nombre", [](const Row &r) { return r.name; }, 2, false, true},
        {"Total", [](const Row &r) { return QString::number(r.total, 'f', 2); }, 1, true, true}};
}

// The id is the row's index as text, so a test can compare ids with the row numbers it tapped. A
// shorter list made by removing a row keeps the ids of the others.
QList<Row> rows(int n)
{
    QList<Row> out;
    for (int i = 0; i < n; ++i)
        out.append({QString::number(i), QStringLiteral("Producto %1").arg(i), i * 1.5});
    return out;
}

class DataListViewTest : public testing::Test
{
protected:
    // Reads width, so a derived fixture has to set it before calling this.
    void SetUp() override
    {
        view = new DataListView(new EmptyStateWidget(AppIconName::inventory, "Sin productos",
                                                     "Agrega tu primer producto."));
        window = kitWindow(width, 600, view);
    }

    // Selection-enabled options that record taps and what the bulk actions receive.
    DataListOptions<Row> selectable()
    {
        DataListOptions<Row> options;
        options.onTap = [this](const Row &r) { tapped << r.id; };
        options.selectionKey = [](const Row &r) { return r.id; };
        // Runs again whenever the selection changes, so the record is emptied first and holds just
        // the latest rows, not a sum of all calls.
        options.bulkActions = [this](const QList<Row> &selected,
                                     const std::function<void()> &clear) {
            bulkRows.clear();
            for (const auto &r : selected)
                bulkRows << r.id;
            auto *button = new QPushButton("Borrar");
            // The callback is copied into the lambda because the reference parameter is not sure
            // to outlive this call, while the click comes later. Using the button as context ends
            // the connection with it.
            QObject::connect(button, &QPushButton::clicked, button, [clear] { clear(); });
            bulkButton = button;
            return QList<QWidget *>{button};
        };
        return options;
    }

    QPoint rowPoint(int row) { return view->canvas()->rowRect(row).center() + QPoint(40, 0); }
    void tap(int row)
    {
        QTest::mouseClick(view->canvas()->viewport(), Qt::LeftButton, {}, rowPoint(row));
    }
    void longPress(int row)
    {
        QTest::mousePress(view->canvas()->viewport(), Qt::LeftButton, {}, rowPoint(row));
        // The button stays down 100 ms longer than the long-press time, so the press has counted
        // before the release arrives. The wait runs the event loop, which the timer needs.
        QTest::qWait(DataListCanvas::kLongPressMs + 100);
        QTest::mouseRelease(view->canvas()->viewport(), Qt::LeftButton, {}, rowPoint(row));
    }

    int width = 800;
    DataListView *view = nullptr;
    std::unique_ptr<QWidget> window;
    QStringList tapped;
    QStringList bulkRows;
    // A QPointer, because a button may be deleted when the bar is built again or goes away; it
    // then reads as null.
    QPointer<QPushButton> bulkButton;
};

// Variant 0 has a key but no bulk actions, variant 1 the reverse. In both, the long press selects
// nothing and Escape has nothing to clear.
TEST_F(DataListViewTest, SelectionNeedsBothKeyAndBulkActions)
{
    for (int variant = 0; variant < 2; ++variant) {
        DataListOptions<Row> options = selectable();
        if (variant == 0)
            options.bulkActions = nullptr;
        else
            options.selectionKey = nullptr;
        view->setItems(rows(5), columns(), options);
        longPress(1);
        EXPECT_FALSE(view->selection().selecting());
        EXPECT_FALSE(view->bulkBarShown());
        QTest::keyClick(view->canvas(), Qt::Key_Escape);
        tap(2);
        // The record is not emptied between the variants, so the last entry is compared and not
        // the whole list.
        EXPECT_EQ(tapped.last(), "2") << "taps still open the row";
    }
}

TEST_F(DataListViewTest, LongPressPicksThenTapsToggleAndBulkGetsListOrder)
{
    view->setItems(rows(5), columns(), selectable());
    longPress(3);
    EXPECT_TRUE(view->bulkBarShown());
    EXPECT_EQ(view->bulkCountText(), "1 seleccionado");
    tap(1);
    EXPECT_TRUE(tapped.isEmpty()) << "a tap while selecting never opens the row";
    EXPECT_EQ(view->bulkCountText(), "2 seleccionados");
    // Row 3 was picked before row 1, but the bulk actions receive the rows in list order.
    EXPECT_EQ(bulkRows, QStringList({"1", "3"}));
    ASSERT_TRUE(bulkButton);
    bulkButton->click();
    EXPECT_FALSE(view->selection().selecting());
    EXPECT_FALSE(view->bulkBarShown());
    // The bulk button ran the clear callback, so the same tap that toggled a moment ago opens the
    // row again.
    tap(1);
    EXPECT_EQ(tapped, QStringList({"1"}));
}

TEST_F(DataListViewTest, RefreshDropsRowsThatLeftAndEscapeClears)
{
    view->setItems(rows(5), columns(), selectable());
    longPress(0);
    tap(4);
    QList<Row> fewer = rows(5);
    fewer.removeAt(4);
    // Setting the items again keeps the selection for keys still present: "0" stays, "4" went with
    // its row, and the bulk actions are rebuilt with the one row left.
    view->setItems(fewer, columns(), selectable());
    EXPECT_EQ(view->bulkCountText(), "1 seleccionado");
    EXPECT_EQ(bulkRows, QStringList({"0"}));
    QTest::keyClick(view->canvas(), Qt::Key_Escape);
    EXPECT_FALSE(view->selection().selecting());
}

TEST_F(DataListViewTest, TableSelectAllWhenMixedClears)
{
    view->setItems(rows(3), columns(), selectable());
    auto *viewport = view->canvas()->viewport();
    const QPoint selectAll = view->canvas()->selectAllRect().center();
    // Checking one row of three gives the mixed state. The first press on the header box then
    // clears the selection and ends it, and the next one starts from nothing and takes all 3.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, view->canvas()->checkRect(0).center());
    EXPECT_EQ(view->selection().selectAllState(view->model().rowKeys()),
              DataListSelection::CheckState::mixed);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, selectAll);
    EXPECT_FALSE(view->selection().selecting());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, selectAll);
    EXPECT_EQ(view->bulkCountText(), "3 seleccionados");
}

TEST_F(DataListViewTest, LoadingShowsSpinnerOnlyAndEmptyShowsPlaceholder)
{
    DataListOptions<Row> options = selectable();
    options.loading = true;
    // Rows are passed along with the loading flag on purpose: the spinner has to win over them.
    view->setItems(rows(3), columns(), options);
    EXPECT_TRUE(view->showsSpinner());
    EXPECT_FALSE(view->selectHeader()->isVisible());
    view->setItems({}, columns(), selectable());
    EXPECT_TRUE(view->showsEmpty());
    view->setItems(rows(3), columns(), selectable());
    EXPECT_TRUE(view->showsRows());
}

TEST_F(DataListViewTest, WithoutOnTapARowDoesNothing)
{
    // Default options have no tap handler, key or bulk actions, so a tap neither opens nor
    // selects.
    DataListOptions<Row> options;
    view->setItems(rows(3), columns(), options);
    tap(0);
    EXPECT_TRUE(tapped.isEmpty());
    EXPECT_FALSE(view->selection().selecting());
}

TEST_F(DataListViewTest, HundredThousandRowsPaintOnlyWhatIsVisible)
{
    view->setItems(rows(100000), columns(), {});
    // repaint() paints at once, where update() would wait for the event loop, so paintedRows()
    // describes this very paint.
    view->canvas()->viewport()->repaint();
    const auto [first, last] = view->canvas()->paintedRows();
    EXPECT_EQ(first, 0);
    // The pair holds row indexes with the last one included, as the check for 99999 further down
    // shows. In a 600 px high window they stay less than 30 apart, however long the list is.
    EXPECT_LT(last - first, 30);
    view->canvas()->verticalScrollBar()->setValue(view->canvas()->verticalScrollBar()->maximum());
    view->canvas()->viewport()->repaint();
    EXPECT_EQ(view->canvas()->paintedRows().second, 99999);
}

class CompactDataListTest : public DataListViewTest
{
protected:
    void SetUp() override
    {
        // Set before the base setup runs, because that is where the window gets its width.
        width = 400;
        DataListViewTest::SetUp();
    }
};

TEST_F(CompactDataListTest, SelectHeaderFollowsTheSelectionStates)
{
    view->setItems(rows(4), columns(), selectable());
    ASSERT_TRUE(view->canvas()->compact());
    EXPECT_EQ(view->selectHeaderText(), "4 en la lista");
    EXPECT_EQ(view->selectHeaderButton()->text(), "Seleccionar");
    // The one header button changes its meaning: the first press enters selection mode with
    // nothing picked, the second takes all rows, the third drops them but stays in the mode. It
    // takes Escape to leave it.
    view->selectHeaderButton()->click();
    EXPECT_EQ(view->selectHeaderText(), "Toca los renglones para elegirlos");
    EXPECT_EQ(view->bulkCountText(), "Toca para elegir");
    EXPECT_EQ(view->selectHeaderButton()->text(), "Todos");
    view->selectHeaderButton()->click();
    EXPECT_EQ(view->selectHeaderButton()->text(), "Ninguno");
    view->selectHeaderButton()->click();
    EXPECT_TRUE(view->selection().selecting()) << "Ninguno keeps selection mode";
    EXPECT_EQ(view->bulkCountText(), "Toca para elegir");
    QTest::keyClick(view->canvas(), Qt::Key_Escape);
    EXPECT_FALSE(view->selection().selecting());
}

TEST_F(CompactDataListTest, ATwoLineValueHasItsSecondLineInsideTheCard)
{
    auto cols = columns();
    view->setItems(rows(3), cols);
    ASSERT_TRUE(view->canvas()->compact());
    // The pitch with one-line values, measured first so the second layout is compared with the
    // same rows and the same theme.
    const int onePitch = view->canvas()->rowPitch();
    // A total with the discount under it, as a turn's tickets show it.
    cols[1].twoLines = true;
    cols[1].look = [](const Row &) {
        DataCellLook look;
        look.subtitle = QStringLiteral("Descuento: $10.00");
        return look;
    };
    view->setItems(rows(3), cols);
    // The row has to grow by at least one line of the small text, otherwise the subtitle would run
    // out of its card.
    EXPECT_GE(view->canvas()->rowPitch(),
              onePitch + AppThemeContext::text(view->canvas()).bodySmall.lineHeightPx());
}

TEST_F(DataListViewTest, PullPastThresholdRunsRefreshUntilItEnds)
{
    bool finished = false;
    int runs = 0;
    DataListOptions<Row> options;
    // The sleep keeps the refresh unfinished for 50 ms, so the check right after the release can
    // see the canvas still refreshing.
    options.onRefresh = [&]() -> QCoro::Task<void> {
        ++runs;
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        finished = true;
    };
    view->setItems(rows(3), columns(), options);
    auto *viewport = view->canvas()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(300, 100));
    // Built by hand to say that no button caused the event while the left one is held, which is
    // what a drag looks like in Qt. From y 100 to 230 the pull is 130 px.
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 230), viewport->mapToGlobal(QPointF(300, 230)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(300, 230));
    EXPECT_TRUE(view->canvas()->refreshing());
    // Both conditions are needed: finished is set inside the coroutine, and the canvas can leave
    // its refreshing state only after that.
    ASSERT_TRUE(waitUntil([&] { return finished && !view->canvas()->refreshing(); }));
    EXPECT_EQ(runs, 1);
}

} // namespace
