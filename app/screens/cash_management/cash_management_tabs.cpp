/*
 * Fills two tables of the cash screen from AppState: the registers of the selected branch and its
 * turns. Each tab's rebuild() reads from CashProvider into a vector, then hands the rows and the
 * lambdas that draw their cells to its DataListView, so the lambdas run later and hold what they
 * need by value or shared pointer. The turns tab grows by pages as the scroll bar nears the end,
 * and both kinds of load finish in apply(). Sales totals are read while cells are drawn and kept
 * until the next rebuild(). Opening a turn's detail is a coroutine that may outlive the tab, so it
 * checks for that before touching members again.
 */
#include "app/screens/cash_management/cash_management_tabs.h"

#include <algorithm>

#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cash_provider.h"
#include "app/screens/cash_management/cash_management_dialogs.h"
#include "app/screens/cash_management/close_turn_figures.h"
#include "app/services/app_log.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/empty_state_widget.h"

using namespace Qt::StringLiterals;

namespace {

// Rows this close to the end of what is loaded bring the next page.
constexpr int kPrefetchRows = 20;

// Asked on the worker while a turn's sales are read for the tab.
std::function<bool()> whileShown(std::shared_ptr<std::atomic<bool>> shown)
{
    // The lambda owns a share of the flag, not a pointer to the tab, so the worker can still ask
    // after the tab has been destroyed.
    return [shown = std::move(shown)] { return shown->load(); };
}

DataCellLook badge(const AppBadgeVariant variant)
{
    DataCellLook look;
    look.badge = variant;
    return look;
}

std::optional<QString> selectedBranchUid(AppState &state)
{
    // No selected branch gives nullopt, which the callers treat differently: the registers tab
    // shows an empty list, the turns tab passes it on to the query.
    const std::optional<Branch> &branch = state.branches().currentBranch();
    return branch ? std::optional<QString>(branch->uid) : std::nullopt;
}

} // namespace

CashRegistersTab::CashRegistersTab(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state), m_list(new DataListView(new EmptyStateWidget(
                                           AppIconName::pointOfSale, u"Sin cajas registradas"_s,
                                           u"Agrega una caja en esta sucursal para comenzar."_s)))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

void CashRegistersTab::rebuild()
{
    CashProvider &cash = m_state.cash();
    const std::optional<QString> branch = selectedBranchUid(m_state);
    m_shown = branch ? cash.registersByBranch(*branch) : std::vector<CashRegister>();
    // What the cells need of the open turns, taken now: the list draws later.
    auto openedAt = std::make_shared<std::map<QString, DateTime>>();
    // A register without an open turn gets no entry, and the Turno cell reads that absence as "Sin
    // corte abierto".
    for (const CashRegister &r : m_shown) {
        if (const std::optional<CashCut> open = cash.currentOpenCutForRegister(r.uid))
            (*openedAt)[r.uid] = open->openedAt;
    }
    QList<DataColumnDef<CashRegister>> columns;
    columns.append({u"Caja"_s, [](const CashRegister &r) { return r.name; }, 2});
    columns.append({u"Turno"_s,
                    [openedAt](const CashRegister &r) {
                        const auto found = openedAt->find(r.uid);
                        return found == openedAt->end()
                                   ? u"Sin corte abierto"_s
                                   : u"Abierta desde "_s + AppFormat::dateTime(found->second);
                    },
                    2});
    columns.append({u"Disponibilidad"_s, [](const CashRegister &r) {
                        return r.isActive ? u"Activa"_s : u"Inactiva"_s;
                    }});
    DataColumnDef<CashRegister> status{u"Estado"_s, [](const CashRegister &r) {
                                           return CashProvider::hasOpenTurn(r) ? u"Abierta"_s
                                                                               : u"Cerrada"_s;
                                       }};
    // The badge asks the same hasOpenTurn() as the text above, so colour and word cannot disagree.
    status.look = [](const CashRegister &r) {
        return badge(CashProvider::hasOpenTurn(r) ? AppBadgeVariant::success
                                                  : AppBadgeVariant::outline);
    };
    columns.append(status);
    DataListOptions<CashRegister> options;
    // The open turn is looked up again at the tap, because the snapshot taken for the cells holds
    // only opening times and may be older.
    options.onTap = [this](const CashRegister &r) {
        CashSheets::showRegisterDetails(this, r, m_state.cash().currentOpenCutForRegister(r.uid));
    };
    m_list->setItems(QList<CashRegister>(m_shown.cbegin(), m_shown.cend()), columns, options);
}

