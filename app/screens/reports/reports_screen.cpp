/*
 * Shows the business figures of one chosen period in a tabbed page and keeps each answer in memory
 * by period key. Choosing a period or pressing F5 ends in _cargar, which gets a shared request
 * from _pedir, stores the answer and calls rebuild. rebuild brings the tab bar in line with the
 * summary and hands over to showTab, which builds the visible page anew. After a successful load
 * _precargar asks for the periods still missing, through the same _pedir, so a period already
 * under way is joined and not asked for twice.
 */
#include "app/screens/reports/reports_screen.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/screens/reports/report_business_tab.h"
#include "app/screens/reports/report_parts.h"
#include "app/screens/reports/report_summary_tabs.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/services/shared_operation.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/common/web_admin_link.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_page_loader.h"
#include "app/widgets/ui/app_scaffold.h"

using namespace Qt::StringLiterals;

const QList<ReportsScreen::Tab> &ReportsScreen::tabTable()
{
    // Built once, on the first call. The order here is the order of the tabs, and the keys also
    // pick the page in showTab, so a renamed key must change there and in tabsFor too.
    static const QList<Tab> tabs = {
        {u"resumen"_s, u"Resumen"_s,
         u"Ventas, utilidad y cómo te pagan en el periodo seleccionado."_s},
        {u"ventas"_s, u"Ventas"_s,
         u"Dónde y quién vende, y el dinero que no entró: cancelaciones, descuentos y "
         u"devoluciones."_s},
        {u"cajas"_s, u"Cajas"_s, u"Ventas por caja y cuadre de turnos."_s},
        {u"clientes"_s, u"Clientes"_s, u"Quién te compra y quién te debe."_s},
        {u"productos"_s, u"Productos"_s, u"Qué se vende, qué no sale y qué margen deja."_s},
        {u"inventario"_s, u"Inventario"_s,
         u"Qué reponer, mermas por ajustes y mercancía movida entre almacenes."_s},
        {u"compras"_s, u"Compras"_s, u"Lo surtido en el periodo, por proveedor y producto."_s},
        {u"produccion"_s, u"Producción"_s, u"Qué se produjo y cuántos insumos se consumieron."_s},
        {u"rentas"_s, u"Rentas"_s, u"Rentas del periodo, ingresos, atrasos y depósitos."_s},
    };
    return tabs;
}

QStringList ReportsScreen::tabsFor(const ReportSummary *summary)
{
    QStringList keys;
    for (const Tab &tab : tabTable()) {
        // These two tabs depend on the summary having a section under the tab's own key. With no
        // summary they are left out, so 9 entries give 7 tabs.
        if ((tab.key == u"produccion" || tab.key == u"rentas") &&
            (!summary || !summary->has(tab.key.toLatin1().constData())))
            continue;
        keys << tab.key;
    }
    return keys;
}

// The widgets must all exist before rebuild, which uses the period buttons, the tab bar and the
// page column at once. _cargar comes last and runs straight away up to its first wait, so the
// loading state is already drawn when the constructor returns.
ReportsScreen::ReportsScreen(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state), m_api(*state.services().api)
{
    setObjectName(u"ReportsScreen"_s);
    setFocusPolicy(Qt::StrongFocus);
    m_tabBar = new QTabBar;
    m_tabBar->setObjectName(u"ReportsTabBar"_s);
    m_tabBar->setExpanding(false);
    m_tabBar->setUsesScrollButtons(true);
    m_tabBar->setDrawBase(false);
    m_tabBar->setElideMode(Qt::ElideNone);

    m_periods = new ReportPeriodButtons(reportPeriods(), m_periodo,
                                        [this](const QString &key) { _elegirPeriodo(key); });

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"ReportsScroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport. With the horizontal bar switched off,
    // anything wider could not be scrolled to.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(u"ReportsContent"_s);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 8, 0, 24);
    m_column->setSpacing(16);
    m_scroll->setWidget(content);

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    m_body = layout;
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(8);
    layout->addWidget(m_tabBar);
    layout->addWidget(m_periods);
    layout->addWidget(m_scroll, 1);

    AppScaffold::Inputs inputs;
    inputs.title = u"Reportes"_s;
    inputs.subtitle = u"Indicadores del negocio."_s;
    inputs.body = body;
    inputs.actions = {AppAction{u"Reporte personalizado"_s,
                                MaterialIcons::icon(u"open_in_new"_s, &AppColors::foreground),
                                [this] { openWebAdmin(this, u"/reports"_s); }, false}};
    m_scaffold = new AppScaffold(inputs);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_scaffold);

    connect(m_tabBar, &QTabBar::currentChanged, this, [this] { showTab(); });
    rebuild();
    _cargar();
}

