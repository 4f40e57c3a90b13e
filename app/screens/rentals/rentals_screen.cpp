/*
 * Runs the rentals screen as six tab pages that are built the first time each is shown and are
 * then fed from three shared values: the branch uid, the search text and a version number. A
 * change of branch, a new search text or a closed contract updates one of these, and pushParams
 * hands the current values to the pages that exist. The tab counters load separately in a
 * coroutine, in which only the latest request may write. The same tab number indexes the bar, the
 * stacked widget and m_tabPages, so the three must keep one order.
 */
#include "app/screens/rentals/rentals_screen.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/screens/rentals/rental_calendar.h"
#include "app/screens/rentals/rental_feed.h"
#include "app/screens/rentals/rental_form_failure.h"
#include "app/screens/rentals/rental_ui.h"
#include "app/screens/rentals/rental_tile.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/search_field.h"
#include "platform/core/finite_total.h"
#include "app/widgets/navigation/app_navigator.h"

using namespace Qt::StringLiterals;

namespace {

// The order must match the items given to RentalsTabBar in the constructor, since the bar reports
// a plain index that is compared with these values. A tab inserted in the middle also needs its
// place there and a larger count wherever 6 is written.
enum RentalsTab { tabHoy, tabEnCurso, tabAtrasadas, tabReservadas, tabCalendario, tabHistorial };

QList<RentalFeed::Seccion> rentalsSections(const int tab)
{
    // Only the tab for today has two sections with headings; the others pass nullopt as the
    // heading of their single one. The default branch serves the history. The calendar's number
    // would land there too, but showTab handles it before calling this.
    switch (tab) {
    case tabHoy:
        return {{u"hoy_salen"_s, u"Por entregar hoy"_s}, {u"hoy_regresan"_s, u"Por recibir hoy"_s}};
    case tabEnCurso:
        return {{u"en_curso"_s, std::nullopt}};
    case tabAtrasadas:
        return {{u"atrasadas"_s, std::nullopt}};
    case tabReservadas:
        return {{u"reservadas"_s, std::nullopt}};
    default:
        return {{u"historial"_s, std::nullopt}};
    }
}

} // namespace

RentalsScreen::RentalsScreen(AppState &state, QWidget *parent)
    : RentalsScreen(state, installedOpenForm(), parent)
{}

RentalsScreen::RentalsScreen(AppState &state, OpenForm openForm, QWidget *parent)
    : QWidget(parent), m_state(state), m_openForm(std::move(openForm)),
      m_api(*state.services().api), m_tabPages(6)
{
    setObjectName(u"RentalsScreen"_s);
    m_search = new SearchField(
        [this](const QString &text) {
            // The same text again changes no parameter, so the pages are left alone.
            if (m_busqueda == text)
                return;
            m_busqueda = text;
            pushParams();
        },
        u"Buscar por folio, cliente o teléfono"_s, std::chrono::milliseconds(250));
    m_tabBar = new RentalsTabBar({{u"Hoy"_s, 0, false},
                                  {u"En curso"_s, 0, false},
                                  {u"Atrasadas"_s, 0, true},
                                  {u"Reservadas"_s, 0, false},
                                  {u"Calendario"_s, std::nullopt, false},
                                  {u"Historial"_s, std::nullopt, false}});
    connect(m_tabBar, &RentalsTabBar::currentChanged, this, [this](const int i) { showTab(i); });
    m_pages = new QStackedWidget;
    // Empty placeholders give the stack all six positions at once, so a page can later be put at
    // its own index whatever order the tabs are visited in.
    for (int i = 0; i < 6; ++i)
        m_pages->addWidget(new QWidget);

    auto *body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(24, 8, 24, 0);
    m_column->setSpacing(8);
    m_column->addWidget(m_search);
    m_column->addWidget(m_tabBar);
    m_column->addWidget(m_pages, 1);

    AppScaffold::Inputs inputs;
    inputs.title = u"Rentas"_s;
    inputs.body = body;
    inputs.primaryAction =
        AppAction{u"Nueva renta"_s, MaterialIcons::icon(u"add"_s, &AppColors::primaryForeground),
                  [this] { _abrir(std::nullopt); }, false};
    m_scaffold = new AppScaffold(inputs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    connect(&m_state.branches(), &BranchProvider::changed, this, [this] { checkBranch(); });
    // The branch is read before the first page exists, so the push inside this call reaches no
    // page. It sets m_sucursalUid for showTab(0) below, which builds the first page and gives it
    // that uid.
    checkBranch();
    showTab(0);
}

RentalsScreen::OpenForm RentalsScreen::installedOpenForm()
{
    // A new contract has no uid and travels as an invalid QVariant, while an existing one travels
    // as its uid string.
    return [](RentalsScreen &screen, std::optional<QString> uid) -> QWidget * {
        AppNavigator *navigator = AppNavigator::of(&screen);
        if (!navigator)
            return nullptr;
        return navigator->pushWith(&screen, u"/rental-form"_s, uid ? QVariant(*uid) : QVariant());
    };
}

void RentalsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int gutter = AppScaffold::gutter(this);
    m_column->setContentsMargins(gutter, 8, gutter, 0);
}

