/*
 * Shows the selected branch's parking figures, tariffs and recent closed exits in one scrolling
 * column that is thrown away and drawn again on each change. A new branch key starts
 * `_loadTickets`, which replaces `m_tickets` and calls `rebuild`; a change in the products calls
 * `rebuild` alone, because the tickets do not depend on them. `m_generation` lets the newest load
 * win when several overlap. The lookups at the end read what the drawn rows hold, not the tickets,
 * so they answer for what is on screen.
 */
#include "app/screens/parking/parking_stats_screen.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/product_provider.h"
#include "app/screens/parking/parking_rules.h"
#include "app/screens/rentals/rental_form_failure.h"
#include "app/screens/rentals/rental_ui.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_page_loader.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/row_group.h"

using namespace Qt::StringLiterals;

namespace {

KitLabel *statsTitle(const QString &text)
{
    auto *title = new KitLabel(text, &AppTextTheme::titleMedium, &AppColors::foreground);
    title->setWeight(600);
    return title;
}

// A title, a muted subtitle under it and an amount at the right.
QWidget *itemRow(const QString &title, const QString &subtitle, const QString &trailing)
{
    auto *row = new QWidget;
    // The object name and the three properties are how `shownValue`, `closedPlates` and
    // `closedSubtitle` find a row and read it back; renaming one here breaks those lookups without
    // a compile error.
    row->setObjectName(u"ParkingItemRow"_s);
    row->setProperty("title", title);
    row->setProperty("subtitle", subtitle);
    row->setProperty("trailing", trailing);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new KitLabel(title, &AppTextTheme::bodyLarge, &AppColors::foreground));
    texts->addWidget(rentalui::muted(subtitle));
    layout->addLayout(texts, 1);
    auto *amount = new KitLabel(trailing, &AppTextTheme::bodyLarge, &AppColors::foreground);
    amount->setTabular(true);
    layout->addWidget(amount, 0, Qt::AlignVCenter);
    return row;
}

QString exitTime(const DateTime &at)
{
    // The locale is fixed to Spanish so month names match the rest of the text whatever the
    // device's language; the time is turned to local first.
    return QLocale(u"es"_s).toString(at.toLocal().toQDateTime(), u"d MMM yyyy, HH:mm"_s);
}

} // namespace

