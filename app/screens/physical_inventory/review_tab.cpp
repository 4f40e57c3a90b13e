/*
 * Shows the differences of one count by filter and lets products be sent back for recounting. Four
 * filters select from the products inside m_inventario; the uncounted ones are a separate list
 * that _cargarSinContar() requests and keeps in m_listaSinContar. rebuildHeader() draws the
 * summary, chips and failure alert, rebuildList() the table, and both work from the members, so a
 * change of state is followed by the ones it affects. New inventory data enters through
 * setInventario(); a recount or pull to refresh asks the owner for it through m_onCambio. Code
 * after a wait must check that the tab still exists.
 */
#include "app/screens/physical_inventory/review_tab.h"

#include <algorithm>
#include <cmath>

#include <QDebug>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/screens/physical_inventory/count_shared.h"
#include "app/services/api_exception.h"
#include "app/utils/normalizar.h"
#include "app/utils/physical_inventory_format.h"
#include "app/widgets/common/app_confirm_dialog.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/products/catalog_chip.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/search_field.h"

using namespace Qt::StringLiterals;
using namespace physinv;

namespace {

// Absent, null and "" give none; anything else the tolerant number.
std::optional<double> optionalNumber(const Json &row, const char *key)
{
    // Zero is a real figure here, so absence is kept apart from it: a diferencia of 0 shows as
    // "Cuadra" and matches that filter, while a missing one shows a dash and matches none.
    const Json *value = json::firstPresent(row, {key});
    if (!value || (value->is_string() && value->get<std::string>().empty()))
        return std::nullopt;
    return rNum(*value);
}

QString numberCell(const std::optional<double> &value)
{
    return value ? cantidad(*value) : u"\u2014"_s;
}

// The sign is added in front of the amount: plus for a surplus, a true minus sign (U+2212) for a
// shortage, nothing for zero.
QString valorCell(const std::optional<double> &valor)
{
    if (!valor)
        return u"\u2014"_s;
    const QString sign = *valor > 0 ? u"+"_s : *valor < 0 ? u"\u2212"_s : QString();
    return sign + dinero(*valor);
}

// The direction is said in words as well as by sign, so a shortage does not depend on the badge's
// colour: -3 gives "Falta " and the signed figure, 0 gives "Cuadra".
QString diferenciaCell(const std::optional<double> &diferencia)
{
    if (!diferencia)
        return u"\u2014"_s;
    if (*diferencia > 0)
        return u"Sobra "_s + conSigno(*diferencia);
    if (*diferencia < 0)
        return u"Falta "_s + conSigno(*diferencia);
    return u"Cuadra"_s;
}

// One cell of the summary: a small muted label over a value (and its action, if any). The
// value rows are as tall as the action's button, so the cells line up with or without one.
QWidget *summaryCell(const QString &label, const int rowHeight, QWidget *value,
                     QWidget *extra = nullptr)
{
    auto *cell = new QWidget;
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(14, 8, 14, 8);
    column->setSpacing(0);
    column->addWidget(new KitLabel(label, &AppTextTheme::labelSmall, &AppColors::mutedForeground));
    auto *valueRow = new QWidget;
    valueRow->setFixedHeight(rowHeight);
    auto *row = new QHBoxLayout(valueRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(value, 0, Qt::AlignVCenter);
    if (extra)
        row->addWidget(extra, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, which keeps the value and its action together at the
    // left.
    row->addStretch(1);
    column->addWidget(valueRow);
    return cell;
}

KitLabel *summaryValue(const QString &text, KitLabel::Token color = nullptr)
{
    auto *label = new KitLabel(text, &AppTextTheme::titleSmall, color);
    label->setTabular(true);
    return label;
}

} // namespace

namespace {

// Each filter's chip and the empty state of its table.
struct FiltroTexts
{
    QString label;
    QString emptyTitle;
    QString emptyMessage;
};

// The filter's numeric value is the index, so these rows must stay in the order of the enum; a
// swapped pair would put the wrong words on a chip. The table is static, so the returned reference
// stays good after the call. A filter beyond the fifth makes at() throw.
const FiltroTexts &textsOf(const ReviewTab::Filtro filtro)
{
    static const std::array<FiltroTexts, 5> texts = {{
        {u"Con diferencia"_s, u"Nada con diferencia"_s,
         u"Todo lo contado cuadra con el sistema."_s},
        {u"Faltantes"_s, u"Sin faltantes"_s,
         u"Ningún producto contado tiene menos de lo que dice el sistema."_s},
        {u"Sobrantes"_s, u"Sin sobrantes"_s,
         u"Ningún producto contado tiene más de lo que dice el sistema."_s},
        {u"Cuadran"_s, u"Nada cuadra todavía"_s,
         u"Aún no hay productos contados con la misma cifra que el sistema."_s},
        {u"Sin contar"_s, u"Todo está contado"_s,
         u"No quedan productos del alcance sin una captura."_s},
    }};
    return texts.at(std::size_t(filtro));
}

} // namespace

QString ReviewTab::label(const Filtro filtro)
{
    return textsOf(filtro).label;
}

QString ReviewTab::emptyTitle(const Filtro filtro)
{
    return textsOf(filtro).emptyTitle;
}

QString ReviewTab::emptyMessage(const Filtro filtro)
{
    return textsOf(filtro).emptyMessage;
}

// The filters overlap: a difference of -2 belongs to both "Con diferencia" and "Faltantes", while
// 0 belongs to "Cuadran" alone, so the chip numbers do not add up to the number of products.
bool ReviewTab::selects(const Filtro filtro, const Fila &fila)
{
    // A product without a difference cannot be judged, so it is left out of all filters instead of
    // passing for one that matches.
    if (!fila.diferencia)
        return false;
    const double d = *fila.diferencia;
    switch (filtro) {
    case Filtro::diferencia:
        return d != 0;
    case Filtro::faltantes:
        return d < 0;
    case Filtro::sobrantes:
        return d > 0;
    case Filtro::cuadran:
        return d == 0;
    // Uncounted products are not found by a difference; shown() takes them from their own list and
    // chipCount() from the summary.
    case Filtro::sinContar:
        break;
    }
    return false;
}

// Reads a product of the inventory. Missing figures stay unset, and a contado_por that is not an
// array leaves the list of names empty.
ReviewTab::Fila ReviewTab::filaDeProducto(const Json &row)
{
    Fila fila;
    fila.productoUid = texto(json::firstPresent(row, {"producto_uid"}));
    fila.nombre = physinv::textAt(row, "nombre");
    fila.sistema = optionalNumber(row, "sistema");
    fila.contado = optionalNumber(row, "contado");
    fila.diferencia = optionalNumber(row, "diferencia");
    fila.valor = optionalNumber(row, "valor");
    if (const Json *who = json::firstPresent(row, {"contado_por"}); who && who->is_array()) {
        for (const Json &name : *who)
            fila.contadoPor.append(shownText(texto(&name)));
    }
    return fila;
}

// Reads an entry of the uncounted list. Contado, diferencia and valor stay unset, so those columns
// show dashes. This is the one reader that fills the barcode.
ReviewTab::Fila ReviewTab::filaSinContar(const Json &row)
{
    Fila fila;
    fila.productoUid = texto(json::firstPresent(row, {"producto_uid"}));
    fila.nombre = physinv::textAt(row, "nombre");
    fila.sistema = optionalNumber(row, "sistema");
    // A barcode is never cut: one longer than any is not shown.
    if (const Json *code = json::firstPresent(row, {"codigo_barras"})) {
        if (const QString read = texto(code); read.size() <= kIdTextLimit)
            fila.codigoBarras = read;
    }
    return fila;
}

// Builds the fixed areas from top to bottom: summary, chips, failure and search. The table is not
// among them, because rebuildList() creates it and adds it at the end of m_column, so that call
// must come last.
ReviewTab::ReviewTab(AppState &state, Json inventario, std::function<QCoro::Task<void>()> onCambio,
                     QWidget *parent)
    : QWidget(parent), m_state(state), m_api(*state.services().api),
      m_inventario(std::move(inventario)), m_onCambio(std::move(onCambio))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 12, 0, 0);
    m_column->setSpacing(10);
    const int gutter = AppScaffold::gutter(this);