CashCutsTab::CashCutsTab(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state),
      m_list(new DataListView(new EmptyStateWidget(
          AppIconName::receipt, u"Sin cortes de caja"_s,
          u"Aquí verás el historial completo y la auditoría de cada corte."_s)))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    QScrollBar *bar = m_list->canvas()->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](const int value) {
        // The distance left to scroll is compared in scroll bar units: a pitch of 40 asks for the
        // next page within 800 of the end. The floor of 1 keeps the threshold above zero when the
        // pitch is 0.
        const int pitch = std::max(1, m_list->canvas()->rowPitch());
        if (qint64(m_cuts.size()) < m_total && bar->maximum() - value < kPrefetchRows * pitch)
            m_more.schedule();
    });
    // A turn's detail reads its sales on the worker's connection: opened while the list is
    // looked at, not when a turn is tapped.
    state.cash().prepareHistory();
}

void CashCutsTab::rebuild()
{
    CashProvider &cash = m_state.cash();
    // Branch and time are fixed here for the whole list, so later pages and totals match the rows
    // already loaded even if the selection changes before the next rebuild.
    m_branch = selectedBranchUid(m_state);
    m_now = DateTime::now();
    m_lookups = std::make_shared<CutLookups>(CutLookups::of(m_state));
    m_totals.clear();
    // Keeps the user's depth in the list: with 300 turns loaded 300 are read again, with none or
    // 40 a full page of 100.
    const qint64 wanted = std::max<qint64>(kPage, qint64(m_cuts.size()));
    try {
        m_cuts = cash.cutsByBranch(m_branch, 0, wanted);
        m_total = cash.cutCountByBranch(m_branch);
    } catch (const std::exception &e) {
        AppLog::agregar(u"[Caja] No se pudieron leer los cortes: "_s + QString::fromUtf8(e.what()));
        // After a failure the rows and the count are cleared together; a total left above zero
        // would let scrolling ask for more pages of a list that was not read.
        m_cuts.clear();
        m_total = 0;
    }
    apply();
}

void CashCutsTab::loadMore()
{
    // Checked again here because the call is queued: the list may have changed since the scroll
    // that scheduled it.
    if (qint64(m_cuts.size()) >= m_total)
        return;
    try {
        // The number of turns loaded is the offset of the next page, so m_cuts must stay an
        // unbroken run from the first turn.
        std::vector<CashCut> page =
            m_state.cash().cutsByBranch(m_branch, qint64(m_cuts.size()), kPage);
        if (page.empty())
            return;
        m_cuts.insert(m_cuts.end(), std::make_move_iterator(page.begin()),
                      std::make_move_iterator(page.end()));
    } catch (const std::exception &e) {
        AppLog::agregar(u"[Caja] No se pudieron leer los cortes: "_s + QString::fromUtf8(e.what()));
        return;
    }
    apply();
}

