/*
 * Turns pull gestures and F5 into a refresh, and draws the sectioned, paged rental list inside the
 * area that catches them. The area calls back into _cargar, which asks for page 1 of each section,
 * while _cargarMas appends one page to one section. Both change the shared pages and flags and
 * then call rebuild, which discards the widgets and makes them again from those fields. A wait may
 * outlast the widget or be overtaken by a newer load, so a QPointer and the generation number are
 * checked before the pages are changed.
 */
#include "app/screens/rentals/rental_feed.h"

#include <set>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/screens/rentals/rental_tile.h"
#include "app/screens/rentals/rental_ui.h"
#include "app/services/api_exception.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_page_loader.h"
#include "app/widgets/ui/app_spinner.h"
#include "app/widgets/ui/row_group.h"

using namespace Qt::StringLiterals;

namespace {

// The wheel shares this limit in scaled units: a common notch of 120 counts as 30 after the
// division by 4, so three notches (90) do nothing and the fourth (120) refreshes.
constexpr double kPullDistance = 100;

} // namespace

RentalRefreshArea::RentalRefreshArea(std::function<QCoro::Task<void>()> onRefresh, QWidget *parent)
    : QScrollArea(parent), m_onRefresh(std::move(onRefresh)), m_indicator(new AppSpinner(22, 2))
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    m_indicator->setParent(viewport());
    m_indicator->hide();
}

// One refresh runs at a time; a call during another ends at once. The gesture handlers drop the
// returned task, which works because a QCoro task starts when called and runs on without being
// awaited.
QCoro::Task<void> RentalRefreshArea::pull()
{
    if (m_refreshing || !m_onRefresh)
        co_return;
    QPointer<RentalRefreshArea> self(this);
    m_refreshing = true;
    m_indicator->move((viewport()->width() - m_indicator->width()) / 2, 8);
    // setWidget made the page a later child of the viewport, so without raise() it would cover the
    // indicator.
    m_indicator->raise();
    m_indicator->show();
    try {
        QCoro::Task<void> running = m_onRefresh();
        co_await std::move(running);
    } catch (...) {
        // The list reports its own failures; the indicator must still go.
    }
    if (!self)
        co_return;
    m_refreshing = false;
    m_indicator->hide();
}

bool RentalRefreshArea::viewportEvent(QEvent *event)
{
    // Read before the base class scrolls, so the wheel turn that reaches the top does not yet
    // count towards a pull.
    const bool atTop = verticalScrollBar()->value() == verticalScrollBar()->minimum();
    switch (event->type()) {
    case QEvent::Wheel: {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        if (atTop && wheel->angleDelta().y() > 0) {
            m_pulled += wheel->angleDelta().y() / 4.0;
            if (m_pulled >= kPullDistance) {
                m_pulled = 0;
                pull();
            }
        } else {
            // A downward or sideways turn, or one away from the top, clears the sum, so only
            // upward turns that follow each other at the top add up.
            m_pulled = 0;
        }
        break;
    }
    case QEvent::MouseButtonPress:
        if (atTop)
            m_pressAt = static_cast<QMouseEvent *>(event)->position().toPoint();
        break;
    case QEvent::MouseButtonRelease:
        // The drag must pass the limit: pressed at y 20, a release at 120 does nothing and one at
        // 121 refreshes.
        if (m_pressAt &&
            static_cast<QMouseEvent *>(event)->position().y() - m_pressAt->y() > kPullDistance)
            pull();
        m_pressAt.reset();
        break;
    default:
        break;
    }
    return QScrollArea::viewportEvent(event);
}

void RentalRefreshArea::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5) {
        pull();
        return;
    }
    QScrollArea::keyPressEvent(event);
}