    m_summary = new QWidget;
    auto *summaryRow = new QHBoxLayout(m_summary);
    summaryRow->setContentsMargins(gutter, 0, gutter, 0);
    m_column->addWidget(m_summary);

    // Both scroll bars are hidden, so a narrow window shows part of the chips and the rest is
    // reached by the wheel or by choosing a chip near the edge.
    m_chipsArea = new QScrollArea;
    m_chipsArea->setFrameShape(QFrame::NoFrame);
    m_chipsArea->setWidgetResizable(true);
    m_chipsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A turn of the wheel over the chips moves them sideways.
    m_chipsArea->viewport()->installEventFilter(this);
    auto *strip = new QWidget;
    auto *stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(gutter, 2, gutter, 2);
    stripRow->setSpacing(8);
    for (const Filtro filtro : kFiltros) {
        auto *chip = new CatalogChip(label(filtro), CatalogChip::Kind::filter);
        chip->setCheckable(true);
        // `clicked` is used because it answers the user alone. `toggled` would also fire when
        // rebuildHeader() sets the checks, and would call back into the choice of filter.
        connect(chip, &QPushButton::clicked, this, [this, filtro] { _elegirFiltro(filtro); });
        // Stored under the filter's numeric value, the same index rebuildHeader() uses to find the
        // chip again.
        m_chips.at(std::size_t(filtro)) = chip;
        stripRow->addWidget(chip);
    }
    stripRow->addStretch(1);
    m_chipsArea->setWidget(strip);
    // Measured once the chips are in the strip; earlier the hint would not include them.
    m_chipsArea->setFixedHeight(strip->sizeHint().height() + 4);
    m_column->addWidget(m_chipsArea);

