/*
 * Lets one person count stock by scanning or typing, sending each entry to the server as a capture
 * and listing their latest ones. Text entered in the field goes through `submit` and `_confirmar`,
 * which turn it into a retry, a correction, a name search or a plain send; `_enviar` then makes
 * the request. The result lands in `m_ultima`, `m_fallo`, `m_eleccion` or `m_capturas`, and the
 * `refresh` methods redraw the matching box from that state. Since an answer can be lost after the
 * server stored the capture, retries first compare the server's list with the ids already known.
 * Sends may overlap, so the field is freed at once for the next scan.
 */
#include "app/screens/physical_inventory/count_tab.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QDebug>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShowEvent>

#include "app/providers/app_state.h"
#include "app/providers/product_provider.h"
#include "app/screens/physical_inventory/count_shared.h"
#include "app/screens/physical_inventory/count_tab_parts.h"
#include "app/services/api_exception.h"
#include "app/models/product.h"
#include "app/utils/physical_inventory_format.h"
#include "app/utils/quantity_format.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/products/elided_label.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/app_spinner.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/quantity_input.h"
#include "app/widgets/ui/row_group.h"

using namespace Qt::StringLiterals;
using namespace physinv;

namespace {

// The tab's own width, not the window's, from which the two columns stand side by side.
constexpr int kWideFrom = 900;

// Takes every widget out of `box`'s layout; they go once the running handler has returned.
void clearBox(QWidget *box)
{
    // The box must already have a layout. Unparenting takes the old widgets off the screen at
    // once, so they do not show beside the new ones while their deletion waits.
    QLayout *layout = box->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // `takeAt` hands the layout item over to the caller, and the item does not own its widget,
        // so each is disposed of separately.
        delete item;
    }
}

// Leaves server errors out, unlike `esDeConexion`: there the server did answer, so telling the
// user there is no connection would be wrong.
bool offline(const ApiException &e)
{
    return e.tipo() == TipoError::sinConexion || e.tipo() == TipoError::red;
}

QString labelOf(const Json &answer)
{
    const QString product = physinv::textAt(answer, "producto_nombre");
    const QString presentation = physinv::textAt(answer, "presentacion_nombre");
    return presentation.isEmpty() ? product : product + u" · "_s + presentation;
}

} // namespace

CountTab::CountTab(AppState &state, QString uid, const int contados, std::function<void()> onCambio,
                   std::function<void()> onRevisar, QWidget *parent)
    : QWidget(parent), m_state(state), m_api(*state.services().api), m_uid(std::move(uid)),
      m_contados(contados), m_onCambio(std::move(onCambio)), m_onRevisar(std::move(onRevisar))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    m_columns = new QBoxLayout(QBoxLayout::LeftToRight, content);
    m_columns->setContentsMargins(24, 16, 24, 24);
    m_columns->setSpacing(24);
    buildCaptureColumn();
    buildListColumn();
    m_columns->addWidget(m_captureColumn);
    m_columns->addWidget(m_listColumn);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll);
    new PullToRefresh(m_scroll, [this] { refresh(); });

    // Both columns must already be in `m_columns`, since the stretch factors are set by position.
    // The first refresh then draws the list as loading, and `startLoad` fills it later.
    placeColumns();
    refreshAll();
    startLoad();
    focusField();
}

CountTab::~CountTab() = default;