RentalFeed::RentalFeed(ApiService &api, QList<Seccion> secciones,
                       std::function<void(QString)> onAbrir, QWidget *parent)
    : QWidget(parent), m_api(api), m_secciones(std::move(secciones)), m_onAbrir(std::move(onAbrir))
{
    setObjectName(u"RentalFeed"_s);
    m_area = new RentalRefreshArea([this] { return _cargar(); });
    auto *page = new QWidget;
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(0, 12, 0, 24);
    m_column->setSpacing(12);
    m_area->setWidget(page);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_area);
    rebuild();
}

void RentalFeed::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_column->setContentsMargins(0, 12, 0, rentalui::bottomClearance(this));
}

void RentalFeed::setParams(const QString &sucursalUid, const QString &busqueda, const int version)
{
    // The first call passes even with empty strings because m_version is still unset. Later, a new
    // version with the same branch and search is enough to force a reload.
    if (m_version && sucursalUid == m_sucursal && busqueda == m_busqueda && version == *m_version)
        return;
    m_sucursal = sucursalUid;
    m_busqueda = busqueda;
    m_version = version;
    _cargar();
}

QCoro::Task<void> RentalFeed::_cargar()
{
    if (m_sucursal.isEmpty())
        co_return;
    QPointer<RentalFeed> self(this);
    // Taken before any wait. If load 4 starts while 3 is waiting, 3 resumes, finds 3 != 4 and
    // returns, leaving m_cargando and the pages to load 4.
    const int generation = ++m_generation;
    if (!m_cargando) {
        m_cargando = true;
        rebuild();
    }
    // The requests are all created, and so started, before the first is awaited; the sections load
    // side by side.
    std::vector<QCoro::Task<RentalListPage>> requests;
    for (const Seccion &seccion : std::as_const(m_secciones)) {
        RentalApi::ListOptions options;
        options.filtro = seccion.filtro;
        options.search = m_busqueda;
        requests.push_back(m_api.list(m_sucursal, options));
    }
    std::vector<Pagina> paginas;
    QString failure;
    // Pages are pushed in section order because index i of m_paginas stands for section i. A
    // failed section would shift the ones after it, so a failure message keeps the old pages of
    // all; the first message is the one shown.
    for (QCoro::Task<RentalListPage> &request : requests) {
        try {
            RentalListPage answer = co_await std::move(request);
            paginas.push_back({std::move(answer.results), answer.count, 1});
        } catch (const ApiException &e) {
            if (failure.isEmpty())
                failure = e.mensaje();
        } catch (const std::exception &e) {
            if (failure.isEmpty())
                failure = u"No se pudieron leer las rentas: "_s + QString::fromUtf8(e.what());
        }
    }
    // A later load owns the list now: this answer would overwrite a newer one.
    if (!self || generation != m_generation)
        co_return;
    if (failure.isEmpty())
        m_paginas = std::move(paginas);
    else
        showAppSnack(this, failure, AppSnackKind::error);
    m_cargando = false;
    rebuild();
}