    m_failure = new QWidget;
    auto *failureRow = new QVBoxLayout(m_failure);
    failureRow->setContentsMargins(gutter, 0, gutter, 0);
    m_column->addWidget(m_failure);

    m_search = new SearchField([this](const QString &text) { setSearchText(text); },
                               u"Buscar producto…"_s);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(gutter, 0, gutter, 0);
    searchRow->addWidget(m_search);
    m_column->addLayout(searchRow);

    // The header goes first only by custom; the `true` below matters, as it creates the first
    // table.
    rebuildHeader();
    rebuildList(true);
}

ReviewTab::~ReviewTab() = default;

// Recounting depends on this: once the count is applied or cancelled the table offers no
// selection.
bool ReviewTab::contando() const
{
    return texto(json::firstPresent(m_inventario, {"estado"})) == u"contando"_s;
}

// Parses the products again at each call and returns them by value, so callers may move rows out
// without harming m_inventario. A missing or malformed list gives no rows, and entries that are
// not objects are skipped.
std::vector<ReviewTab::Fila> ReviewTab::filas() const
{
    std::vector<Fila> out;
    const Json *rows = json::firstPresent(m_inventario, {"productos"});
    if (!rows || !rows->is_array())
        return out;
    for (const Json &row : *rows) {
        if (row.is_object())
            out.push_back(filaDeProducto(row));
    }
    return out;
}

// Taken from the summary and not from m_listaSinContar, so the chip has its number before that
// list has been requested or when it failed to load. No summary counts as 0.
int ReviewTab::sinContarCount() const
{
    const Json *resumen = json::firstPresent(m_inventario, {"resumen"});
    if (!resumen || !resumen->is_object())
        return 0;
    return sinContar(*resumen);
}

// The search text plays no part, so the chips keep the totals of the whole count while the table
// below is narrowed.
int ReviewTab::chipCount(const Filtro filtro) const
{
    if (filtro == Filtro::sinContar)
        return sinContarCount();
    const std::vector<Fila> all = filas();
    return int(std::count_if(all.begin(), all.end(),
                             [filtro](const Fila &f) { return selects(filtro, f); }));
}