void CountTab::buildCaptureColumn()
{
    m_captureColumn = new QWidget;
    auto *column = new QVBoxLayout(m_captureColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_field = new QLineEdit;
    m_field->setPlaceholderText(u"Código de barras o nombre del producto"_s);
    m_field->addAction(AppIcons::icon(AppIconName::search, &AppColors::mutedForeground),
                       QLineEdit::LeadingPosition);
    m_field->setAccessibleName(u"Escanea o escribe el código o el nombre"_s);
    connect(m_field, &QLineEdit::returnPressed, this, &CountTab::submit);
    // Typing drops a pending choice: the text it was made for is gone.
    connect(m_field, &QLineEdit::textEdited, this, [this] {
        // `textEdited` fires for the user's typing but not for `setText` or `clear`, so the tab
        // emptying or restoring the field does not come through here.
        if (!m_eleccion)
            return;
        m_eleccion.reset();
        refreshChoice();
    });
    column->addWidget(new AppField(u"Escanea o escribe el código o el nombre"_s, m_field));

    auto *help = new KitLabel(u"Enter suma 1 pieza. Para sumar varias, escribe la cantidad antes: "
                              "3*7501055300846. Para corregir la última captura escribe +2 o -1."_s,
                              &AppTextTheme::bodySmall, &AppColors::mutedForeground);
    help->setWordWrap(true);
    column->addWidget(help);

    // Each box gets a layout of its own because `clearBox` empties that layout on every redraw.
    // Keeping the boxes themselves in place fixes their order: choice, failure, last capture.
    for (QWidget **box : {&m_choice, &m_card, &m_last}) {
        *box = new QWidget;
        auto *inner = new QVBoxLayout(*box);
        inner->setContentsMargins(0, 0, 0, 0);
        column->addWidget(*box);
    }
    column->addStretch(1);
}

void CountTab::buildListColumn()
{
    m_listColumn = new QWidget;
    auto *column = new QVBoxLayout(m_listColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *title = new QHBoxLayout;
    title->addWidget(new KitLabel(u"Mis últimas capturas"_s, &AppTextTheme::titleSmall), 1);
    m_contadosLabel =
        new KitLabel(QString(), &AppTextTheme::bodySmall, &AppColors::mutedForeground);
    m_contadosLabel->setTabular(true);
    title->addWidget(m_contadosLabel);
    column->addLayout(title);

    m_listBody = new QWidget;
    auto *body = new QVBoxLayout(m_listBody);
    body->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_listBody);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    m_showCombo = new QComboBox;
    m_showCombo->setAccessibleName(u"Capturas a mostrar"_s);
    for (const int n : {10, 15, 20, 25, 30})
        m_showCombo->addItem(QString::number(n) + u" capturas"_s, n);
    // `activated` is emitted for the user's choice only, so `setMostrar` can move the combo's
    // index without calling itself again.
    connect(m_showCombo, &QComboBox::activated, this,
            [this](const int index) { setMostrar(m_showCombo->itemData(index).toInt()); });
    footer->addWidget(m_showCombo);
    footer->addStretch(1);
    // Without a callback there is nowhere to go, so `m_review` is not created; other code must not
    // assume it exists.
    if (m_onRevisar) {
        m_review = kitButton(u"Revisar"_s, KitButtonVariant::outlined);
        m_review->setIcon(AppIcons::icon(AppIconName::arrowForward));
        m_review->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
        connect(m_review, &QPushButton::clicked, this, [this] {
            if (m_onRevisar)
                m_onRevisar();
        });
        footer->addWidget(m_review);
    }
    column->addLayout(footer);
    column->addStretch(1);
}

void CountTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeColumns();
}

void CountTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The enclosing page can be found only once the tab is inside it, so the connection is made on
    // showing. The tab can be shown many times; the unique connection, which needs a member
    // function and not a lambda, keeps it to one.
    if (AppScaffold *scaffold = AppScaffold::enclosing(this))
        connect(scaffold, &AppScaffold::floatingInsetChanged, this, &CountTab::placeColumns,
                Qt::UniqueConnection);
    placeColumns();
    // Made before it had a window, or shown again in a rebuilt frame: the field asked for the
    // keyboard when nothing could give it, and the scanner's first read would go elsewhere.
    if (!event->spontaneous())
        focusField();
}

