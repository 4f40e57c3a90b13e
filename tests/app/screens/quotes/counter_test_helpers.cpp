/*
 * Builds a seeded shop around a fake server for the screen tests, and finds, presses and awaits
 * what its overlays show. The constructor fills the server and the local store before it builds
 * the state, then blocks until the data the screens read is there; the destructor takes down
 * overlays, screens and state in that order. Screens enter the window through place(), and the
 * button and text helpers look only at the last overlay open there. The free waits give up after
 * 30 seconds and report it in their result, so the caller has to check it.
 */
#include "tests/app/screens/quotes/counter_test_helpers.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/services/api_service.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/ui/app_select.h"
#include "platform/preferences/preferences.h"
#include "tests/app/providers/pos/checkout_test_helpers.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_quotes_layaways.h"

using namespace std::chrono_literals;

CounterFixture::CounterFixture(const UserRole role, std::function<void(Preferences &)> beforeStart)
    : m_shell(std::make_unique<ShellFixture>())
{
    // A static switch that outlasts this object, which is why the destructor turns animations on
    // again.
    AppTransitions::setAnimationsDisabled(true);
    if (!m_server.listen())
        throw std::runtime_error("the fake server did not start");
    m_server.setAuthRequired(false);
    DemoQuotesLayaways::install(m_server);
    // Needs the port the server got in listen(), and must be in the shell before services() hands
    // the API to the state.
    m_shell->api = std::make_unique<ApiService>(m_server.baseUrl(), *m_shell->secureStore,
                                                *m_shell->preferences);
    m_user = m_shell->addLoggedUser(role);
    // The seed is tied to the user's uid, so the user comes first; the state comes later and finds
    // a filled store.
    CheckoutShop::seed(*m_shell->localStore->store(), *m_shell->preferences, m_user.uid);
    if (beforeStart)
        beforeStart(*m_shell->preferences);
    m_state = std::make_unique<AppState>(m_shell->services(), 0);
    AppState &s = *m_state;
    s.auth();
    s.cart().setSelectedRegister(QString::fromLatin1(CheckoutShop::kRegister));
    // "Not loading" also holds before a load begins, so the lists must have rows too before the
    // shop counts as ready.
    const bool loaded = waitUntil(
        [&s] {
            return s.auth().currentUser().has_value() && !s.enterprise().isLoading() &&
                   !s.products().isLoading() && !s.products().products().empty() &&
                   s.branches().currentBranch().has_value() && !s.customers().customers().empty() &&
                   !s.cash().registers().empty();
        },
        30s);
    if (!loaded)
        throw std::runtime_error("the counter did not load");
    // The scope gets a plain pointer; m_state keeps the ownership, so the state must outlive the
    // screens in the window.
    AppScope::install(&m_window, m_state.get());
    auto *layout = new QVBoxLayout(&m_window);
    layout->setContentsMargins(0, 0, 0, 0);
}

CounterFixture::~CounterFixture()
{
    for (AppOverlay *overlay : AppOverlay::openIn(&m_window))
        overlay->finish();
    // Lets the work the closed overlays left in the event loop run while the screens and the state
    // still exist.
    settleEvents();
    // The screens go before the state they watch.
    while (QLayoutItem *item = m_window.layout()->takeAt(0)) {
        // Deleting a layout item leaves its widget alive, so the two are deleted separately.
        delete item->widget();
        delete item;
    }
    m_state.reset();
    AppTransitions::setAnimationsDisabled(false);
}

store::Database &CounterFixture::db()
{
    return *m_shell->localStore->store();
}

Preferences &CounterFixture::preferences()
{
    return *m_shell->preferences;
}

void CounterFixture::place(QWidget *screen, const bool compact)
{
    m_window.layout()->addWidget(screen);
    // Sized before it is shown, so the screen's first visible layout already has the width under
    // test.
    m_window.resize(compact ? QSize(390, 844) : QSize(1280, 800));
    m_window.show();
    settleEvents();
}

SnackRecorder::SnackRecorder(QWidget *window)
{
    // The connection holds its own share of the list, so a snack shown after the recorder is gone
    // still has somewhere to go.
    auto messages = m_messages;
    SnackQueue *queue = &AppSnackBar::of(window)->queue();
    QObject::connect(queue, &SnackQueue::entryShown, AppSnackBar::of(window),
                     [messages, queue](const SnackEntry &entry) {
                         messages->append(entry.message);
                         // Hidden on the next turn of the event loop, so the queue does not change
                         // while it is still emitting entryShown.
                         QTimer::singleShot(0, queue, [queue] { queue->hideCurrent(); });
                     });
}

bool SnackRecorder::waitFor(const QString &message) const
{
    // Any earlier snack with the same text counts too. To wait for a repeat, count the entries of
    // messages() instead.
    return waitUntil([&] { return m_messages->contains(message); }, 30s);
}

QPushButton *topButton(QWidget *window, const QString &name)
{
    const QList<AppOverlay *> open = AppOverlay::openIn(window);
    if (open.isEmpty())
        return nullptr;
    for (QPushButton *button : open.last()->findChildren<QPushButton *>()) {
        // Hidden buttons are passed over, since a test could not press them as a user does.
        if ((button->objectName() == name || button->text() == name) && button->isVisible())
            return button;
    }
    return nullptr;
}

QPushButton *waitForButton(QWidget *window, const QString &name)
{
    QPushButton *found = nullptr;
    // The search starts again on each pass, because the topmost overlay may change while waiting;
    // null means the time ran out.
    waitUntil([&] { return (found = topButton(window, name)) != nullptr; }, 30s);
    return found;
}

QStringList topTexts(QWidget *window)
{
    QStringList out;
    const QList<AppOverlay *> open = AppOverlay::openIn(window);
    if (open.isEmpty())
        return out;
    for (const QLabel *label : open.last()->findChildren<QLabel *>()) {
        if (label->isVisible() && !label->text().isEmpty())
            out << label->text();
    }
    return out;
}

bool waitForNoOverlay(QWidget *window)
{
    return waitUntil([&] { return AppOverlay::openIn(window).isEmpty(); }, 30s);
}

void choose(AppSelect *select, const int index)
{
    select->comboBox()->setCurrentIndex(index);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so it is
    // emitted by hand.
    emit select->comboBox()->activated(index);
}
