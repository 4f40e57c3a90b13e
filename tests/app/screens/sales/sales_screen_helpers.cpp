/*
 * Sets up a seeded shop, a state tree and a window for each test, and gives the tests their common
 * steps: storing a sale, placing a screen, finding overlays and waiting for snacks. The clock and
 * time zone are fixed first, then come the optional server, the user, the seed and the state,
 * since each uses what was made before it. A listener writes the snacks into a shared list, and a
 * read mark separates old ones from new. The destructor removes overlays and screens before the
 * state they refer to.
 */
#include "sales_screen_helpers.h"

#include <ctime>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/providers/sales_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/services/api_service.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "platform/core/clock.h"
#include "tests/app/providers/pos/checkout_test_helpers.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_sales.h"

using namespace Qt::StringLiterals;

SalesScreensTest::SalesScreensTest(const bool online, const UserRole role,
                                   const QStringList &permissions)
    : m_shell(std::make_unique<ShellFixture>())
{
    // Set before the date below is built, because a local time depends on the zone; tzset() makes
    // the C library read the variable again.
    qputenv("TZ", "America/Mexico_City");
    tzset();
    const qint64 now = DateTime::local(2025, 6, 10, 12, 0).microsecondsSinceEpoch();
    // The clock stands still at this noon for the whole test, so sales differ in time only by the
    // minutes given to sell().
    Clock::setForTesting([now] { return now; });
    AppTransitions::setAnimationsDisabled(true);
    if (online) {
        // The server must be listening before its address is handed to the API service below.
        EXPECT_TRUE(server.listen());
        server.setAuthRequired(false);
        server.serveSync();
        DemoSales::install(server);
        m_shell->api = std::make_unique<ApiService>(server.baseUrl(), *m_shell->secureStore,
                                                    *m_shell->preferences);
        runTask(m_shell->secureStore->write(ApiService::kAccessTokenKey, u"token"_s));
    }
    m_user = m_shell->addLoggedUser(role, {}, permissions);
    // The seed takes the uid of the user, so the user has to exist first.
    CheckoutShop::seed(*m_shell->localStore->store(), *m_shell->preferences, m_user.uid);
    m_state = std::make_unique<AppState>(m_shell->services(online), 0);
    AppState &s = *m_state;
    s.auth();
    // A list that is not loading may simply not have started, so products, customers and registers
    // must also be non-empty before a test begins.
    const bool loaded = waitUntil([&s] {
        return s.auth().currentUser().has_value() && !s.enterprise().isLoading() &&
               !s.products().isLoading() && !s.products().products().empty() &&
               s.branches().currentBranch().has_value() && !s.customers().customers().empty() &&
               !s.cash().registers().empty();
    });
    // An EXPECT, because googletest's fatal assertions cannot be used in a constructor.
    EXPECT_TRUE(loaded) << "the shop did not load";
    AppScope::install(&window, m_state.get());
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(1280, 800);
    window.show();
    // Each snack is noted and sent on its way, so the next one shows at once.
    SnackQueue *queue = &AppSnackBar::of(&window)->queue();
    QObject::connect(queue, &SnackQueue::entryShown, AppSnackBar::of(&window),
                     [messages = m_snacks, queue](const SnackEntry &entry) {
                         messages->append(entry.message);
                         // Hidden on the next turn of the event loop, so the queue is not changed
                         // while it is still announcing the entry. With the queue as context, the
                         // call is dropped if the queue is gone by then.
                         QTimer::singleShot(0, queue, [queue] { queue->hideCurrent(); });
                     });
}