// Loads the next page of one section. m_cargandoMas holds that section's index, or -1 when idle,
// and blocks a second such load in the whole feed; the size checks refuse a section that has no
// page yet.
QCoro::Task<void> RentalFeed::_cargarMas(const int seccion)
{
    if (seccion < 0 || seccion >= m_secciones.size() ||
        static_cast<size_t>(seccion) >= m_paginas.size() || m_cargandoMas != -1)
        co_return;
    QPointer<RentalFeed> self(this);
    // Copied, not raised: a full load begun during the wait changes the counter, and this page is
    // then dropped instead of joining the rows of another search.
    const int generation = m_generation;
    m_cargandoMas = seccion;
    rebuild();
    QString failure;
    try {
        RentalApi::ListOptions options;
        options.filtro = m_secciones[seccion].filtro;
        options.search = m_busqueda;
        options.page = m_paginas[static_cast<size_t>(seccion)].pagina + 1;
        QCoro::Task<RentalListPage> request = m_api.list(m_sucursal, options);
        RentalListPage answer = co_await std::move(request);
        if (self && generation == m_generation) {
            Pagina &pagina = m_paginas[static_cast<size_t>(seccion)];
            std::set<QString> known;
            for (const Rental &renta : pagina.items)
                known.insert(renta.uid);
            // A page that repeats what is shown (a server that ignores the page) ends the list.
            if (answer.results.empty() || known.contains(answer.results.front().uid)) {
                // Makes rebuild's items-below-total test fail, which removes the button: with 40
                // rows of 50, a repeated page sets the total to 40.
                pagina.total = static_cast<qint64>(pagina.items.size());
            } else {
                for (Rental &renta : answer.results)
                    pagina.items.push_back(std::move(renta));
                pagina.total = answer.count;
            }
            pagina.pagina += 1;
        }
    } catch (const ApiException &e) {
        failure = e.mensaje();
    } catch (const std::exception &e) {
        failure = u"No se pudieron leer las rentas: "_s + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        showAppSnack(this, failure, AppSnackKind::error);
    // Reset after a failure or a dropped answer too, or every button would stay disabled. The page
    // number moves only on success, so a retry asks for the same page.
    m_cargandoMas = -1;
    rebuild();
}

void RentalFeed::rebuild()
{
    const int scroll = m_area->verticalScrollBar()->value();
    // Rows go on the next turn: a tap handler of one of them may be running.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // These hold raw pointers to the widgets just given to deleteLater.
    m_vistas.clear();
    m_loaderShown = m_cargando && m_paginas.empty();
    if (m_loaderShown) {
        m_column->addWidget(
            new AppPageLoader(u"Cargando"_s, u"Preparamos la información para ti..."_s));
        m_column->addStretch(1);
        return;
    }
    for (int i = 0; i < m_secciones.size(); ++i) {
        const Seccion &seccion = m_secciones[i];
        const Pagina *pagina = static_cast<size_t>(i) < m_paginas.size()
                                   ? &m_paginas[static_cast<size_t>(i)]
                                   : nullptr;
        Vista vista;
        if (seccion.titulo) {
            vista.heading =
                *seccion.titulo + u" ("_s + QString::number(pagina ? pagina->total : 0) + u")"_s;
            m_column->addWidget(
                new KitLabel(vista.heading, &AppTextTheme::titleSmall, &AppColors::foreground));
        }
        if (!pagina || pagina->items.empty()) {
            vista.vacio = new RentalVacioBox(m_busqueda.trimmed().isEmpty()
                                                 ? u"Sin rentas en esta vista."_s
                                                 : u"No se encontraron rentas con ese criterio."_s);
            m_column->addWidget(vista.vacio);
        } else {
            QList<QWidget *> rows;
            for (const Rental &renta : pagina->items) {
                // Copied for the handler, since a later load replaces the vector holding renta
                // before the old tile is gone.
                const QString uid = renta.uid;
                const std::function<void(QString)> open = m_onAbrir;
                auto *tile = new RentalTile(renta, [open, uid] {
                    if (open)
                        open(uid);
                });
                rows.append(tile);
                vista.tiles.append(tile);
            }
            m_column->addWidget(new RowGroup(rows));
        }
        if (pagina && static_cast<qint64>(pagina->items.size()) < pagina->total) {
            vista.cargarMas = kitButton(u"Cargar más"_s, KitButtonVariant::outlined);
            vista.cargarMas->setEnabled(m_cargandoMas == -1);
            connect(vista.cargarMas, &QPushButton::clicked, this, [this, i] {
                // The button goes with the rebuild the load starts.
                QMetaObject::invokeMethod(
                    this, [this, i] { _cargarMas(i); }, Qt::QueuedConnection);
            });
            m_column->addWidget(vista.cargarMas, 0, Qt::AlignHCenter);
        }
        m_vistas.append(vista);
    }
    m_column->addStretch(1);
    m_area->verticalScrollBar()->setValue(scroll);
}
