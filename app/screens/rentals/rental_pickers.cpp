/*
 * Supplies the rows for contract lines and rentable articles, and two searchable pickers for
 * customers and articles. Both pickers keep the search text, and rebuild() recreates the rows from
 * it whenever it changes. The customer picker works on a list it is given, while the article
 * picker loads its own from the API in a coroutine and adds category chips. A chosen row is
 * reported through a callback, and the article picker then rebuilds itself so its counts follow
 * the contract.
 */
#include "app/screens/rentals/rental_pickers.h"

#include <cmath>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/providers/rentals/rental_form_rules.h"
#include "app/screens/pos/checkout/checkout_parts.h"
#include "app/services/api_exception.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/products/catalog_chip.h"
#include "app/widgets/ui/app_badge.h"
#include "app/widgets/ui/app_page_loader.h"
#include "app/widgets/ui/row_group.h"
#include "app/widgets/ui/search_field.h"

using namespace Qt::StringLiterals;

// Shows one contract line. The amount arrives already computed; quantity, price and days serve
// only for the subtitle, and nothing is multiplied here.
RentalLineaTile::RentalLineaTile(const RentalLine &linea, const double importe, const qint64 dias,
                                 std::function<void()> onTap, QWidget *parent)
    : rentalui::TapRow(parent), m_linea(linea)
{
    setObjectName(u"RentalLineaTile"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new KitLabel(linea.nombre, &AppTextTheme::titleSmall, &AppColors::foreground);
    title->setWordWrap(true);
    texts->addWidget(title);
    // An article spells out its calculation: 10 units at 15 for 3 days show the quantity, the
    // daily price and the days joined by "×". Any other type is just labelled as a charge.
    const QString subtitle = linea.tipo == u"articulo"_s
                                 ? AppFormat::number(linea.cantidad) + u" × "_s +
                                       AppFormat::money(linea.precioUnitario) + u" por día × "_s +
                                       rentalform::_diasTexto(dias)
                                 : u"Cargo"_s;
    m_subtitle = rentalui::muted(subtitle);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    if (linea.cobrado) {
        m_badge = new AppBadge(u"Cobrado"_s, AppBadgeVariant::success);
        row->addWidget(m_badge);
    }
    m_amount =
        new KitLabel(AppFormat::money(importe), &AppTextTheme::bodyMedium, &AppColors::foreground);
    m_amount->setTabular(true);
    row->addWidget(m_amount);
    // This test has to come before the move below, which leaves `onTap` unusable. The chevron
    // therefore appears exactly when the row has an action.
    if (onTap) {
        m_chevron = new rentalui::Glyph(u"chevron_right"_s, 20, &AppColors::mutedForeground);
        row->addWidget(m_chevron);
    }
    setOnTap(std::move(onTap));
}

QString RentalLineaTile::subtitle() const
{
    return m_subtitle->text();
}

QString RentalLineaTile::amountText() const
{
    return m_amount->text();
}

// Shows one article with its price, its free units and how many this contract already holds in
// `enRenta`.
RentalArticuloTile::RentalArticuloTile(const AvailabilityItem &item, const double enRenta,
                                       std::function<void()> onTap, QWidget *parent)
    : rentalui::TapRow(parent), m_item(item)
{
    setObjectName(u"RentalArticuloTile"_s);
    const double libres = rentalform::libres(item, enRenta);
    // Two separate conditions: no unit left to add, and, for the greyed title, also none in this
    // contract. With 0 free and 5 already in it, the title keeps its normal colour though nothing
    // more can be added.
    m_agotado = libres <= 0;
    m_greyed = m_agotado && enRenta <= 0;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new KitLabel(item.name, &AppTextTheme::titleSmall,
                               m_greyed ? &AppColors::mutedForeground : &AppColors::foreground);
    title->setWordWrap(true);
    texts->addWidget(title);
    // The wording depends on `available`, not on the free units left after this contract. If 5 are
    // available and this contract takes them all, it reads 0 free and not that there are none for
    // these dates.
    const QString availability = item.available > 0 ? u"Libres: "_s + AppFormat::number(libres) +
                                                          u" de "_s + AppFormat::number(item.stock)
                                                    : u"Sin unidades libres en estas fechas"_s;
    m_detail = rentalui::muted(AppFormat::money(item.price) + u"/día · "_s + availability);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    if (enRenta > 0) {
        m_badge =
            new AppBadge(AppFormat::number(enRenta) + u" en la renta"_s, AppBadgeVariant::success);
        row->addWidget(m_badge);
    }
    row->addWidget(new rentalui::Glyph(u"add_circle_outline"_s, 22,
                                       m_agotado ? &AppColors::border : &AppColors::primary));
    // An exhausted article gets no action, so tapping it does not add units beyond the free ones.
    if (!m_agotado)
        setOnTap(std::move(onTap));
}

QString RentalArticuloTile::availabilityText() const
{
    return m_detail->text();
}

QString RentalArticuloTile::badgeText() const
{
    return m_badge ? m_badge->label() : QString();
}

// Takes over the customers, the names and the callback, and fills the list at once, since no
// loading is needed.
RentalClientePicker::RentalClientePicker(std::vector<Customer> clientes,
                                         std::function<void(const Customer &)> onElegir,
                                         QWidget *parent, std::vector<QString> nombres)
    : QWidget(parent), m_clientes(std::move(clientes)), m_nombres(std::move(nombres)),
      m_onElegir(std::move(onElegir)), m_list(new QVBoxLayout)
{
    setObjectName(u"RentalClientePicker"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_search = new SearchField([this](const QString &text) { setBusqueda(text); },
                               u"Buscar por nombre o teléfono"_s, std::chrono::milliseconds(250));
    column->addWidget(m_search);
    m_list->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_list);
    column->addStretch(1);
    setFocusProxy(m_search->edit());
    rebuild();
}

void RentalClientePicker::setBusqueda(const QString &text)
{
    // An unchanged search keeps the present rows instead of recreating identical ones.
    if (m_busqueda == text)
        return;
    m_busqueda = text;
    rebuild();
}

// Throws the rows away and creates them again from the matching customers. With no match a hint
// takes their place and m_rows stays empty.
void RentalClientePicker::rebuild()
{
    rentalui::clear(m_list);
    m_rows.clear();
    m_shown = rentalform::clientesQueCoinciden(m_clientes, m_busqueda, 50, &m_nombres);
    if (m_shown.empty()) {
        m_list->addWidget(rentalui::vacio(u"Sin clientes con ese criterio. Cierra y escribe su "
                                          u"nombre y teléfono sin registrarlo."_s));
        return;
    }
    QList<QWidget *> rows;
    for (const Customer &customer : m_shown) {
        auto *row = new rentalui::TapRow;
        row->setObjectName(u"RentalClienteRow"_s);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 10, 16, 10);
        line->setSpacing(12);
        line->addWidget(new rentalui::Glyph(u"person"_s, 20, &AppColors::mutedForeground));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        const QString name = customer.name.trimmed();
        texts->addWidget(new KitLabel(name.isEmpty() ? u"Cliente"_s : name,
                                      &AppTextTheme::bodyMedium, &AppColors::foreground));
        if (!customer.phone.isEmpty())
            texts->addWidget(rentalui::muted(customer.phone));
        line->addLayout(texts, 1);
        const std::function<void(const Customer &)> pick = m_onElegir;
        // `customer` refers to an element of m_shown, which the next rebuild() overwrites, so the
        // handler captures it by value, along with its own copy of the callback.
        row->setOnTap([pick, customer] { pick(customer); });
        rows.append(row);
        m_rows.append(row);
    }
    m_list->addWidget(new RowGroup(rows));
}