// The window is a member and outlives this body, so its screens are deleted here by hand; left to
// the window, they would outlive the state objects they were built on.
SalesScreensTest::~SalesScreensTest()
{
    for (AppOverlay *overlay : AppOverlay::openIn(&window))
        overlay->finish();
    settleEvents();
    while (QLayoutItem *item = window.layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_fresh.reset();
    m_state.reset();
    AppTransitions::setAnimationsDisabled(false);
    Clock::setForTesting(nullptr);
}

// Runs offline even when the fixture is online. A second call destroys the tree of the first, so
// nothing may still be using that one.
AppState &SalesScreensTest::freshState()
{
    m_fresh = std::make_unique<AppState>(m_shell->services(false), 0);
    return *m_fresh;
}

store::Database &SalesScreensTest::db()
{
    return *m_shell->localStore->store();
}

// Prices each unit at 20 and adds no tax: 2 of one product and 1 of another make a total of 60.
// The sale returned is the one addSale() gives back, which carries the folio the tests compare.
Sale SalesScreensTest::sell(const QString &uid,
                            const std::vector<std::pair<QString, double>> &lines,
                            const int minutesAgo)
{
    Sale sale;
    sale.uid = uid;
    // Widened to 64 bits before multiplying: in a 32-bit int, 36 minutes in microseconds would
    // already overflow.
    sale.date = DateTime::now().addMicroseconds(-qint64(minutesAgo) * 60'000'000);
    for (const auto &[productUid, quantity] : lines) {
        const Product *product = m_state->products().productByUid(productUid);
        // An unknown product fails the test but does not stop it, so the name below falls back to
        // the uid.
        EXPECT_TRUE(product) << qPrintable(productUid);
        CartItem line;
        line.productId = productUid;
        line.productName = product ? product->name : productUid;
        line.productPrice = 20;
        line.quantity = quantity;
        sale.items.push_back(line);
        sale.subtotal += 20 * quantity;
    }
    sale.total = sale.subtotal;
    sale.branchId = QString::fromLatin1(CheckoutShop::kBranch);
    sale.registerId = QString::fromLatin1(CheckoutShop::kRegister);
    sale.paymentLabel = u"Efectivo"_s;
    sale.amountReceived = sale.total;
    sale.syncStatus = u"pendiente"_s;
    return runTask(m_state->sales().addSale(sale));
}

void SalesScreensTest::place(QWidget *screen)
{
    window.layout()->addWidget(screen);
    settleEvents();
    // What the screen replaced while it was built is gone, as after a turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The last overlay in the list is taken as the topmost; null when none is open.
AppOverlay *SalesScreensTest::top() const
{
    const QList<AppOverlay *> open = AppOverlay::openIn(&window);
    return open.isEmpty() ? nullptr : open.last();
}

// Looks in the topmost overlay alone, so it gives null while a dialog covers a sheet.
EntitySheetBody *SalesScreensTest::sheet() const
{
    AppOverlay *overlay = top();
    return overlay ? overlay->findChild<EntitySheetBody *>() : nullptr;
}

// Skips hidden buttons with the same text, and accepts a null root so that top() can be passed
// straight in.
QPushButton *SalesScreensTest::buttonIn(QWidget *root, const QString &text) const
{
    if (!root)
        return nullptr;
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        if (button->text() == text && button->isVisible())
            return button;
    }
    return nullptr;
}

bool SalesScreensTest::waitForOverlay(const AppOverlay *before) const
{
    return waitUntil([this, before] {
        // An overlay that is already finished may still be listed, and does not count.
        AppOverlay *now = top();
        return now && now != before && !now->isFinished();
    });
}

void SalesScreensTest::confirmReason()
{
    ASSERT_TRUE(waitUntil([this] { return top() && top()->findChild<ReasonPicker *>(); }));
    top()->findChild<ReasonPicker *>()->choices()->button(0)->click();
    auto *confirm = top()->findChild<QPushButton *>(u"confirmReason"_s);
    // Checked after the choice, since confirming needs a reason to be picked.
    ASSERT_TRUE(confirm && confirm->isEnabled());
    confirm->click();
}

QStringList SalesScreensTest::snacks()
{
    // With 3 snacks noted and 1 read, this returns the last 2 and moves the mark to 3.
    const QStringList fresh = m_snacks->mid(m_snacksRead);
    m_snacksRead = int(m_snacks->size());
    return fresh;
}

// Looks past the read mark but does not move it, so a text shown earlier still matches; call
// snacks() first when only a new one should count.
bool SalesScreensTest::waitForSnack(const QString &text)
{
    return waitUntil([this, &text] { return m_snacks->mid(m_snacksRead).contains(text); },
                     std::chrono::seconds(10));
}

void SalesScreensTest::tapRow(DataListView *list, const int row)
{
    DataListCanvas *canvas = list->canvas();
    const QPoint at = canvas->rowRect(row).center();
    QTest::mousePress(canvas->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(canvas->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}
