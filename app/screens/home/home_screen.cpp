/*
 * Draws the start page: a greeting header, the period buttons, the first-steps checklist and the
 * sales summary of the chosen period. The page is not updated piece by piece: each change alters
 * the state held by the screen and calls rebuild(), which makes a new page from it. Summaries are
 * kept by period, so going back to one already loaded needs no request, and F5 drops them all.
 * Loading starts after the screen is first shown. What a user may open is checked against the
 * route permissions, both when the page is drawn and when the sale button is pressed.
 */
#include "app/screens/home/home_screen.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/providers/app_routes.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/screens/home/home_sections.h"
#include "app/screens/reports/report_parts.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/common/web_admin_link.h"
#include "app/widgets/navigation/app_navigator.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_page_loader.h"
#include "app/widgets/ui/app_scaffold.h"
#include "platform/preferences/preferences.h"

using namespace Qt::StringLiterals;

namespace {

// An attention alert opens its route when pressed.
class AttentionAlert final : public QObject
{
public:
    // Parented to the alert, so it is destroyed with it and the caller need not keep the pointer.
    AttentionAlert(QWidget *alert, std::function<void()> onTap)
        : QObject(alert), m_onTap(std::move(onTap))
    {
        alert->installEventFilter(this);
        alert->setCursor(Qt::PointingHandCursor);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the release of the left button counts, and it is consumed here. The deferred call
        // has the alert as its context, so it is dropped if the alert is destroyed first.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // Later: the tap may replace the page that holds this alert.
            QTimer::singleShot(0, parent(), m_onTap);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// Pairs of key and label. The key is what is sent to the API and what the summaries are stored
// under, so changing one changes the request.
const std::vector<std::pair<QString, QString>> &HomeScreen::periods()
{
    static const std::vector<std::pair<QString, QString>> periods = {
        {u"hoy"_s, u"Hoy"_s}, {u"semana"_s, u"Semana"_s}, {u"mes"_s, u"Mes"_s}};
    return periods;
}

HomeScreen::HomeScreen(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state), m_api(*state.services().api),
      m_openedAt(QDateTime::currentDateTime())
{
    setObjectName(u"HomeScreen"_s);
    setFocusPolicy(Qt::StrongFocus);
    // Default ways to open a route or a web page, replaceable through setOpeners(). Without a
    // navigator above the screen, the press does nothing.
    m_openRoute = [](HomeScreen &screen, const QString &route) {
        if (AppNavigator *navigator = AppNavigator::of(&screen))
            navigator->push(&screen, route);
    };
    m_openWeb = [](HomeScreen &screen, const QString &path) { openWebAdmin(&screen, path); };

    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"HomeScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(24, 8, 24, 24);
    m_column->setSpacing(0);
    scroll->setWidget(content);

    AppScaffold::Inputs inputs;
    inputs.body = scroll;
    m_scaffold = new AppScaffold(inputs);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_scaffold);

    // The user and the business decide which routes, costs and sale button are offered, so a
    // change in either redraws both the header and the page.
    connect(&m_state.auth(), &AuthProvider::changed, this, [this] {
        updateHeader();
        rebuild();
    });
    connect(&m_state.enterprise(), &EnterpriseProvider::changed, this, [this] {
        updateHeader();
        rebuild();
    });
    updateHeader();
    rebuild();
}

void HomeScreen::setOpeners(OpenRoute openRoute, OpenRoute openWeb)
{
    m_openRoute = std::move(openRoute);
    m_openWeb = std::move(openWeb);
}

// The flag limits this to the first showing; coming back to the screen keeps what it has loaded.
void HomeScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // After the first frame: both loads at once, neither waiting for the other.
    QTimer::singleShot(0, this, [this] {
        _cargar();
        _cargarPasos();
    });
}

// Replaces the fixed side margins of the constructor with the gutter for the current width.
void HomeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int gutter = AppScaffold::gutter(this);
    m_column->setContentsMargins(gutter, 8, gutter, 24);
}

