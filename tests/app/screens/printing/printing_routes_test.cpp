/*
 * Checks how the printer settings screens and the label sheet behave inside the whole
 * application's page stack. The fixture logs in an admin before building `MyApp`, and
 * `shownScreen` unwraps the settings screen from the guard around the current page. Navigation
 * either pushes a page over the present one, which hides an open sheet until the page is popped,
 * or goes to another module, which takes the sheet away for good. A test keeps the sheet's task
 * and runs it at the end, once the sheet has closed.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/routes/route_guard.h"
#include "app/screens/printing/print_labels_sheet.h"
#include "app/screens/printing/printer_settings_screen.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/navigation/page_stack.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

class PrintingRoutesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The switch is static, so `TearDown` sets it back for the tests that follow.
        AppTransitions::setAnimationsDisabled(true);
        fixture.addLoggedUser(UserRole::admin);
        root = std::make_unique<MyApp>(fixture.services());
        root->resize(1280, 720);
        root->show();
    }
    void TearDown() override { AppTransitions::setAnimationsDisabled(false); }

    // Returns null when the current page has no guard or the guard holds something else, so
    // callers assert on it before using it.
    PrinterSettingsScreen *shownScreen() const
    {
        auto *guard = qobject_cast<RouteGuard *>(root->pageStack()->currentPage());
        return guard ? qobject_cast<PrinterSettingsScreen *>(guard->content()) : nullptr;
    }

    // Declared before `root` so that it is destroyed after it: the application uses the services
    // of this fixture.
    ShellFixture fixture;
    std::unique_ptr<MyApp> root;
};

} // namespace

TEST_F(PrintingRoutesTest, TheReceiptPrinterOpensTheLabelPrinterOverIt)
{
    AppNav::go(root->pageStack()->currentPage(), QStringLiteral("/printer-settings"));
    PrinterSettingsScreen *ticket = shownScreen();
    ASSERT_NE(ticket, nullptr);
    EXPECT_EQ(ticket->profile(), PrinterProfile::ticket);
    ticket->labelPrinterButton()->click();
    // Depth 2 shows that the label screen lies over the ticket screen instead of replacing it.
    EXPECT_EQ(root->pageStack()->depth(), 2);
    PrinterSettingsScreen *label = shownScreen();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->profile(), PrinterProfile::label);
    EXPECT_EQ(label->title(), QStringLiteral("Impresora de etiquetas"));
    EXPECT_NE(label->labelFormat(), nullptr);
}

TEST_F(PrintingRoutesTest, TheSheetStepsAsideForTheLabelPrinterSettings)
{
    AppNav::go(root->pageStack()->currentPage(), QStringLiteral("/sales"));
    QWidget *page = root->pageStack()->currentPage();
    Product product;
    product.uid = QStringLiteral("p1");
    product.name = QStringLiteral("Refresco");
    auto sheet = showPrintLabelsSheet(page, std::vector<Product>{product});
    const auto overlays = AppOverlay::openIn(root.get());
    ASSERT_EQ(overlays.size(), 1);
    AppOverlay *overlay = overlays.first();
    auto *entity = qobject_cast<EntitySheetBody *>(overlay->panel());
    ASSERT_NE(entity, nullptr);
    auto *body = qobject_cast<PrintLabelsBody *>(entity->content());
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(waitUntil([&] { return body->settings().has_value(); }));
    EXPECT_TRUE(body->labels().empty()); // no presentations stored for it
    EXPECT_FALSE(body->printerNotice()->isHidden());

    body->configureButton()->click();
    ASSERT_EQ(root->pageStack()->depth(), 2);
    // The sheet is hidden, not closed: `overlay` stays valid, and popping the settings shows the
    // same sheet again.
    EXPECT_FALSE(overlay->isVisible());
    ASSERT_NE(shownScreen(), nullptr);
    EXPECT_EQ(shownScreen()->profile(), PrinterProfile::label);
    root->pageStack()->pop();
    ASSERT_TRUE(waitUntil([&] { return overlay->isVisible(); }));
    entity->cancelButton()->click();
    runTask(std::move(sheet));
}

// Another module opened from the label printer's settings takes the sheet that stepped aside
// for them: it does not come back over the new module.
TEST_F(PrintingRoutesTest, TheSheetThatSteppedAsideGoesWithItsPage)
{
    AppNav::go(root->pageStack()->currentPage(), QStringLiteral("/sales"));
    Product product;
    product.uid = QStringLiteral("p1");
    product.name = QStringLiteral("Refresco");
    auto sheet =
        showPrintLabelsSheet(root->pageStack()->currentPage(), std::vector<Product>{product});
    ASSERT_EQ(AppOverlay::openIn(root.get()).size(), 1);
    // A guarded pointer, because the overlay is deleted during the test and a plain one would
    // dangle.
    const QPointer<AppOverlay> overlay = AppOverlay::openIn(root.get()).first();
    auto *entity = qobject_cast<EntitySheetBody *>(overlay->panel());
    ASSERT_NE(entity, nullptr);
    auto *body = qobject_cast<PrintLabelsBody *>(entity->content());
    ASSERT_NE(body, nullptr);
    body->configureButton()->click();
    ASSERT_NE(shownScreen(), nullptr);

    // `go` replaces the pages, so the one that owned the hidden sheet leaves too.
    AppNav::go(shownScreen(), QStringLiteral("/customers"));
    EXPECT_EQ(root->pageStack()->currentSettings().name, QStringLiteral("/customers"));
    // Whether the overlay is already deleted or still waiting for it, it must not be showing.
    EXPECT_FALSE(overlay && overlay->isVisible());
    // Nobody pressed cancel here, yet the task has to end; otherwise its caller would wait
    // forever.
    runTask(std::move(sheet));
    EXPECT_TRUE(waitUntil([&] { return overlay.isNull(); }));
}