void RentalsScreen::checkBranch()
{
    const std::optional<Branch> &branch = m_state.branches().currentBranch();
    const QString uid = branch ? branch->uid : QString();
    // m_sucursalVista starts as nullopt, which differs from an empty uid, so the first call goes
    // through even with no branch selected. Later signals that leave the uid the same stop here
    // and cause no reload.
    if (m_sucursalVista && *m_sucursalVista == uid)
        return;
    m_sucursalVista = uid;
    m_sucursalUid = uid;
    _cargarConteos();
    pushParams();
}

void RentalsScreen::_cargarConteos()
{
    // The returned task is dropped on purpose: the coroutine handles its own exceptions and needs
    // no caller to wait for it.
    cargarConteos();
}

QCoro::Task<void> RentalsScreen::cargarConteos()
{
    if (m_sucursalUid.isEmpty())
        co_return;
    // The screen can be destroyed while the request is awaited, so after co_await no member may be
    // touched until self has been checked.
    QPointer<RentalsScreen> self(this);
    ++m_conteoLoads;
    // Each load takes the next number and may write only while it is still the newest. If load 1
    // is waiting when load 2 starts, the member becomes 2, and the reply to load 1 finds 1 != 2
    // and is dropped, even if it comes last.
    const int generation = ++m_conteoGeneration;
    try {
        QCoro::Task<RentalListPage> request = m_api.list(m_sucursalUid);
        const RentalListPage page = co_await std::move(request);
        if (!self || generation != m_conteoGeneration)
            co_return;
        m_conteos = page.conteos;
        applyCounts();
    } catch (const ApiException &e) {
        if (self)
            showAppSnack(this, e.mensaje(), AppSnackKind::error);
    } catch (...) {
        rentalFormFailed(self, u"Rentas"_s);
    }
}

void RentalsScreen::applyCounts()
{
    // This tab holds two lists, so its counter is their sum: 2 to hand over and 3 to receive show
    // as 5. The calendar and the history get no counter.
    m_tabBar->setConteo(tabHoy, checkedSum(m_conteos.hoySalen, m_conteos.hoyRegresan));
    m_tabBar->setConteo(tabEnCurso, m_conteos.enCurso);
    m_tabBar->setConteo(tabAtrasadas, m_conteos.atrasadas);
    m_tabBar->setConteo(tabReservadas, m_conteos.reservadas);
}

void RentalsScreen::setTab(const int index)
{
    m_tabBar->setCurrent(index);
}

void RentalsScreen::showTab(const int index)
{
    if (index < 0 || index >= 6)
        return;
    // A null pointer means the tab has not been shown yet. Once built, a page stays in the stack,
    // and coming back to its tab reuses it.
    if (!m_tabPages[static_cast<size_t>(index)]) {
        QWidget *page = nullptr;
        const auto open = [this](QString uid) { _abrir(std::move(uid)); };
        if (index == tabCalendario)
            page = new RentalCalendario(*m_state.services().api, open);
        else
            page = new RentalFeed(*m_state.services().api, rentalsSections(index), open);
        QWidget *placeholder = m_pages->widget(index);
        // Inserting first pushes the placeholder to index + 1, and removing it moves the later
        // pages back to their own numbers. For index 2 the placeholder goes to 3, then leaves, and
        // the page for tab 3 is at 3 again. removeWidget does not delete, hence the deleteLater.
        m_pages->insertWidget(index, page);
        m_pages->removeWidget(placeholder);
        placeholder->deleteLater();
        m_tabPages[static_cast<size_t>(index)] = page;
    }
    m_pages->setCurrentIndex(index);
    // A page built just above has no parameters until this push.
    pushParams();
}

void RentalsScreen::pushParams()
{
    // Tabs not shown yet hold null, fail both casts and are skipped. The calendar is not given the
    // search text, because the search does not apply to it.
    for (const QPointer<QWidget> &page : m_tabPages) {
        if (auto *feed = qobject_cast<RentalFeed *>(page.data()))
            feed->setParams(m_sucursalUid, m_busqueda, m_version);
        else if (auto *calendar = qobject_cast<RentalCalendario *>(page.data()))
            calendar->setParams(m_sucursalUid, m_version);
    }
}

QCoro::Task<void> RentalsScreen::_abrir(std::optional<QString> uid)
{
    QPointer<RentalsScreen> self(this);
    try {
        // A null page, from an empty m_openForm or a form that could not open, skips the wait and
        // goes straight to the reload.
        QPointer<QWidget> page = m_openForm ? m_openForm(*this, std::move(uid)) : nullptr;
        if (page)
            co_await rentalui::untilDestroyed(page.data());
        // The wait lasts as long as the contract page is open, and this screen may have gone in
        // the meantime.
        if (self)
            _recargar();
    } catch (...) {
        rentalFormFailed(self, u"Abrir renta"_s);
    }
}

void RentalsScreen::_recargar()
{
    // After a contract closes, the branch and the search are usually unchanged, so the version is
    // the value that tells the pages their data is out of date. It must go up before pushParams.
    ++m_version;
    pushParams();
    _cargarConteos();
}

RentalFeed *RentalsScreen::feed(const int tab) const
{
    if (tab < 0 || tab >= 6)
        return nullptr;
    // The calendar page is not a RentalFeed, so the cast gives null for its tab as well.
    return qobject_cast<RentalFeed *>(m_tabPages[static_cast<size_t>(tab)].data());
}

RentalCalendario *RentalsScreen::calendario() const
{
    return qobject_cast<RentalCalendario *>(m_tabPages[tabCalendario].data());
}