ParkingStatsScreen::ParkingStatsScreen(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state), m_api(*state.services().api)
{
    setObjectName(u"ParkingStatsScreen"_s);
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(24, 8, 24, 24);
    m_column->setSpacing(12);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    AppScaffold::Inputs inputs;
    inputs.title = u"Estadísticas parking"_s;
    inputs.subtitle = u"Estado operativo y cierres recientes."_s;
    inputs.body = scroll;
    m_scaffold = new AppScaffold(inputs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    connect(&m_state.branches(), &BranchProvider::changed, this, [this] { checkBranch(); });
    connect(&m_state.products(), &ProductProvider::changed, this, [this] { rebuild(); });
    // `m_loading` starts true, so this first call draws the loader. `checkBranch` then has no
    // stored key to match, so it starts the first load even when no branch is selected.
    rebuild();
    checkBranch();
}

void ParkingStatsScreen::checkBranch()
{
    const std::optional<Branch> &branch = m_state.branches().currentBranch();
    // "global" stands for having no branch, so that state has a key of its own and moving into or
    // out of it counts as a change.
    const QString key = branch ? branch->uid : u"global"_s;
    if (m_branchKey == key)
        return;
    // Stored before the load starts, so a further signal for the same branch does not start a
    // second one. The task is not awaited: it runs on by itself and finishes through `rebuild`.
    m_branchKey = key;
    _loadTickets();
}

QCoro::Task<void> ParkingStatsScreen::_loadTickets()
{
    QPointer<ParkingStatsScreen> self(this);
    m_loading = true;
    rebuild();
    // Taken before the first wait. If branch A starts load 1 and branch B load 2, A's late answer
    // finds 1 against 2 and is dropped, even when it arrives last.
    const int generation = ++m_generation;
    const std::optional<Branch> &branch = m_state.branches().currentBranch();
    const QString sucursal = branch ? branch->uid : QString();
    std::vector<ParkingTicket> result;
    // Without a branch nothing is requested: the empty result goes on to the end, turns the loader
    // off and leaves the figures of an empty list.
    if (!sucursal.isEmpty()) {
        try {
            // The window is 2,592,000 seconds, that is 30 days of 86,400, times 1,000,000 for
            // microseconds. The LL suffix keeps the product, about 2.6 million million, in 64
            // bits.
            QCoro::Task<std::vector<ParkingTicket>> request =
                m_api.list({ParkingTicketStatus::activo, ParkingTicketStatus::porCobrar,
                            ParkingTicketStatus::completado},
                           sucursal, DateTime::now().addMicroseconds(-2592000LL * 1'000'000));
            result = co_await std::move(request);
        } catch (const ApiException &e) {
            // An error is told only by the load that still owns a living screen. The flow then
            // continues with an empty result, so a failed load also ends the loader and replaces
            // the earlier tickets.
            if (self && generation == m_generation)
                showAppSnack(this, e.mensaje(), AppSnackKind::error);
        } catch (...) {
            if (self && generation == m_generation)
                rentalFormFailed(this, u"Estadísticas parking"_s);
        }
    }
    // A load started later owns the screen: this answer is stale.
    if (!self || generation != m_generation)
        co_return;
    m_tickets = std::move(result);
    m_loading = false;
    rebuild();
}

void ParkingStatsScreen::rebuild()
{
    rentalui::clear(m_column);
    if (m_loading) {
        m_column->addWidget(new AppPageLoader);
        m_column->addStretch(1);
        return;
    }
    const parking::Cifras c = parking::cifras(m_tickets);
    const AppCurrency &currency = AppFormat::currency();
    m_column->addWidget(statsTitle(u"Resumen operativo"_s));
    m_column->addWidget(new RowGroup(
        {new DetailRow(u"Vehículos dentro"_s, QString::number(c.dentro), true),
         new DetailRow(u"Pendientes de cobro"_s, QString::number(c.pendientes), true),
         new DetailRow(u"Salidas cerradas"_s, QString::number(c.cerradas), true),
         new DetailRow(u"Cobro estimado abierto"_s, AppFormat::money(c.estimadoAbierto), true)}));

    m_column->addWidget(statsTitle(u"Tarifas sugeridas"_s));
    // Built anew on each redraw, so names and prices follow the products' `changed` signal.
    const parking::Catalogo catalogo = parking::Catalogo::of(m_state.products());
    QList<QWidget *> tarifas;
    for (const Product &p : parking::tarifasDeEstadisticas(catalogo))
        tarifas.append(
            itemRow(p.name, p.category, currency.format(parking::precioDeTarifa(catalogo, p.uid))));
    m_column->addWidget(new RowGroup(tarifas));

    if (!c.ultimasSalidas.empty()) {
        m_column->addWidget(statsTitle(u"Últimas salidas cerradas"_s));
        QList<QWidget *> salidas;
        // An exit without a closing time shows the tariff's name alone, with no separator left
        // hanging.
        for (const ParkingTicket &t : c.ultimasSalidas)
            salidas.append(itemRow(t.placa,
                                   t.salidaEn ? t.tarifaNombre + u" · "_s + exitTime(*t.salidaEn)
                                              : t.tarifaNombre,
                                   currency.format(parking::importe(t))));
        m_column->addWidget(new RowGroup(salidas));
    }
    m_column->addStretch(1);
}

QString ParkingStatsScreen::shownValue(const QString &label) const
{
    // Summary labels are searched before item rows, so a tariff with the same name as a summary
    // label would answer with the summary's value.
    for (DetailRow *row : findChildren<DetailRow *>()) {
        if (row->label() == label)
            return row->value();
    }
    for (QWidget *row : findChildren<QWidget *>(u"ParkingItemRow"_s)) {
        if (row->property("title").toString() == label)
            return row->property("trailing").toString();
    }
    return {};
}

QStringList ParkingStatsScreen::closedPlates() const
{
    QStringList plates;
    bool closed = false;
    // Walks the column in drawing order: a title switches `closed` on or off, and the group after
    // it is read only while it is on. That keeps tariff rows, which have the same object name, out
    // of the plates. The stretch at the end has no widget and is skipped.
    for (int i = 0; i < m_column->count(); ++i) {
        QWidget *w = m_column->itemAt(i)->widget();
        if (auto *title = qobject_cast<KitLabel *>(w))
            closed = title->text() == u"Últimas salidas cerradas"_s;
        else if (w && closed) {
            for (QWidget *row : w->findChildren<QWidget *>(u"ParkingItemRow"_s))
                plates.append(row->property("title").toString());
        }
    }
    return plates;
}

QString ParkingStatsScreen::closedSubtitle(const QString &placa) const
{
    for (QWidget *row : findChildren<QWidget *>(u"ParkingItemRow"_s)) {
        if (row->property("title").toString() == placa)
            return row->property("subtitle").toString();
    }
    return {};
}
