/*
 * Tests the small kit widgets one by one: field layout, search reporting, badges, alerts, empty
 * states, loaders, switches and the stagger timing. Many are used without a window, since their
 * state can be read directly; those whose layout or visibility matters are shown first. Callbacks
 * append to local lists, so a test checks how often and in what order a widget reported as well as
 * the value. The search tests depend on real waiting time.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/widgets/common/kit_label.h"

#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_badge.h"
#include "app/widgets/ui/app_motion.h"
#include "app/widgets/ui/app_page_loader.h"
#include "app/widgets/ui/app_switch_field.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/field_row.h"
#include "app/widgets/ui/filters_button.h"
#include "app/widgets/ui/search_field.h"
#include "tests/app/widgets/ui/kit_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

TEST(FieldRow, StacksBelow520AndSitsSideBySideFrom520)
{
    for (const int width : {519, 520}) {
        QList<QWidget *> fields{new QLineEdit, new QLineEdit, new QLineEdit};
        auto *row = new FieldRow(fields);
        QWidget holder;
        row->setParent(&holder);
        // The height is asked for at the same width the row gets, so the stacked form at 519 px
        // has room for all three fields.
        row->setGeometry(0, 0, width, row->heightForWidth(width));
        holder.resize(width, 400);
        holder.show();
        QApplication::processEvents();
        const bool stacked = width < 520;
        EXPECT_EQ(row->stacked(), stacked) << width;
        if (stacked) {
            EXPECT_EQ(fields[0]->geometry().width(), width);
            // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first one
            // below it and 20 is the real gap. The + 1 after right() does the same for the 16 px
            // gap side by side.
            EXPECT_EQ(fields[1]->y(), fields[0]->geometry().bottom() + 1 + 20);
        } else {
            EXPECT_EQ(fields[0]->y(), fields[1]->y());
            EXPECT_EQ(fields[0]->width(), fields[2]->width());
            EXPECT_EQ(fields[1]->x(), fields[0]->geometry().right() + 1 + 16);
        }
    }
}

TEST(SearchField, ReportsOnlyTheLastTextAfterThePause)
{
    QStringList reports;
    SearchField field([&](const QString &t) { reports << t; }, "Buscar");
    field.show();
    // A burst with no pause: only its end is reported, once the field has waited.
    QTest::keyClicks(field.edit(), "abc");
    EXPECT_TRUE(reports.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !reports.isEmpty(); }));
    // The first report has already come; this wait leaves time for a second, unwanted one to turn
    // up.
    QTest::qWait(320);
    EXPECT_EQ(reports, QStringList({"abc"}));
}

TEST(SearchField, ClearReportsAtOnceAndCancelsThePendingText)
{
    QStringList reports;
    SearchField field([&](const QString &t) { reports << t; }, "Buscar");
    field.show();
    QTest::keyClicks(field.edit(), "pan");
    ASSERT_TRUE(field.clearButton()->isVisible());
    // Clearing must report the empty text before any waiting. The pause afterwards shows that
    // "pan", typed but not yet reported, does not follow.
    field.clearButton()->click();
    EXPECT_EQ(reports, QStringList({""}));
    QTest::qWait(320);
    EXPECT_EQ(reports, QStringList({""}));
    EXPECT_FALSE(field.clearButton()->isVisible());
}

TEST(SearchField, ZeroDebounceReportsEveryEdit)
{
    QStringList reports;
    SearchField field([&](const QString &t) { reports << t; }, "Buscar",
                      std::chrono::milliseconds(0));
    // With no pause a report comes for each key, so the half-typed "a" is reported too, and the
    // test needs no wait.
    QTest::keyClicks(field.edit(), "ab");
    EXPECT_EQ(reports, QStringList({"a", "ab"}));
}

TEST(FiltersButton, BadgeOnlyWithActiveFilters)
{
    FiltersButton none([] {}, 0);
    FiltersButton three([] {}, 3);
    EXPECT_EQ(none.badgeText(), "");
    EXPECT_EQ(three.badgeText(), "3");
    EXPECT_EQ(three.text(), "Filtros");
}

TEST(AppMotion, StaggerDelayIsBoundedToSixSteps)
{
    EXPECT_EQ(AppMotion::staggerDelay(-1).count(), 0);
    EXPECT_EQ(AppMotion::staggerDelay(0).count(), 0);
    // A step is 30 ms: 3 gives 90 and 6 gives 180. Index 40 is held at the same 180, and a
    // negative index counts as 0.
    EXPECT_EQ(AppMotion::staggerDelay(3).count(), 90);
    EXPECT_EQ(AppMotion::staggerDelay(6).count(), 180);
    EXPECT_EQ(AppMotion::staggerDelay(40).count(), 180);
    // The second argument is the elapsed time in milliseconds. Index 40 waits the capped 180 ms,
    // so at 180 it is just starting and at 380 it is complete.
    EXPECT_DOUBLE_EQ(AppMotion::staggerValue(40, 180), 0.0);
    EXPECT_DOUBLE_EQ(AppMotion::staggerValue(40, 380), 1.0);
}

TEST(StatusElements, BadgesOfAllTonesHaveOneSizeAndOutlineHasNoFill)
{
    AppBadge outline("Agotado", AppBadgeVariant::outline);
    AppBadge warning("Agotado", AppBadgeVariant::warning);
    // The outline badge has a border and the warning badge none of its fill, yet both must ask for
    // the same size so that mixed badges line up.
    EXPECT_EQ(outline.sizeHint(), warning.sizeHint());
    EXPECT_EQ(outline.sizeHint().height(), 22);
    const AppColors &k = AppColors::light();
    EXPECT_EQ(AppBadgeTone::of(AppBadgeVariant::outline, k).background, QColor(Qt::transparent));
    EXPECT_EQ(AppBadgeTone::of(AppBadgeVariant::destructive, k).border, QColor(Qt::transparent));
    EXPECT_EQ(appBadgeVariantText(AppBadgeVariant::secondary), "AppBadgeVariant.secondary");
}

TEST(StatusElements, AlertEmptyStateAndLoaderShowOnlyWhatIsGiven)
{
    AppAlert single("Sin conexión", "", AppBadgeVariant::warning);
    // An empty message gives no label at all, not an empty one that would take up space.
    EXPECT_EQ(single.messageLabel(), nullptr);
    AppAlert outline("Título", "Mensaje", AppBadgeVariant::outline);
    EXPECT_NE(outline.messageLabel()->palette().color(QPalette::WindowText),
              outline.titleLabel()->palette().color(QPalette::WindowText));

    // A label for the action is not enough: without a callback no button is made, so the user
    // never sees one that does nothing.
    EmptyStateWidget noCallback(AppIconName::info, "Sin ventas", "Aún no hay ventas.", "Crear");
    EXPECT_EQ(noCallback.actionButton(), nullptr);
    bool pressed = false;
    EmptyStateWidget withAction(AppIconName::info, "Sin ventas", "Aún no hay ventas.", "Crear",
                                [&] { pressed = true; });
    ASSERT_NE(withAction.actionButton(), nullptr);
    withAction.actionButton()->click();
    EXPECT_TRUE(pressed);

    // The compact loader drops the message it is given, while the one built with no arguments
    // falls back to default texts.
    AppPageLoader compact("Consultando", "ignorado", true);
    EXPECT_EQ(compact.shownMessage(), "");
    AppPageLoader full;
    EXPECT_EQ(full.title(), "Cargando");
    EXPECT_EQ(full.shownMessage(), "Preparamos la información para ti...");
}

// Given only the height it asks for, an empty state shows its whole message under its title,
// in a window narrower than its column and in a wider one.
TEST(StatusElements, AnEmptyStatesWrappedMessageIsWholeInTheHeightItAsksFor)
{
    const QString message = QStringLiteral("Usa la cámara, un escáner USB o captura manual para "
                                           "consultar precio de venta, mayoreo y listas "
                                           "configuradas.");
    // At 300 px the message wraps the most and at 1280 px the window is wider than the column, so
    // the height is checked under different wrapping.
    for (const int width : {300, 420, 1280}) {
        auto *empty = new EmptyStateWidget(AppIconName::barcode, "Escanea un producto", message);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(empty);
        // The stretch takes the spare height of the 800 px window. Without it the empty state
        // could be stretched, and a height request that is too small would go unnoticed.
        column->addStretch();
        const auto window = kitWindow(width, 800, page);
        settleEvents();
        const KitLabel *title = nullptr;
        const KitLabel *text = nullptr;
        // The conditional picks which pointer receives the label: the one whose text is the
        // message goes to text, another one to title.
        for (const KitLabel *label : empty->findChildren<KitLabel *>())
            (label->text() == message ? text : title) = label;
        ASSERT_TRUE(title && text);
        // The label must be at least as high as its wrapped text needs at the width it really got.
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << width;
        // The label's rectangle is moved into the empty state's coordinates, because its own
        // position is relative to its direct parent.
        EXPECT_TRUE(empty->rect().contains(QRect(text->mapTo(empty, QPoint()), text->size())))
            << width;
        EXPECT_GE(text->mapTo(empty, QPoint()).y(),
                  title->mapTo(empty, QPoint(0, title->height())).y())
            << width;
    }
}

TEST(AppSwitchField, LineTogglesAndWithoutCallbackIgnoresTaps)
{
    QList<bool> changes;
    AppSwitchField live("Vender sin stock", "", false, [&](bool v) { changes << v; });
    live.resize(300, 44);
    // The click lands near the left end of the line, so it shows that the line itself toggles the
    // switch. The callback receives the new value, true.
    QTest::mouseClick(&live, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(changes, QList<bool>({true}));

    // An empty callback makes the field non-interactive, and a tap on it is ignored.
    AppSwitchField dead("Vender sin stock", "", false, {});
    dead.resize(300, 44);
    QTest::mouseClick(&dead, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(dead.interactive());
    EXPECT_EQ(changes.size(), 1);
}

} // namespace