// Keeps a reference to the API service, which must outlive the picker.
RentalArticuloPicker::RentalArticuloPicker(ApiService &api, Inputs inputs, QWidget *parent)
    : QWidget(parent), m_api(api), m_inputs(std::move(inputs)), m_list(new QVBoxLayout)
{
    setObjectName(u"RentalArticuloPicker"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_search = new SearchField([this](const QString &text) { setBusqueda(text); },
                               u"Buscar artículo"_s, std::chrono::milliseconds(250));
    column->addWidget(m_search);
    m_chips = new CheckoutFlow(8);
    m_chips->hide();
    column->addWidget(m_chips);
    m_list->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_list);
    setFocusProxy(m_search->edit());
    // The first rebuild() gives the list its contents before the request starts; _cargar() calls
    // it again when the answer arrives. The returned task is dropped on purpose: a QCoro task runs
    // on without being awaited.
    rebuild();
    _cargar();
}

// Asks once for the availability in the given branch and dates, then ends the loading state
// whether or not the request succeeded.
QCoro::Task<void> RentalArticuloPicker::_cargar()
{
    // The picker can be destroyed while the request is pending. This guard turns null in that
    // case, so it must be checked after the await before any member is touched.
    QPointer<RentalArticuloPicker> self(this);
    try {
        QCoro::Task<std::vector<AvailabilityItem>> request =
            m_api.availability(m_inputs.sucursal, m_inputs.inicio, m_inputs.fin, m_inputs.excluir);
        std::vector<AvailabilityItem> items = co_await std::move(request);
        if (!self)
            co_return;
        m_items = std::move(items);
    } catch (const ApiException &e) {
        // A failure leaves m_items as it was and continues below, so the user gets the message and
        // the loader still goes away. An ApiException shows its own text; other exceptions get a
        // sentence in front.
        if (self)
            showAppSnack(this, e.mensaje(), AppSnackKind::error);
    } catch (const std::exception &e) {
        if (self)
            showAppSnack(this,
                         u"No se pudo leer la disponibilidad: "_s + QString::fromUtf8(e.what()),
                         AppSnackKind::error);
    }
    // Also covers the failure paths, where the picker may be gone as well.
    if (!self)
        co_return;
    m_cargando = false;
    rebuild();
}