void HomeScreen::keyPressEvent(QKeyEvent *event)
{
    // F5 stands for the pull-to-refresh gesture on the desktop.
    if (event->key() == Qt::Key_F5) {
        _actualizar();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool HomeScreen::canSeeCosts() const
{
    return m_state.auth().can(PermissionAction::viewCosts);
}

bool HomeScreen::_puede(const QString &route) const
{
    return AppRoutes::isRouteAllowed(m_state.auth(), m_state.enterprise(), route);
}

// The company name is part of the key, so hiding the checklist in one company leaves it visible in
// another. Without a user the bare prefix is the key.
QString HomeScreen::_clavePasos() const
{
    const std::optional<User> &user = m_state.auth().currentUser();
    return u"inicio_pasos_oculto_"_s + (user ? user->companyName : QString());
}

void HomeScreen::_ir(const QString &route)
{
    // setOpeners() accepts an empty function, and calling one would throw.
    if (m_openRoute)
        m_openRoute(*this, route);
}

// Greeting and date come from m_openedAt, so they stay at the moment the screen was created. The
// sale button is left out when the user may not open the primary route.
void HomeScreen::updateHeader()
{
    const std::optional<User> &user = m_state.auth().currentUser();
    const QString title = home::saludo(m_openedAt, user ? home::firstName(user->name) : QString());
    const QString primary =
        AppRoutes::primaryRouteForBusinessType(m_state.enterprise().businessType());
    std::optional<AppAction> action;
    // The route is taken when pressed: the header keeps a button of the same look, and with it
    // its first callback, when the business changes under it (another company's settings).
    if (_puede(primary))
        action = AppAction{u"Ir a vender"_s,
                           MaterialIcons::icon(u"shopping_cart"_s, &AppColors::primaryForeground),
                           [this] {
                               const QString route = AppRoutes::primaryRouteForBusinessType(
                                   m_state.enterprise().businessType());
                               if (_puede(route))
                                   _ir(route);
                           },
                           false};
    m_scaffold->setHeader(title, home::dateLine(m_openedAt), action, QList<AppAction>{});
}

// Replaces the page with one made from the current state. Callers may be inside a signal of a
// button on the old page, hence deleteLater; hiding it first keeps the old page from showing
// beside the new one until it is deleted.
void HomeScreen::rebuild()
{
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    auto *page = new QWidget;
    page->setObjectName(u"HomePage"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new ReportPeriodButtons(periods(), m_periodo,
                                              [this](const QString &key) { _elegir(key); }));
    // Unset until the first answer arrives. primerosPasos can also return null, and then nothing
    // is added.
    if (m_pasos) {
        const QPointer<HomeScreen> self(this);
        if (QWidget *pasos = home::primerosPasos(
                *m_pasos, m_pasosOcultos,
                [self](bool hidden) {
                    if (self)
                        self->_ocultarPasos(hidden);
                },
                [self](const QString &key) {
                    if (self)
                        self->_irPaso(key);
                }))
            column->addWidget(pasos);
    }
    if (m_error) {
        QPushButton *retry = kitButton(u"Reintentar"_s, KitButtonVariant::text);
        connect(retry, &QPushButton::clicked, this, [this] { _cargar(); });
        column->addWidget(new AppAlert(u"No se pudo cargar tu resumen"_s, *m_error,
                                       AppBadgeVariant::destructive, retry));
    }
    // Without a summary for the chosen period, only a running load adds something here: the
    // loader. A period already loaded is drawn from the map.
    const auto it = m_summaries.find(m_periodo);
    if (it == m_summaries.end()) {
        if (m_loading)
            column->addWidget(
                new AppPageLoader(u"Cargando"_s, u"Preparamos la información para ti..."_s));
    } else {
        const ReportSummary &s = it->second;
        const bool costs = canSeeCosts();
        column->addWidget(home::kpis(s, costs));
        column->addWidget(home::corte(s, m_periodo, costs));
        // An item whose route the user may not open is skipped, so no alert leads to a refused
        // page.
        for (const HomeAttentionItem &item : home::atencion(s)) {
            if (!_puede(item.ruta))
                continue;
            auto *alert = new AppAlert(item.texto, {},
                                       item.urgente ? AppBadgeVariant::destructive
                                                    : AppBadgeVariant::warning);
            alert->setObjectName(u"HomeAtencion"_s);
            const QString route = item.ruta;
            new AttentionAlert(alert, [this, route] { _ir(route); });
            column->addWidget(alert);
        }
        column->addWidget(home::grafica(s, m_periodo));
        std::vector<std::tuple<QString, QString, double>> top;
        // Takes the first five in the order of the answer. A quantity of 1 reads "1 unidad"; 3
        // reads "3 unidades".
        for (const Json &item : s.list("top")) {
            if (top.size() == 5)
                break;
            const double cant = rNum(rField(item, "cant"));
            top.emplace_back(sentText(rField(item, "nombre")),
                             AppFormat::number(cant) + (cant == 1 ? u" unidad"_s : u" unidades"_s),
                             rNum(rField(item, "importe")));
        }
        column->addWidget(home::lista(u"Lo que más se vende"_s, top));
        std::vector<std::tuple<QString, QString, double>> staff;
        // The same limit of five for the staff, with the ticket count as detail: 1 gives "1
        // ticket", 4 gives "4 tickets".
        for (const Json &item : s.list("personal")) {
            if (staff.size() == 5)
                break;
            const qint64 tickets = rInt(rField(item, "tickets"));
            staff.emplace_back(sentText(rField(item, "nombre")),
                               QString::number(tickets) +
                                   (tickets == 1 ? u" ticket"_s : u" tickets"_s),
                               rNum(rField(item, "ventas")));
        }
        column->addWidget(home::lista(u"Quién vende"_s, staff));
        if (_puede(u"/reports"_s)) {
            QPushButton *reports = kitButton(u"Ver reportes"_s, KitButtonVariant::outlined);
            reports->setObjectName(u"HomeVerReportes"_s);
            reports->setIcon(MaterialIcons::icon(u"bar_chart"_s, &AppColors::foreground));
            connect(reports, &QPushButton::clicked, this, [this] { _ir(u"/reports"_s); });
            column->addWidget(reports, 0, Qt::AlignLeft);
        }
    }
    // Takes up the spare height so that the sections stay together at the top.
    column->addStretch(1);
    m_column->addWidget(page);
    m_page = page;
}

// Loads the summary of the period chosen at the call. The key is copied first because the user can
// change period during the wait: an answer for "hoy" that arrives after a switch to "semana" is
// still stored under "hoy".
QCoro::Task<void> HomeScreen::_cargar()
{
    const QString periodo = m_periodo;
    const QPointer<HomeScreen> self(this);
    m_loading = true;
    m_error.reset();
    // Drawn before the request so that the old error goes and the loader shows.
    rebuild();
    try {
        ReportSummary summary = co_await m_api.summary(periodo);
        if (self)
            m_summaries[periodo] = std::move(summary);
    } catch (const ApiException &e) {
        // An error is kept only while its period is still the chosen one; otherwise it would
        // appear over a period it does not belong to.
        if (self && periodo == m_periodo) {
            const TipoError tipo = e.tipo();
            m_error = tipo == TipoError::sinConexion || tipo == TipoError::red ||
                              tipo == TipoError::servidor
                          ? u"Revisa la conexión e inténtalo de nuevo."_s
                          : e.mensaje();
        }
    } catch (...) {
        // An answer of another shape: the load just ends.
    }
    // Success and failure both end here, and the page is redrawn from whatever state they left.
    if (self) {
        m_loading = false;
        rebuild();
    }
}

// The period is changed before rebuild(), so the buttons and a stored summary switch at once. A
// request follows only when that period has no summary yet.
void HomeScreen::_elegir(const QString &periodo)
{
    if (periodo == m_periodo)
        return;
    m_periodo = periodo;
    rebuild();
    if (!m_summaries.contains(periodo))
        _cargar();
}

QCoro::Task<void> HomeScreen::_actualizar()
{
    // Cleared before the load starts, so that its first rebuild() shows the loader instead of old
    // figures, and other periods are asked for again when chosen.
    m_summaries.clear();
    // Both tasks start when they are called, so the requests run side by side; the waits below
    // only join them. No member is used after the waits, so the screen may be gone by then.
    QCoro::Task<void> resumen = _cargar();
    QCoro::Task<void> pasos = _cargarPasos();
    co_await resumen;
    co_await pasos;
}

// Reads whether the checklist was hidden, then asks the server for its steps. Without a
// preferences store it counts as not hidden.
QCoro::Task<void> HomeScreen::_cargarPasos()
{
    const QPointer<HomeScreen> self(this);
    Preferences *preferences = m_state.services().preferences;
    const bool hidden = preferences ? preferences->getBool(_clavePasos()).value_or(false) : false;
    try {
        Json answer = co_await m_api.firstSteps();
        if (!self)
            co_return;
        // Both values are set before the redraw, so a checklist that was hidden does not appear
        // open first.
        m_pasos = std::move(answer);
        m_pasosOcultos = hidden;
        rebuild();
    } catch (...) {
        // The checklist keeps its previous state; nothing is shown.
    }
}

void HomeScreen::_ocultarPasos(const bool hidden)
{
    // Without a preferences store the choice lasts only as long as this screen.
    if (Preferences *preferences = m_state.services().preferences)
        preferences->setBool(_clavePasos(), hidden);
    m_pasosOcultos = hidden;
    // Later: the pressed button belongs to the page that is rebuilt.
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

// Turns the key of a step into a route of the app. A key without one, or a route the user may not
// open, goes to the web administration: "cajero" opens /users/new and the others /inicio. So
// "producto" leads to /products when that is allowed and to /inicio when it is not.
void HomeScreen::_irPaso(const QString &key)
{
    std::optional<QString> route;
    if (key == u"producto")
        route = u"/products"_s;
    else if (key == u"impresora")
        route = u"/printer-settings"_s;
    else if (key == u"caja")
        route = u"/cash-management"_s;
    else if (key == u"venta")
        route = AppRoutes::primaryRouteForBusinessType(m_state.enterprise().businessType());
    if (route && _puede(*route)) {
        _ir(*route);
        return;
    }
    if (m_openWeb)
        m_openWeb(*this, key == u"cajero" ? u"/users/new"_s : u"/inicio"_s);
}
