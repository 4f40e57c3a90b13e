/*
 * Offers the catalogue's products for choosing one, whose uid goes to the overlay through finish.
 * Search text, category and provider changes each lead to the same filter pass, which rebuilds the
 * lines from the provider's products and hands them to the list model; the delegate then paints
 * from the model's roles. An empty result swaps the list for a notice in a stacked layout. View
 * rows and model lines share one index, so a pick only makes sense against the lines last set. The
 * widgets and the model must exist before the first pass.
 */
#include "app/screens/purchase_scanner/product_mapper_list.h"

#include <algorithm>
#include <set>

#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/app_state.h"
#include "app/providers/product_provider.h"
#include "app/screens/purchase_scanner/purchase_scan_reading.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/utils/normalizar.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/empty_state_widget.h"

using namespace Qt::StringLiterals;

namespace {

// Starts above Qt::UserRole, so these roles cannot collide with Qt's own. MapperModel::data
// answers them and MapperDelegate::paint reads them.
enum Role { subtitleRole = Qt::UserRole + 1, priceRole };

// The default presentation of a product without a copy: the one marked as default, else the
// first; null without presentations.
const ProductPresentation *defaultOf(const ProductProvider &products, const QString &productUid)
{
    // A span owns nothing, so the pointer returned is borrowed from the provider's presentations:
    // use it at once and do not keep it across a change of theirs.
    const std::span<const ProductPresentation> all = products.cachedPresentationsFor(productUid);
    if (all.empty())
        return nullptr;
    // The search stops at the first match: with the second and third of three marked, the second
    // is taken.
    const auto marked = std::find_if(
        all.begin(), all.end(), [](const ProductPresentation &p) { return p.esPredeterminada; });
    return marked != all.end() ? &*marked : &all.front();
}

// Name in medium weight, the category and unit under it, the price at the end, a thin line
// under each.
class MapperDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The height does not depend on the content, which setUniformItemSizes relies on. Less the
        // 8 above and below that paint leaves, 40 remain, 20 for the name and 20 for the subtitle.
        return {200, 56};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const QWidget *view = option.widget;
        const AppColors &k = AppThemeContext::colors(view);
        const AppTextTheme &t = AppThemeContext::text(view);
        // The view lends one painter for its items, so the fonts and pens set here are undone by
        // restore at the end.
        painter->save();
        const QRect box = option.rect;
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(box, AppColors::withOpacity(k.accent, 0.6));
        const QString price = index.data(priceRole).toString();
        QFont priceFont = t.bodyMedium.font();
        painter->setFont(priceFont);
        // The price is measured first and in its own font, because its width decides how much room
        // the name and subtitle get.
        const int priceWidth = painter->fontMetrics().horizontalAdvance(price);
        const QRect text(box.left() + 12, box.top() + 8, box.width() - priceWidth - 36,
                         box.height() - 16);
        QFont nameFont = t.bodyLarge.font();
        nameFont.setWeight(QFont::Medium);
        painter->setFont(nameFont);
        painter->setPen(k.foreground);
        painter->drawText(text.adjusted(0, 0, 0, -text.height() / 2),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                            Qt::ElideRight, text.width()));
        painter->setFont(t.bodySmall.font());
        painter->setPen(k.mutedForeground);
        painter->drawText(text.adjusted(0, text.height() / 2, 0, 0),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(index.data(subtitleRole).toString(),
                                                            Qt::ElideRight, text.width()));
        painter->setFont(priceFont);
        painter->setPen(k.foreground);
        painter->drawText(QRect(box.right() - priceWidth - 12, box.top(), priceWidth, box.height()),
                          Qt::AlignRight | Qt::AlignVCenter, price);
        // QRect::bottom() is top + height - 1, so the line covers the last pixel row inside the
        // box and not the first of the next item.
        painter->fillRect(QRect(box.left(), box.bottom(), box.width(), 1), k.border);
        painter->restore();
    }
};

} // namespace

// The lines are replaced whole between the reset calls, so an attached view drops its current row
// and selection and reads everything again.
void MapperModel::setLines(std::vector<MapperLine> lines)
{
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
}

int MapperModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a line has no children, so a valid parent must answer 0.
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant MapperModel::data(const QModelIndex &index, const int role) const
{
    if (!index.isValid() || index.row() >= int(m_lines.size()))
        return {};
    const MapperLine &line = m_lines[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return line.name;
    case subtitleRole:
        return line.subtitle;
    case priceRole:
        return AppFormat::money(line.price);
    default:
        return {};
    }
}

QString ProductMapperList::firstWord(const QString &text)
{
    // Only a space splits. "Arroz blanco 1 kg" gives "Arroz"; a text that begins with a space
    // gives an empty search, which rules out no product.
    const qsizetype blank = text.indexOf(u' ');
    return blank < 0 ? text : text.left(blank);
}