// Two steps: the filter chooses the source rows, then the search narrows them by product name. The
// order of the source is kept.
QList<ReviewTab::Fila> ReviewTab::shown() const
{
    std::vector<Fila> source;
    if (m_filtro == Filtro::sinContar) {
        // Copied, not moved: the list must remain for the next search or redraw. While it is still
        // loading or has failed, the result is empty.
        if (m_listaSinContar)
            source = *m_listaSinContar;
    } else {
        for (Fila &fila : filas()) {
            if (selects(m_filtro, fila))
                source.push_back(std::move(fila));
        }
    }
    // Both the search and the names are normalised, so they are compared in the same form. The
    // barcode is shown but not searched.
    const QString needle = normalizar(m_busqueda);
    QList<Fila> out;
    for (Fila &fila : source) {
        if (needle.isEmpty() || normalizar(fila.nombre).contains(needle))
            out.append(std::move(fila));
    }
    return out;
}

// Takes newer data into the same table, so the scroll position is not thrown away with it. The
// uncounted list is left alone; its chip does change, since that number comes from the new
// summary.
void ReviewTab::setInventario(Json inventario)
{
    m_inventario = std::move(inventario);
    rebuildHeader();
    rebuildList(false);
}

// The summary and chips do not depend on the search, so only the table is redrawn.
void ReviewTab::setSearchText(const QString &text)
{
    if (text == m_busqueda)
        return;
    m_busqueda = text;
    rebuildList(false);
}

bool ReviewTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_chipsArea->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // An ordinary wheel reports vertical movement; the horizontal figure is used when there is
        // none, as with a sideways swipe.
        const int delta =
            wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
        QScrollBar *bar = m_chipsArea->horizontalScrollBar();
        // One notch down is usually -120, so the bar moves 60 to the right, and one notch up moves
        // it 60 back. The scroll bar clamps the value at both ends.
        bar->setValue(bar->value() - delta / 2);
        // Marks the turn as handled, so it does not also reach the scroll area.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Serves the chips and the summary's "Ver lista". Choosing the uncounted filter requests its list
// each time, even if it was already selected, because counting may have gone on since.
void ReviewTab::_elegirFiltro(const Filtro filtro)
{
    const bool changed = filtro != m_filtro;
    m_filtro = filtro;
    // Needed even when the filter is the same: a click on the active chip unchecks it, and this
    // checks it again.
    rebuildHeader();
    // Brings a half-hidden chip into view with a margin of 24 at its side, which also hints at the
    // neighbour.
    m_chipsArea->ensureWidgetVisible(chip(filtro), 24, 0);
    // The empty state's words belong to the filter and are given to the table at its creation, so
    // a new filter needs a new table.
    if (changed)
        rebuildList(true);
    if (filtro == Filtro::sinContar)
        _cargarSinContar();
}

// Clears the old list and error first, so the redraw shows the loading state and takes away an
// earlier alert. The result is stored even if another filter was chosen meanwhile; the redraw then
// simply shows that filter's rows.
QCoro::Task<void> ReviewTab::_cargarSinContar()
{
    QPointer<ReviewTab> self(this);
    // Numbers the requests so that only the latest may write. If load 1 answers after load 2 has
    // started, 1 no longer equals m_sinContarLoad and its rows or its error are dropped.
    const int load = ++m_sinContarLoad;
    m_listaSinContar.reset();
    m_errorSinContar.reset();
    rebuildHeader();
    rebuildList(false);
    const QString uid = texto(json::firstPresent(m_inventario, {"uid"}));
    try {
        QCoro::Task<std::vector<Json>> loading = m_api.notCounted(uid);
        const std::vector<Json> items = co_await std::move(loading);
        // `self` is tested first, because the counter is a member and cannot be read once the tab
        // is gone.
        if (!self || load != m_sinContarLoad)
            co_return;
        std::vector<Fila> list;
        list.reserve(items.size());
        for (const Json &item : items)
            list.push_back(filaSinContar(item));
        m_listaSinContar = std::move(list);
    } catch (const ApiException &e) {
        if (!self || load != m_sinContarLoad)
            co_return;
        m_errorSinContar = e.mensaje();
    } catch (const std::exception &e) {
        // The log line comes before the tests because it uses no member; it is written even for a
        // closed tab or an outdated request.
        qWarning().noquote() << u"[Inventario físico] Sin contar: "_s + QString::fromUtf8(e.what());
        if (!self || load != m_sinContarLoad)
            co_return;
        m_errorSinContar = u"El servidor respondió algo que no entendimos."_s;
    }
    rebuildHeader();
    rebuildList(false);
}