TurnSalesTotals CashCutsTab::totalsOf(const CashCut &cut)
{
    // Cells call this while drawing, so each turn is queried once per rebuild and repeated draws
    // are answered from the map.
    const auto cached = m_totals.find(cut.uid);
    if (cached != m_totals.end())
        return cached->second;
    TurnSalesTotals totals;
    try {
        CashProvider &cash = m_state.cash();
        totals = cash.salesTotalsOfTurn(cash.turnWindow(cut, m_now));
    } catch (const std::exception &e) {
        AppLog::agregar(u"[Caja] No se pudieron leer las ventas del corte: "_s +
                        QString::fromUtf8(e.what()));
    }
    // Reached after a failed read too: the default totals are stored, so redrawing the row does
    // not repeat the query and the log line until rebuild() clears the map.
    m_totals[cut.uid] = totals;
    return totals;
}

CashCutsTab::~CashCutsTab()
{
    m_shown->store(false);
}

QCoro::Task<void> CashCutsTab::openDetail(const CashCut cut)
{
    if (m_opening)
        co_return;
    // The tab can be destroyed while the read is suspended; this pointer lives in the coroutine
    // frame and turns null when that happens.
    const QPointer<CashCutsTab> self(this);
    m_opening = true;
    std::optional<CutSummary> summary;
    QString failure;
    try {
        QCoro::Task<std::optional<CutSummary>> reading =
            CutSummary::read(&m_state, *m_lookups, cut, DateTime::now(), whileShown(m_shown));
        summary = co_await std::move(reading);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // Must come before any use of a member or of this as a parent, on the failure path as well.
    if (!self)
        co_return;
    // Lowered before the outcome is handled, so a failed read does not block later taps.
    m_opening = false;
    if (!failure.isEmpty()) {
        AppLog::agregar(u"[Caja] No se pudo abrir el corte: "_s + failure);
        showAppSnack(this, u"No se pudo abrir el corte: "_s + failure, AppSnackKind::error);
        co_return;
    }
    // An empty summary without an error opens nothing and shows no message.
    if (summary)
        showCutDetails(this, std::move(*summary));
}

void CashCutsTab::apply()
{
    // The cells share this set of lookups, so they keep a valid one when rebuild() replaces
    // m_lookups.
    const std::shared_ptr<CutLookups> lookups = m_lookups;
    QList<DataColumnDef<CashCut>> columns;
    columns.append(
        {u"Corte"_s, [](const CashCut &c) { return u"Corte "_s + CashSheets::shortId(c.uid); }});
    columns.append(
        {u"Caja"_s, [lookups](const CashCut &c) { return lookups->registerName(c.registerId); }});
    columns.append(
        {u"Apertura"_s, [](const CashCut &c) { return AppFormat::dateTime(c.openedAt); }, 2});
    // This column and the next both go through totalsOf(): whichever is drawn first reads the
    // sales, the other finds them in the map.
    columns.append({u"Ventas"_s,
                    [this](const CashCut &c) { return QString::number(totalsOf(c).count); }, 1,
                    true});
    columns.append({u"Total vendido"_s,
                    [this](const CashCut &c) { return AppFormat::money(totalsOf(c).total); }, 1,
                    true});
    DataColumnDef<CashCut> result{u"Resultado"_s, [](const CashCut &c) {
                                      // The open state is tested before the variance, so an open
                                      // turn never shows a result; a closed one without a variance
                                      // reads just "Cerrado". The badge below follows the same
                                      // order and must change with it.
                                      if (c.status == CashCutStatus::open)
                                          return u"Abierto"_s;
                                      if (!c.varianceAmount)
                                          return u"Cerrado"_s;
                                      return cutResult(*c.varianceAmount).label;
                                  }};
    result.look = [](const CashCut &c) {
        if (c.status == CashCutStatus::open)
            return badge(AppBadgeVariant::success);
        if (!c.varianceAmount)
            return badge(AppBadgeVariant::outline);
        return badge(cutResult(*c.varianceAmount).variant);
    };
    columns.append(result);
    DataListOptions<CashCut> options;
    options.onTap = [this](const CashCut &c) { openDetail(c); };
    m_list->setItems(QList<CashCut>(m_cuts.cbegin(), m_cuts.cend()), columns, options);
}