ProductMapperList::ProductMapperList(AppState &state, AppOverlay &overlay,
                                     const QString &initialQuery,
                                     std::function<bool(const Product &)> offers, QWidget *parent)
    : QWidget(parent), m_state(state), m_overlay(&overlay), m_searchText(firstWord(initialQuery)),
      m_offers(std::move(offers))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The text goes in before textChanged is connected, so filling the field starts no filter pass
    // while m_model and m_area are still null.
    m_search = new QLineEdit(m_searchText);
    m_search->setPlaceholderText(u"Buscar producto…"_s);
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, &ProductMapperList::setSearch);
    // Enter takes the first product listed.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (!m_model->lines().empty())
            choose(0);
    });
    column->addWidget(m_search);

    // The distinct, non-empty category names, in ascending text order.
    std::set<QString> names;
    // Products that m_offers turns down add no category, so the choice names none that they alone
    // would fill. QString order goes by code unit: "Zumos" comes before "agua".
    purchasescan::catalogueWalk(state.products())([&names, this](const Product &product) {
        if (!product.category.isEmpty() && (!m_offers || m_offers(product)))
            names.insert(product.category);
        return true;
    });
    for (const QString &name : names)
        m_categories.append(name);
    // An invalid QVariant is the value of "all"; the callback below turns it into an empty
    // optional, which filter reads as no category limit.
    QList<AppSelect::Option> options{{QVariant(), u"Todas las categorías"_s}};
    for (const QString &name : std::as_const(m_categories))
        options.append({name, name});
    m_categorySelect =
        new AppSelect(u"Categoría"_s, QVariant(), options, [this](const QVariant &v) {
            setCategory(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
        });
    column->addWidget(m_categorySelect);

    auto *area = new QWidget;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->availableGeometry().height() : 800;
    // 45 % of the available height but at least 220: a height of 1000 gives 450, while 400 would
    // give 180 and is raised to 220. Being fixed, it does not change when the notice replaces the
    // list.
    area->setFixedHeight(std::max(220, int(screenHeight * 0.45)));
    m_area = new QStackedLayout(area);
    m_model = new MapperModel(this);
    m_list = new QListView;
    m_list->setModel(m_model);
    m_list->setItemDelegate(new MapperDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex &index) { choose(index.row()); });
    // Brings in the keyboard's choice of the current line, which clicked does not report.
    connect(m_list, &QListView::activated, this,
            [this](const QModelIndex &index) { choose(index.row()); });
    m_area->addWidget(m_list);
    m_empty = new EmptyStateWidget(AppIconName::search, u"Sin resultados"_s,
                                   u"No se encontraron productos."_s);
    m_area->addWidget(m_empty);
    column->addWidget(area);

    connect(&state.products(), &ProductProvider::changed, this, &ProductMapperList::filter);
    filter();
    // The search takes the keyboard once the sheet is up.
    QTimer::singleShot(0, this, [this] {
        // Selecting the prefilled word lets the first key typed replace it. With this as the
        // timer's context, the call is dropped if the chooser is destroyed first.
        m_search->setFocus();
        m_search->selectAll();
    });
}

bool ProductMapperList::showsEmpty() const
{
    return m_area->currentWidget() == m_empty;
}

void ProductMapperList::setSearch(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    filter();
}

void ProductMapperList::setCategory(const std::optional<QString> &category)
{
    // Two empty optionals compare equal, so choosing "all" again starts no new pass.
    if (category == m_category)
        return;
    m_category = category;
    filter();
}

// Rebuilds the lines from scratch. A product must pass the category, m_offers and the search;
// catalogue order is kept.
void ProductMapperList::filter()
{
    const ProductProvider &products = m_state.products();
    const QString needle = normalizar(m_searchText);
    // Read by the same index as products.products() below, so both must describe the same
    // catalogue state.
    const std::vector<QString> &folded = m_foldedNames.of(products);
    std::vector<MapperLine> lines;
    const std::vector<Product> &list = products.products();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Product &product = list[i];
        if ((m_category && *m_category != product.category) || (m_offers && !m_offers(product)))
            continue;
        const ProductPresentation *presentation = defaultOf(products, product.uid);
        // An empty search matches everything. Otherwise the needle may sit anywhere in the folded
        // name or in the default presentation's barcode; barcodes of other presentations are not
        // searched.
        const bool matches = needle.isEmpty() || folded[i].contains(needle) ||
                             (presentation && presentation->barcode &&
                              presentation->barcode->toLower().contains(needle));
        if (!matches)
            continue;
        lines.push_back({product.uid, product.name,
                         (product.category.isEmpty() ? u"Sin categoría"_s : product.category) +
                             u" • "_s + product.kind->unitSymbol,
                         presentation ? presentation->precio.value_or(0) : 0});
    }
    // Noted before the move, after which the vector's content can no longer be relied on.
    const bool none = lines.empty();
    m_model->setLines(std::move(lines));
    m_area->setCurrentWidget(none ? static_cast<QWidget *>(m_empty) : m_list);
}

void ProductMapperList::choose(const int line)
{
    // Also guards callers outside the list, since choose is public. m_overlay is a QPointer and
    // turns null once the overlay is destroyed.
    if (line < 0 || line >= int(m_model->lines().size()) || !m_overlay)
        return;
    m_overlay->finish(m_model->lines()[std::size_t(line)].uid);
}