// Taken from all the loaded articles and not from the filtered ones, so a search does not make
// chips disappear.
QStringList RentalArticuloPicker::categorias() const
{
    return rentalform::categoriasDe(m_items);
}

// No value means every category, which is what the "Todas" chip passes.
void RentalArticuloPicker::setCategoria(const std::optional<QString> &categoria)
{
    if (m_categoria == categoria)
        return;
    m_categoria = categoria;
    rebuild();
}

void RentalArticuloPicker::setBusqueda(const QString &text)
{
    if (m_busqueda == text)
        return;
    m_busqueda = text;
    rebuild();
}

// The cast relies on rebuild() putting nothing but CatalogChips into the flow; a widget of another
// type there would make it invalid.
QList<CatalogChip *> RentalArticuloPicker::chips() const
{
    QList<CatalogChip *> out;
    for (QWidget *item : m_chips->items())
        out.append(static_cast<CatalogChip *>(item));
    return out;
}

// Recreates chips and rows from the loaded articles, the search, the category and the contract's
// current lines. It stops early while loading or when nothing matches, and m_tiles is then left
// empty.
void RentalArticuloPicker::rebuild()
{
    const QStringList categories = categorias();
    QList<QWidget *> chips;
    if (!categories.isEmpty()) {
        const auto chip = [this, &chips](const QString &label,
                                         const std::optional<QString> &value) {
            auto *c = new CatalogChip(label, CatalogChip::Kind::filter);
            // The flow places chips at their own height; the buttons' minimum would stretch them.
            c->setStyleSheet(u"QPushButton { min-height: 32px; max-height: 32px; }"_s);
            c->setChecked(m_categoria == value);
            // The change of category is queued because it rebuilds the chips, and the one clicked
            // must not be replaced while its signal is still being handled.
            connect(c, &QPushButton::clicked, this, [this, value, c] {
                // Restores the mark that the click may have toggled: a category chip always ends
                // up checked, "Todas" only if no category is chosen. It has to happen here,
                // because setCategoria() ignores an unchanged value and no rebuild would correct
                // it.
                c->setChecked(m_categoria == value || value.has_value());
                // Choosing the chosen chip again keeps it; the rows follow on the next turn.
                QMetaObject::invokeMethod(
                    this, [this, value] { setCategoria(value); }, Qt::QueuedConnection);
            });
            chips.append(c);
        };
        chip(u"Todas"_s, std::nullopt);
        for (const QString &category : categories)
            chip(category, category);
    }
    m_chips->setItems(chips);
    m_chips->setVisible(!chips.isEmpty());

    rentalui::clear(m_list);
    m_tiles.clear();
    if (m_cargando) {
        m_list->addWidget(
            new AppPageLoader(u"Cargando"_s, u"Preparamos la información para ti..."_s));
        return;
    }
    // These are positions in m_items, already filtered by search and category.
    const std::vector<int> visible =
        rentalform::articulosVisibles(m_items, m_busqueda, m_categoria);
    if (visible.empty()) {
        m_list->addWidget(rentalui::vacio(u"No hay artículos rentables con ese criterio."_s));
        return;
    }
    // The lines are requested anew on each rebuild, so the units counted are those the contract
    // holds now. Without a callback the contract counts as empty.
    const std::vector<RentalLine> lineas =
        m_inputs.lineas ? m_inputs.lineas() : std::vector<RentalLine>();
    QList<QWidget *> rows;
    for (const int index : visible) {
        const AvailabilityItem item = m_items[static_cast<size_t>(index)];
        // The handler carries its own copy of the article, so it does not depend on m_items. The
        // queued rebuild has the picker as its context, so Qt drops it if the picker is destroyed
        // first.
        auto *tile = new RentalArticuloTile(item, rentalform::enRenta(item, lineas), [this, item] {
            if (m_inputs.onElegir)
                m_inputs.onElegir(item);
            // The counts follow the contract at once; the row tapped is replaced afterwards.
            QMetaObject::invokeMethod(
                this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
        rows.append(tile);
        m_tiles.append(tile);
    }
    m_list->addWidget(new RowGroup(rows));
}