// Both arguments are taken by value: they come from a button's lambda, and a redraw of the table
// may destroy that button while the dialog or the request is still waiting.
QCoro::Task<void> ReviewTab::_recontar(const QList<Fila> seleccion,
                                       const std::function<void()> limpiar)
{
    QPointer<ReviewTab> self(this);
    const auto n = seleccion.size();
    AppConfirmOptions options;
    options.cancelLabel = u"Volver"_s;
    options.icon = AppIconName::restart;
    options.style = AppConfirmStyle::warning;
    QCoro::Task<bool> asking = showAppConfirmDialog(
        this,
        n == 1 ? u"Recontar 1 producto"_s : u"Recontar "_s + QString::number(n) + u" productos"_s,
        u"Se borran todas las capturas de estos productos para que se cuenten de nuevo desde "
        "cero. Los demás no se tocan."_s,
        u"Recontar"_s, options);
    const bool confirmed = co_await std::move(asking);
    // The tab can be closed behind the dialog, so a confirmation alone is not enough to go on.
    if (!confirmed || !self)
        co_return;
    QStringList uids;
    for (const Fila &fila : seleccion)
        uids.append(fila.productoUid);
    try {
        QCoro::Task<Json> sending =
            m_api.recount(texto(json::firstPresent(m_inventario, {"uid"})), uids);
        co_await std::move(sending);
        if (!self)
            co_return;
        showAppSnack(this,
                     n == 1 ? u"Producto listo para recontar."_s
                            : QString::number(n) + u" productos listos para recontar."_s,
                     AppSnackKind::success);
        // The selection is cleared before the reload, so the products just reset are not still
        // marked when their new figures arrive.
        if (limpiar)
            limpiar();
        // The server has changed the figures, so the owner fetches the inventory again instead of
        // this tab guessing them. No member is used after this wait, so it needs no further test
        // of `self`.
        if (m_onCambio) {
            QCoro::Task<void> reload = m_onCambio();
            co_await std::move(reload);
        }
    } catch (const ApiException &e) {
        if (self)
            showAppSnack(this,
                         esDeConexion(e) ? u"No se pudo recontar. Revisa la conexión e inténtalo "
                                           "de nuevo."_s
                                         : e.mensaje(),
                         AppSnackKind::error);
    } catch (const std::exception &e) {
        qWarning().noquote() << u"[Inventario físico] Recontar: "_s + QString::fromUtf8(e.what());
        // An unexpected error does not prove that the captures were kept, so the message sends the
        // user to the list instead of saying that the recount failed.
        if (self)
            showAppSnack(this, u"No se pudo confirmar el reconteo. Revisa la lista."_s,
                         AppSnackKind::error);
    }
}