void CountTab::placeColumns()
{
    const int side = width() < 600 ? 16 : 24;
    // "Revisar", at the end, can be scrolled up above the page's floating buttons.
    m_columns->setContentsMargins(side, 16, side, std::max(24, AppScaffold::floatingInset(this)));
    const bool wide = width() >= kWideFrom;
    // The direction is compared as well as the flag because the constructor starts with columns
    // side by side. At a first width of 800 the layout must be stacked, and the differing
    // direction lets that through whatever `m_wide` holds.
    if (wide == m_wide &&
        m_columns->direction() == (wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        return;
    m_wide = wide;
    m_columns->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Side by side, the width is shared 3 to 2, so 1000 free pixels give about 600 to the capture
    // column and 400 to the list. Stacked, the stretch is 0 and the heights follow the contents.
    m_columns->setStretch(0, wide ? 3 : 0);
    m_columns->setStretch(1, wide ? 2 : 0);
}

void CountTab::setContados(const int contados)
{
    // The count comes from the owner; the tab does not add to it after a send but calls
    // `m_onCambio` and waits to be told.
    if (contados == m_contados)
        return;
    m_contados = contados;
    m_contadosLabel->setText(contadosText());
}

QString CountTab::contadosText() const
{
    return m_contados == 1 ? u"1 producto contado"_s
                           : QString::number(m_contados) + u" productos contados"_s;
}

void CountTab::setMostrar(const int mostrar)
{
    if (mostrar == m_mostrar)
        return;
    m_mostrar = mostrar;
    // Keeps the combo in step when the number is set from code. The list is then redrawn from the
    // captures already held, with no new request.
    m_showCombo->setCurrentIndex(m_showCombo->findData(mostrar));
    refreshList();
}

void CountTab::focusField()
{
    // With this reason Qt does not select the whole text, as it does for tab focus, so a text put
    // back after a failure keeps its contents when the user types on.
    m_field->setFocus(Qt::OtherFocusReason);
}

// Enter while a choice is open takes its first candidate with the quantity typed earlier;
// otherwise the field's text is interpreted anew.
void CountTab::submit()
{
    if (m_eleccion && !m_eleccion->candidatos.empty())
        _elegir(m_eleccion->candidatos.front(), m_eleccion->cantidad);
    else
        _confirmar(m_field->text());
    focusField();
}

void CountTab::_confirmar(const QString &texto)
{
    // The text a failed capture left in the field, entered again, is that capture once more:
    // it may have been stored although its answer was lost.
    if (m_fallo && m_fallo->reintentable && m_fallo->texto == texto) {
        // Tested before anything else: sending the same text as a new capture could count the
        // product twice.
        _reintentar(*m_fallo);
        return;
    }
    // Corrections are recognised before searches, so "+2" changes the last capture by 2 and is not
    // looked up as a code.
    if (const std::optional<double> delta = parseAjuste(texto)) {
        _ajustarUltima(texto, *delta);
        return;
    }
    // Splits the text into a quantity and what to look for: "3*7501055300846" gives 3 and the
    // code. An empty search ends here and leaves a shown failure in place.
    const auto [cantidad, consulta] = parseConsulta(texto);
    if (consulta.isEmpty())
        return;
    setFallo(std::nullopt);

    ProductProvider &products = m_state.products();
    // The local catalog is tried first. A code found there is sent as a presentation, which lets
    // `_enviar` check the unit before the request; with several matches the first is taken.
    const std::vector<Candidato> exact = porCodigo(products, consulta);
    if (!exact.empty()) {
        _enviar({cantidad, std::nullopt, exact.front().presentacionUid}, texto);
        return;
    }
    // Text that looks like a code is not searched by name; unknown here, it goes to the server as
    // typed.
    if (!pareceCodigo(consulta)) {
        std::vector<Candidato> found = porNombre(products, consulta);
        // A single name match is sent without asking, several open the choice, and none falls
        // through to the send at the end.
        if (found.size() == 1) {
            _elegir(found.front(), cantidad);
            return;
        }
        if (found.size() > 1) {
            m_eleccion = Eleccion{cantidad, std::move(found)};
            // A new serial makes the rows of an earlier choice inert, as each row remembers the
            // serial it was drawn with.
            ++m_eleccionSerial;
            refreshChoice();
            return;
        }
    }
    // Nothing matched locally, so the server resolves the text itself. This request carries a code
    // and no presentation.
    _enviar({cantidad, consulta, std::nullopt}, texto);
}

void CountTab::_elegir(const Candidato &candidato, const double cantidad)
{
    _enviar({cantidad, std::nullopt, candidato.presentacionUid}, m_field->text());
}

std::optional<QString> CountTab::_objetivo() const
{
    // The last accepted capture wins over the list, which may still be loading and show an older
    // one first. The list serves after the tab is reopened or when the last capture is unknown.
    if (m_ultima && m_ultima->presentacionUid)
        return m_ultima->presentacionUid;
    if (m_capturas && !m_capturas->empty()) {
        const QString uid = texto(json::firstPresent(m_capturas->front(), {"presentacion_uid"}));
        if (!uid.isEmpty())
            return uid;
    }
    return std::nullopt;
}

void CountTab::_ajustarUltima(const QString &texto, const double delta)
{
    const std::optional<QString> target = _objetivo();
    if (!target) {
        // Nothing was sent, so the failure is neither retryable nor a missing product, and its
        // card gets no button.
        setFallo(Fallo{texto,
                       {delta, std::nullopt, std::nullopt},
                       u"Aún no hay una captura que corregir. Escanea un producto primero."_s,
                       false,
                       false,
                       std::nullopt});
        return;
    }
    // A correction is itself a capture with a signed quantity: "-1" sends -1 for the target
    // presentation and does not edit the earlier capture.
    _enviar({delta, std::nullopt, target}, texto);
}

bool CountTab::_buscarPorNombre(const QString &query, const double cantidad)
{
    std::vector<Candidato> found = porNombre(m_state.products(), query);
    // False leaves the state untouched so the caller can word the failure. Unlike in `_confirmar`,
    // a single match is still offered as a choice and not sent at once.
    if (found.empty())
        return false;
    m_eleccion = Eleccion{cantidad, std::move(found)};
    ++m_eleccionSerial;
    setFallo(std::nullopt);
    refreshChoice();
    return true;
}

// The parameters are taken by value because the coroutine outlives the caller's statement, and
// callers pass parts of `m_fallo` and `m_eleccion`, which are reset below.
QCoro::Task<void> CountTab::_enviar(const Consulta consulta, const QString texto)
{
    QPointer<CountTab> self(this);
    // A product counted in pieces is counted whole: "2.5*" of it is refused before it is sent,
    // and the text stays in the field to be corrected.
    if (consulta.presentacionUid) {
        const ProductProvider &products = m_state.products();
        const ProductPresentation *presentation =
            products.cachedPresentationByUid(*consulta.presentacionUid);
        const Product *product =
            presentation ? products.productByUid(presentation->productUid) : nullptr;
        // The check needs the product in the local catalog. One that is not cached, or a request
        // made by code, goes to the server unchecked.
        if (product && !fitsUnit(consulta.cantidad, takesWholeQuantities(products, product->uid))) {
            m_eleccion.reset();
            ++m_eleccionSerial;
            // The text returns only to an empty field, so something scanned or typed meanwhile is
            // not overwritten. The failures below do the same.
            if (m_field->text().isEmpty())
                m_field->setText(texto);
            setFallo(Fallo{texto, consulta,
                           product->name + u" se cuenta en piezas: escribe una cantidad entera."_s,
                           false, false, std::nullopt});
            refreshAll();
            co_return;
        }
    }
    // Taken before the request, so a capture that turns up later can be told apart as new. Without
    // a loaded list it stays empty, meaning that new and old cannot be distinguished.
    const std::optional<QSet<QString>> conocidas =
        m_capturas ? std::optional(capturasConocidas()) : std::nullopt;
    m_fallo.reset();
    ++m_falloSerial;
    m_eleccion.reset();
    ++m_eleccionSerial;
    // A count and not a flag, since the freed field allows another send before this one ends; the
    // buttons of the last capture wait until it is back at 0.
    ++m_enviando;
    m_field->clear();
    focusField();
    refreshAll();
    try {
        QCoro::Task<Json> sending =
            m_api.capture(m_uid, consulta.codigo, consulta.presentacionUid, consulta.cantidad);
        const Json answer = co_await std::move(sending);
        if (!self)
            co_return;
        const Json *captura = json::map(answer, {"captura"});
        const QString used =
            captura ? physinv::texto(json::firstPresent(*captura, {"presentacion_uid"}))
                    : QString();
        // Remembered even before the list is reloaded, so a later retry does not take this
        // accepted capture for the one whose answer was lost.
        if (const QString id =
                captura ? physinv::texto(json::firstPresent(*captura, {"id"})) : QString();
            !id.isEmpty())
            m_aceptadas.insert(id);
        // The presentation named in the answer is preferred: a request made by code did not know
        // it, and without it the correction buttons could not be shown.
        m_ultima = Ultima{rNum(json::firstPresent(answer, {"contado_total"})), labelOf(answer),
                          used.isEmpty() ? consulta.presentacionUid : std::optional(used)};
        if (m_onCambio)
            m_onCambio();
        // Not awaited, so the result is shown without waiting for the list.
        _cargarCapturas();
    } catch (const ApiException &e) {
        if (!self)
            co_return;
        const bool sinRed = offline(e);
        const bool noEncontrado = e.statusCode() == 404;
        if (m_field->text().isEmpty())
            m_field->setText(texto);
        const QString mensaje =
            sinRed ? u"Sin conexión: no se guardó la captura. Tu texto sigue en el campo."_s
            : noEncontrado
                ? u"No encontramos «"_s + texto + u"». Revisa el código o búscalo por nombre."_s
                : e.mensaje();
        // Retry is offered where the outcome is unknown or may change: no network, no status, or
        // 500 and above. A 503 gets the button; a 404 or 409 is a clear refusal and does not.
        const bool reintentable = sinRed || !e.statusCode() || *e.statusCode() >= 500;
        // The snapshot of known ids travels with the failure, because `_reintentar` must compare
        // with what was known when the capture was sent, not with what is known at the retry.
        setFallo(Fallo{texto, consulta, mensaje, reintentable, noEncontrado, conocidas});
    } catch (const std::exception &e) {
        // An answer that cannot be read may still have been stored: no retry, a look at the
        // list instead.
        qWarning().noquote() << u"[Inventario físico] Respuesta de captura ilegible: "_s +
                                    QString::fromUtf8(e.what());
        if (!self)
            co_return;
        if (m_field->text().isEmpty())
            m_field->setText(texto);
        setFallo(Fallo{texto, consulta,
                       u"El servidor respondió algo que no entendimos. Revisa tus capturas antes "
                       "de volver a intentarlo."_s,
                       false, false, std::nullopt});
        _cargarCapturas();
    }
    if (!self)
        co_return;
    // Reached after success and after both kinds of failure, to match the increment above. The
    // refused quantity returned before that increment and must not come here.
    --m_enviando;
    refreshLast();
}

QSet<QString> CountTab::capturasConocidas() const
{
    // Accepted ids are joined to the listed ones because a capture can be stored and confirmed
    // while the list in hand is still the older one.
    QSet<QString> ids = m_aceptadas;
    if (m_capturas) {
        for (const Json &capture : *m_capturas)
            ids.insert(texto(json::firstPresent(capture, {"id"})));
    }
    return ids;
}

// The capture of `lista` that a failed request left stored: one the tab did not know when it
// was sent nor saw accepted since, for the same quantity and (when the request named one) the
// same presentation. None when the tab cannot tell what is new.
std::optional<QString> CountTab::guardadaSinRespuesta(const Fallo &fallo,
                                                      const std::vector<Json> &lista) const
{
    if (!fallo.conocidas)
        return std::nullopt;
    for (const Json &capture : lista) {
        const QString id = texto(json::firstPresent(capture, {"id"}));
        // A row without an id cannot be compared, and a known or accepted one belongs to another
        // send.
        if (id.isEmpty() || fallo.conocidas->contains(id) || m_aceptadas.contains(id))
            continue;
        // Quantities are decimals that travelled through JSON, so they are compared with a small
        // tolerance: a difference of 1e-10 still matches, while 2.5 against 3 does not.
        if (std::abs(rNum(json::firstPresent(capture, {"cantidad"})) - fallo.consulta.cantidad) >
            1e-9)
            continue;
        // A request made by code named no presentation, so there the quantity and the new id
        // decide alone.
        if (fallo.consulta.presentacionUid &&
            texto(json::firstPresent(capture, {"presentacion_uid"})) !=
                *fallo.consulta.presentacionUid)
            continue;
        return id;
    }
    return std::nullopt;
}

// Asks for the list before sending again. If 3 pieces were sent and the answer was lost, a new row
// with quantity 3 means that they were stored and nothing is sent; without such a row the capture
// is sent once more.
QCoro::Task<void> CountTab::_reintentar(const Fallo fallo)
{
    QPointer<CountTab> self(this);
    // As a send does: the card goes and the field is free for the next scan meanwhile.
    m_fallo.reset();
    ++m_falloSerial;
    ++m_enviando;
    // Another text in the field belongs to the next capture and stays.
    if (m_field->text() == fallo.texto)
        m_field->clear();
    focusField();
    refreshAll();
    std::optional<std::vector<Json>> lista;
    try {
        QCoro::Task<std::vector<Json>> loading = m_api.myCaptures(m_uid);
        // Both kinds of failure leave `lista` empty, which is how the code below knows that the
        // server could not be asked.
        lista = co_await std::move(loading);
    } catch (const ApiException &) {
    } catch (const std::exception &e) {
        qWarning().noquote() << u"[Inventario físico] Capturas ilegibles: "_s +
                                    QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // Lowered before the possible resend, because `_enviar` counts itself.
    --m_enviando;
    if (!lista) {
        // Still cut off: not knowing whether it was stored, nothing is sent.
        if (m_field->text().isEmpty())
            m_field->setText(fallo.texto);
        // The same failure returns with its original snapshot, so a later retry still compares
        // with the ids known at the first send.
        setFallo(fallo);
        co_return;
    }
    // The comparison has to run before the list is moved into `m_capturas`.
    const std::optional<QString> stored = guardadaSinRespuesta(fallo, *lista);
    m_capturas = std::move(*lista);
    m_errorCapturas.reset();
    refreshList();
    if (!stored) {
        _enviar(fallo.consulta, fallo.texto);
        co_return;
    }
    // Marked as accepted so the same row cannot also explain another lost capture of equal
    // quantity.
    m_aceptadas.insert(*stored);
    // Its counted total is unknown here: a correction goes to the first listed capture, this one.
    m_ultima.reset();
    refreshLast();
    showAppSnack(this, u"Esa captura ya estaba guardada; no se volvió a enviar."_s,
                 AppSnackKind::success);
    if (m_onCambio)
        m_onCambio();
}

void CountTab::setFallo(std::optional<Fallo> fallo)
{
    m_fallo = std::move(fallo);
    // The new serial disables buttons drawn for the earlier failure. The last capture is redrawn
    // too, as it is hidden while a failure is shown.
    ++m_falloSerial;
    refreshCard();
    refreshLast();
}

QCoro::Task<void> CountTab::_cargarCapturas()
{
    QPointer<CountTab> self(this);
    try {
        QCoro::Task<std::vector<Json>> loading = m_api.myCaptures(m_uid);
        std::vector<Json> list = co_await std::move(loading);
        if (!self)
            co_return;
        // The list is replaced whole and the error cleared. On failure the previous captures are
        // kept, although `refreshList` shows the error in their place, and they still serve
        // corrections and retries.
        m_capturas = std::move(list);
        m_errorCapturas.reset();
    } catch (const ApiException &e) {
        if (!self)
            co_return;
        m_errorCapturas = e.mensaje();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        m_errorCapturas = QString::fromUtf8(e.what());
    }
    refreshList();
}

void CountTab::startLoad()
{
    _cargarCapturas();
}

// The id is kept as the JSON value the server gave, so it goes back with the same type, be it
// number or text.
QCoro::Task<void> CountTab::_deshacer(const Json id)
{
    QPointer<CountTab> self(this);
    if (m_deshaciendo)
        co_return;
    // Stays set until the list has been reloaded, so the rows' undo buttons cannot act on a
    // capture that has just been removed.
    m_deshaciendo = true;
    refreshList();
    try {
        QCoro::Task<Json> undoing = m_api.undoCapture(m_uid, id);
        co_await std::move(undoing);
        if (!self)
            co_return;
        showAppSnack(this, u"Captura deshecha."_s, AppSnackKind::success);
        if (m_onCambio)
            m_onCambio();
        QCoro::Task<void> reload = _cargarCapturas();
        // Awaited, unlike after a send, so the buttons come back only with the new list or its
        // error.
        co_await std::move(reload);
    } catch (const ApiException &e) {
        if (self) {
            const bool network = e.tipo() == TipoError::sinConexion || e.tipo() == TipoError::red ||
                                 e.tipo() == TipoError::servidor;
            showAppSnack(this,
                         network ? u"No se pudo deshacer la captura. Revisa la conexión e "
                                   "inténtalo de nuevo."_s
                                 : e.mensaje(),
                         AppSnackKind::error);
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << u"[Inventario físico] Deshacer: "_s + QString::fromUtf8(e.what());
        if (self) {
            showAppSnack(this,
                         u"No se pudo confirmar que la captura se deshizo. Revisa tu lista."_s,
                         AppSnackKind::error);
            // The undo may have happened although its answer was unreadable, so the list is
            // fetched to show which it was.
            _cargarCapturas();
        }
    }
    if (!self)
        co_return;
    m_deshaciendo = false;
    refreshList();
}

QCoro::Task<void> CountTab::refresh()
{
    QPointer<CountTab> self(this);
    if (m_onCambio)
        m_onCambio();
    QCoro::Task<void> reload = _cargarCapturas();
    co_await std::move(reload);
}

void CountTab::refreshAll()
{
    m_contadosLabel->setText(contadosText());
    refreshChoice();
    refreshCard();
    refreshLast();
    refreshList();
}

void CountTab::refreshChoice()
{
    clearBox(m_choice);
    m_choice->setVisible(m_eleccion.has_value());
    if (!m_eleccion)
        return;
    const Eleccion &eleccion = *m_eleccion;
    QString header = u"Hay varias coincidencias. Elige una"_s;
    // A quantity other than 1 is repeated in the header, since it will be applied to whichever row
    // is taken: after "3*" and a name, it says that 3 are added.
    if (eleccion.cantidad != 1)
        header += u" (se suman "_s + cantidad(eleccion.cantidad) + u")"_s;
    header += u"."_s;
    auto *top = new KitSurface(KitSurface::Look{&AppColors::accent, nullptr, 1.0, 13, true, false},
                               nullptr);
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(12, 10, 12, 10);
    auto *title = new KitLabel(header, &AppTextTheme::labelLarge, &AppColors::accentForeground);
    title->setWordWrap(true);
    topRow->addWidget(title);
    QList<QWidget *> rows{static_cast<QWidget *>(top)};
    const int serial = m_eleccionSerial;
    for (const Candidato &candidato : eleccion.candidatos) {
        // The row's handler holds its own copy of the candidate, because sending resets
        // `m_eleccion` while the click is still being handled.
        auto *row = new CountChoiceRow(candidato);
        connect(row, &QAbstractButton::clicked, this, [this, serial, candidato] {
            // A second click on a choice already taken finds another (or none).
            if (!m_eleccion || serial != m_eleccionSerial)
                return;
            _elegir(candidato, m_eleccion->cantidad);
            focusField();
        });
        rows.append(row);
    }
    m_choice->layout()->addWidget(new RowGroup(rows));
}

void CountTab::refreshCard()
{
    clearBox(m_card);
    m_card->setVisible(m_fallo.has_value());
    if (!m_fallo)
        return;
    const Fallo &fallo = *m_fallo;
    const int serial = m_falloSerial;
    QPushButton *action = nullptr;
    // One button at most: retry when the outcome is uncertain, a name search when the server did
    // not find the text, none when the text itself has to be corrected.
    if (fallo.reintentable) {
        action = kitButton(u"Reintentar"_s, KitButtonVariant::outlined);
        connect(action, &QPushButton::clicked, this, [this, serial] {
            if (!m_fallo || serial != m_falloSerial)
                return;
            _reintentar(*m_fallo);
        });
    } else if (fallo.noEncontrado && !parseConsulta(fallo.texto).second.isEmpty()) {
        action = kitButton(u"Buscar por nombre"_s, KitButtonVariant::outlined);
        connect(action, &QPushButton::clicked, this, [this, serial] {
            if (!m_fallo || serial != m_falloSerial)
                return;
            // Copied because both outcomes below replace `m_fallo`. The typed quantity is kept:
            // "3*leche" searches for "leche" and carries the 3 into the choice.
            const Fallo was = *m_fallo;
            const auto [q, t] = parseConsulta(was.texto);
            if (!_buscarPorNombre(t, q))
                setFallo(Fallo{was.texto, was.consulta,
                               u"Sin coincidencias por nombre para «"_s + t + u"»."_s, false, false,
                               std::nullopt});
            focusField();
        });
    }
    m_card->layout()->addWidget(new AppAlert(u"No se guardó la captura"_s, fallo.mensaje,
                                             AppBadgeVariant::destructive, action));
}

void CountTab::refreshLast()
{
    clearBox(m_last);
    // A failure hides the last capture, so its confirmation is not read as the result of the entry
    // that failed.
    const bool shown = m_ultima.has_value() && !m_fallo.has_value();
    m_last->setVisible(shown);
    if (!shown)
        return;
    const Ultima &ultima = *m_ultima;
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    row->addWidget(new KitIconView(AppIconName::checkCircle, 22, &AppColors::success), 0,
                   Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(new ElidedLabel(ultima.etiqueta, &AppTextTheme::bodyLarge, nullptr, 600));
    auto *total = new KitLabel(
        ultima.contadoTotal == 0 ? u"sin contar"_s : u"contado: "_s + cantidad(ultima.contadoTotal),
        &AppTextTheme::bodySmall, &AppColors::mutedForeground);
    total->setTabular(true);
    column->addWidget(total);
    row->addLayout(column, 1);
    // The buttons need a presentation to correct; without one, the label and total are shown
    // alone.
    if (ultima.presentacionUid) {
        const auto button = [&](const AppIconName icon, const QString &tip, const bool enabled,
                                const QString &text, const double delta) {
            QPushButton *b = kitButton(QString(), KitButtonVariant::outlined);
            b->setIcon(AppIcons::icon(icon));
            b->setToolTip(tip);
            b->setAccessibleName(tip);
            b->setEnabled(enabled);
            // The buttons do not take the keyboard, so what the scanner types next still reaches
            // the field.
            b->setFocusPolicy(Qt::NoFocus);
            connect(b, &QPushButton::clicked, this, [this, text, delta] {
                // Checked again on the click, since a send may have started after the button was
                // drawn enabled.
                if (m_enviando > 0 || !m_ultima)
                    return;
                _ajustarUltima(text, delta);
                focusField();
            });
            row->addWidget(b, 0, Qt::AlignVCenter);
        };
        // Subtracting is disabled at a total of 0, where nothing is counted; adding depends only
        // on there being no send under way.
        button(AppIconName::remove, u"Restar 1 a "_s + ultima.etiqueta,
               m_enviando == 0 && ultima.contadoTotal != 0, u"-1"_s, -1);
        button(AppIconName::add, u"Sumar 1 a "_s + ultima.etiqueta, m_enviando == 0, u"+1"_s, 1);
    }
    m_last->layout()->addWidget(line);
}

void CountTab::refreshList()
{
    clearBox(m_listBody);
    QLayout *body = m_listBody->layout();
    // The states are tested in order: an error hides any captures held, a missing list means still
    // loading, and an empty one means nothing has been captured yet.
    if (m_errorCapturas) {
        auto *retry = kitButton(u"Reintentar"_s, KitButtonVariant::outlined);
        connect(retry, &QPushButton::clicked, this, [this] { _cargarCapturas(); });
        body->addWidget(new AppAlert(u"No se pudieron cargar tus capturas"_s,
                                     u"Lo que ya capturaste sigue guardado. Revisa la conexión."_s,
                                     AppBadgeVariant::destructive, retry));
        return;
    }
    if (!m_capturas) {
        auto *box = new QWidget;
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 16, 0, 16);
        row->addStretch(1);
        row->addWidget(new AppSpinner(20, 2));
        row->addStretch(1);
        body->addWidget(box);
        return;
    }
    if (m_capturas->empty()) {
        body->addWidget(
            new EmptyStateWidget(AppIconName::barcode, u"Escanea el primer producto"_s,
                                 u"Cada captura que hagas aparece aquí y la puedes deshacer."_s));
        return;
    }
    QList<QWidget *> rows;
    // The smaller of what exists and what was asked for: with 15 chosen, 40 captures show 15 rows
    // and 8 captures show 8.
    const std::size_t shown = std::min<std::size_t>(m_capturas->size(), std::size_t(m_mostrar));
    for (std::size_t i = 0; i < shown; ++i) {
        const Json &capture = (*m_capturas)[i];
        // Copied for the row's handler, because `m_capturas` can be replaced by a reload before
        // the button is pressed.
        const Json id = capture.value("id", Json());
        rows.append(new CountCaptureRow(capture, !m_deshaciendo, [this, id] {
            if (!m_deshaciendo)
                _deshacer(id);
        }));
    }
    body->addWidget(new RowGroup(rows));
}