const ReportSummary *ReportsScreen::selectedSummary() const
{
    const auto it = m_summaries.find(m_periodo);
    return it == m_summaries.end() ? nullptr : &it->second;
}

// Relies on m_tabs having the same order as the bar. An empty bar has index -1, which gives an
// empty key.
QString ReportsScreen::currentTab() const
{
    const int index = m_tabBar->currentIndex();
    return index >= 0 && index < m_tabs.size() ? m_tabs[index] : QString();
}

// A key that is not among the present tabs is ignored. A real change of index reaches showTab
// through currentChanged.
void ReportsScreen::setCurrentTab(const QString &key)
{
    const int index = int(m_tabs.indexOf(key));
    if (index >= 0)
        m_tabBar->setCurrentIndex(index);
}

// Replaces the side margins of 24 set in the constructor with the scaffold's gutter for the
// current size.
void ReportsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int gutter = AppScaffold::gutter(this);
    m_body->setContentsMargins(gutter, 0, gutter, 0);
}

void ReportsScreen::keyPressEvent(QKeyEvent *event)
{
    // F5 stands for the pull-to-refresh gesture on the desktop.
    if (event->key() == Qt::Key_F5) {
        _actualizar();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReportsScreen::rebuild()
{
    m_periods->setSelected(m_periodo);
    const QStringList tabs = tabsFor(selectedSummary());
    if (tabs != m_tabs) {
        const bool recreate = tabs.size() != m_tabs.size();
        // Removing and adding tabs changes the current index, and each signal would run showTab
        // while m_tabs still holds the old keys. The block lasts to the end of this branch, and
        // the single showTab call below draws the result.
        const QSignalBlocker block(m_tabBar);
        while (m_tabBar->count() > 0)
            m_tabBar->removeTab(0);
        for (const QString &key : tabs) {
            for (const Tab &tab : tabTable()) {
                if (tab.key == key)
                    m_tabBar->addTab(tab.title);
            }
        }
        m_tabs = tabs;
        // A new number of tabs starts again on "Resumen".
        if (recreate)
            m_tabBar->setCurrentIndex(0);
    }
    showTab();
}

void ReportsScreen::showTab()
{
    const QString key = currentTab();
    const ReportSummary *summary = selectedSummary();
    // The summary tab is kept across rebuilds so its figures can run to their new values.
    if (m_resumen) {
        // Must come before the old page is discarded: a widget is deleted with its parent, so the
        // kept tab is moved out to the screen first.
        m_resumen->hide();
        m_resumen->setParent(this);
    }
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion is deferred because this can run from a click inside the page itself:
            // "Reintentar" calls _cargar, which rebuilds before the button's signal has returned.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    auto *page = new QWidget;
    page->setObjectName(u"ReportsTab:"_s + key);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    for (const Tab &tab : tabTable()) {
        if (tab.key == key)
            column->addWidget(reportNote(tab.description));
    }
    // The alert does not replace the figures. When a refresh fails, the summary already held is
    // still drawn below it.
    if (m_error) {
        QPushButton *retry = kitButton(u"Reintentar"_s, KitButtonVariant::text);
        connect(retry, &QPushButton::clicked, this, [this] { _cargar(); });
        column->addWidget(new AppAlert(u"No se pudo cargar el reporte"_s, *m_error,
                                       AppBadgeVariant::destructive, retry));
    }
    if (!summary) {
        if (m_loading)
            column->addWidget(
                new AppPageLoader(u"Cargando"_s, u"Preparamos la información para ti..."_s));
    } else if (key == u"resumen") {
        if (!m_resumen)
            m_resumen = new ReportResumenTab(*summary, m_periodo);
        else
            m_resumen->setSummary(*summary, m_periodo);
        column->addWidget(m_resumen);
        // Needed because the tab was hidden explicitly above, and such a child stays hidden when
        // its parent is shown.
        m_resumen->show();
    } else if (key == u"ventas") {
        column->addWidget(reportVentasTab(*summary));
    } else {
        column->addWidget(reportBusinessTab(key, *summary));
    }
    column->addStretch(1);
    m_column->addWidget(page);
    m_page = page;
}

// Gives callers that ask for the same period during a request the same future. The entry is
// removed by the callback when the operation ends, and the guarded pointer keeps that callback
// from touching a screen that is gone.
QFuture<ReportSummary> ReportsScreen::_pedir(const QString &periodo)
{
    if (const auto it = m_inFlight.find(periodo); it != m_inFlight.end())
        return it->second;
    const QPointer<ReportsScreen> self(this);
    QFuture<ReportSummary> future =
        shared_operation::share(m_api.summary(periodo), [self, periodo](bool) {
            if (self)
                self->m_inFlight.erase(periodo);
        });
    // A future that has already finished is not recorded, since removal of the entry is left to
    // the callback and a stale one would be handed out again.
    if (!future.isFinished())
        m_inFlight[periodo] = future;
    return future;
}

QCoro::Task<void> ReportsScreen::_cargar()
{
    // A copy, because the user may choose another period during the wait. If "mes" is asked for
    // and another is chosen meanwhile, the answer is still stored under "mes", but the loading
    // flag is left to the newer selection.
    const QString periodo = m_periodo;
    const QPointer<ReportsScreen> self(this);
    m_loading = true;
    rebuild();
    try {
        QFuture<ReportSummary> request = _pedir(periodo);
        ReportSummary summary = co_await request;
        // The screen can be closed during the wait, so members are touched after it only while the
        // guard is set.
        if (self) {
            m_summaries[periodo] = std::move(summary);
            m_error.reset();
            if (periodo == m_periodo)
                m_loading = false;
            rebuild();
            _precargar();
        }
    } catch (const ApiException &e) {
        if (self && periodo == m_periodo)
            m_error = e.mensaje();
    } catch (...) {
        // An answer of another shape: the load just ends, the error stays as it was.
    }
    // Ends the loading state for the failed paths too, which skip the rebuild above.
    if (self && periodo == m_periodo) {
        m_loading = false;
        rebuild();
    }
}

void ReportsScreen::_precargar()
{
    const QPointer<ReportsScreen> self(this);
    for (const auto &[key, label] : reportPeriods()) {
        if (key == m_periodo || m_summaries.contains(key))
            continue;
        QFuture<ReportSummary> request = _pedir(key);
        // The values are passed as parameters and not captured: a coroutine keeps its parameters
        // in its own frame, while the captures would go with the temporary lambda at the end of
        // this statement.
        [](QPointer<ReportsScreen> self, QString key,
           QFuture<ReportSummary> request) -> QCoro::Task<void> {
            try {
                ReportSummary summary = co_await request;
                if (!self)
                    co_return;
                self->m_summaries[key] = std::move(summary);
                self->rebuild();
            } catch (...) {
                // A prefetch that fails leaves the period to be asked for when chosen.
            }
        }(self, key, request);
    }
}

// Redraws first, so a period already held appears at once without a request. Otherwise _cargar
// runs, and joins the prefetch if that period is still on its way.
void ReportsScreen::_elegirPeriodo(const QString &periodo)
{
    if (periodo == m_periodo)
        return;
    m_periodo = periodo;
    rebuild();
    if (!m_summaries.contains(periodo))
        _cargar();
}

QCoro::Task<void> ReportsScreen::_actualizar()
{
    // Drops the other periods so that _precargar fetches them again after the load. The selected
    // one stays, which keeps its figures on screen during the refresh instead of the loader.
    for (auto it = m_summaries.begin(); it != m_summaries.end();) {
        if (it->first == m_periodo)
            ++it;
        else
            it = m_summaries.erase(it);
    }
    co_await _cargar();
}