void ReviewTab::rebuildHeader()
{
    // The summary.
    QLayout *summaryRow = m_summary->layout();
    // takeAt() hands the layout item over, so it is deleted here; the widget is separate and is
    // removed on its own.
    while (QLayoutItem *item = summaryRow->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            // Deleted later and not at once, because this often runs inside the click of the "Ver
            // lista" button in this very box. Hiding and detaching it first keeps it from showing
            // beside its replacement.
            widget->deleteLater();
        }
        delete item;
    }
    const Json *resumen = json::firstPresent(m_inventario, {"resumen"});
    m_summary->setVisible(resumen && resumen->is_object());
    if (resumen && resumen->is_object()) {
        const double faltante = rNum(json::firstPresent(*resumen, {"faltante_valor"}));
        const double sobrante = rNum(json::firstPresent(*resumen, {"sobrante_valor"}));
        const int sinContar = sinContarCount();
        // Made even when it will not be used, because its height sets the value rows of all four
        // cells. That way the box does not change height when the last product is counted.
        QPushButton *verLista = kitButton(u"Ver lista"_s, KitButtonVariant::text);
        const int rowHeight = verLista->sizeHint().height();
        if (sinContar > 0) {
            connect(verLista, &QPushButton::clicked, this,
                    [this] { _elegirFiltro(Filtro::sinContar); });
        } else {
            // With nothing uncounted there is no list to visit. The button has no parent yet, so
            // it must be deleted here, and the null tells summaryCell() to leave it out.
            delete verLista;
            verLista = nullptr;
        }
        auto *box = new KitSurface;
        auto *grid = new QVBoxLayout(box);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        auto *top = new QHBoxLayout;
        // An amount of zero is put in words and without a warning colour: 0 gives "Sin faltantes",
        // 250 gives "Faltan " and the money in red.
        top->addWidget(summaryCell(u"Faltante"_s, rowHeight,
                                   faltante > 0 ? summaryValue(u"Faltan "_s + dinero(faltante),
                                                               &AppColors::destructive)
                                                : summaryValue(u"Sin faltantes"_s)),
                       1);
        top->addWidget(summaryCell(u"Sobrante"_s, rowHeight,
                                   sobrante > 0 ? summaryValue(u"Sobran "_s + dinero(sobrante),
                                                               &AppColors::warning)
                                                : summaryValue(u"Sin sobrantes"_s)),
                       1);
        auto *bottom = new QHBoxLayout;
        bottom->addWidget(
            summaryCell(u"Contados"_s, rowHeight,
                        summaryValue(physinv::textAt(*resumen, "contados") + u" de "_s +
                                     physinv::textAt(*resumen, "en_alcance"))),
            1);
        bottom->addWidget(summaryCell(u"Sin contar"_s, rowHeight,
                                      summaryValue(QString::number(sinContar)), verLista),
                          1);
        grid->addLayout(top);
        grid->addLayout(bottom);
        summaryRow->addWidget(box);
    }

    for (const Filtro filtro : kFiltros) {
        CatalogChip *chip = m_chips.at(std::size_t(filtro));
        // The number is renewed together with the check, so 3 shortages read "Faltantes  3". Apart
        // from the uncounted one, each chip goes through the products once.
        chip->setText(label(filtro) + u"  "_s + QString::number(chipCount(filtro)));
        chip->setChecked(filtro == m_filtro);
    }

    QLayout *failure = m_failure->layout();
    // Emptied with the same delayed deletion: the alert's retry button calls _cargarSinContar(),
    // which comes back here while that button is still handling its click.
    while (QLayoutItem *item = failure->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    // The error concerns the uncounted list alone, so the alert goes away under the other filters,
    // whose rows do not depend on that request.
    const bool failed = m_filtro == Filtro::sinContar && m_errorSinContar;
    m_failure->setVisible(failed);
    if (failed) {
        auto *retry = kitButton(u"Reintentar"_s, KitButtonVariant::outlined);
        connect(retry, &QPushButton::clicked, this, [this] { _cargarSinContar(); });
        failure->addWidget(new AppAlert(u"No se pudo cargar la lista de sin contar"_s,
                                        u"Revisa la conexión con el servidor."_s,
                                        AppBadgeVariant::destructive, retry));
    }
}

// With `fresh` false the table is kept and given new rows; with true, or when there is none, it is
// replaced. Columns and options are set again either way, since they depend on the filter and on
// the state of the count.
void ReviewTab::rebuildList(const bool fresh)
{
    if (fresh || !m_list) {
        // A new filter starts a new table: its scroll position and selection go.
        if (m_list) {
            m_list->hide();
            m_list->setParent(nullptr);
            // The old table leaves the layout at once through setParent(), and its deletion waits
            // until running event handlers have returned.
            m_list->deleteLater();
        }
        m_list = new DataListView(new EmptyStateWidget(AppIconName::checklist, emptyTitle(m_filtro),
                                                       emptyMessage(m_filtro)));
        m_column->addWidget(m_list, 1);
    }

    QList<DataColumnDef<Fila>> columns;
    DataColumnDef<Fila> producto;
    producto.label = u"Producto"_s;
    producto.flex = 3;
    producto.twoLines = true;
    producto.cell = [](const Fila &f) { return f.nombre; };
    producto.look = [](const Fila &f) {
        DataCellLook look;
        // The second line is the barcode for uncounted products and the names of who counted for
        // the others. The two row readers fill one or the other, so neither hides the other.
        if (f.codigoBarras && !f.codigoBarras->isEmpty()) {
            look.subtitle = *f.codigoBarras;
            look.subtitleMono = true;
        } else if (!f.contadoPor.isEmpty()) {
            look.subtitle = u"Contó: "_s + f.contadoPor.join(u", "_s);
        }
        return look;
    };
    columns.append(producto);
    DataColumnDef<Fila> sistema;
    sistema.label = u"Sistema"_s;
    sistema.numeric = true;
    sistema.cell = [](const Fila &f) { return numberCell(f.sistema); };
    columns.append(sistema);
    DataColumnDef<Fila> contado;
    contado.label = u"Contado"_s;
    contado.numeric = true;
    contado.cell = [](const Fila &f) { return numberCell(f.contado); };
    columns.append(contado);
    DataColumnDef<Fila> diferencia;
    diferencia.label = u"Diferencia"_s;
    diferencia.flex = 2;
    diferencia.numeric = true;
    diferencia.cell = [](const Fila &f) { return diferenciaCell(f.diferencia); };
    diferencia.look = [](const Fila &f) {
        DataCellLook look;
        // The colours follow the summary: warning for a surplus, destructive for a shortage. A row
        // without a difference gets no badge around its dash.
        if (f.diferencia)
            look.badge = *f.diferencia > 0   ? AppBadgeVariant::warning
                         : *f.diferencia < 0 ? AppBadgeVariant::destructive
                                             : AppBadgeVariant::outline;
        return look;
    };
    columns.append(diferencia);
    DataColumnDef<Fila> valor;
    valor.label = u"Valor"_s;
    valor.numeric = true;
    valor.showInCompact = false;
    valor.cell = [](const Fila &f) { return valorCell(f.valor); };
    columns.append(valor);

    DataListOptions<Fila> options;
    // An unset list means not answered yet; a list that is set but empty means nothing is left to
    // count, and must show the empty state instead of loading for ever.
    options.loading = m_filtro == Filtro::sinContar && !m_listaSinContar && !m_errorSinContar;
    options.onRefresh = [this] { return pullRefresh(); };
    // A recount erases captures, so it makes sense only while the count is open and for products
    // that have some; uncounted ones offer no selection.
    if (contando() && m_filtro != Filtro::sinContar) {
        // The product's uid identifies a row, because its figures and its position can change with
        // a reload.
        options.selectionKey = [](const Fila &f) { return f.productoUid; };
        options.bulkActions = [this](const QList<Fila> &selected,
                                     const std::function<void()> &clear) {
            auto *button = kitButton(u"Recontar"_s, KitButtonVariant::text);
            button->setIcon(AppIcons::icon(AppIconName::restart));
            // The selection belongs to this table; a newer table has none to clear.
            const QPointer<DataListView> table(m_list);
            const std::function<void()> guarded = [table, clear] {
                if (table)
                    clear();
            };
            // The lambda keeps its own copy of the selected rows, so what is sent is the selection
            // for which this button was made.
            connect(button, &QPushButton::clicked, this,
                    [this, selected, guarded] { _recontar(selected, guarded); });
            return QList<QWidget *>{button};
        };
    }
    m_list->setItems(shown(), columns, options);
}

// The inventory is reloaded first, then the uncounted list if that filter is active, so that both
// its chip and its rows are renewed. The returned task ends after both.
QCoro::Task<void> ReviewTab::pullRefresh()
{
    QPointer<ReviewTab> self(this);
    if (m_onCambio) {
        QCoro::Task<void> reload = m_onCambio();
        co_await std::move(reload);
    }
    // The filter is read after the wait and not before, since the user may have chosen another one
    // meanwhile and the second request would then be wasted.
    if (self && self->m_filtro == Filtro::sinContar) {
        QCoro::Task<void> again = self->_cargarSinContar();
        co_await std::move(again);
    }
}
