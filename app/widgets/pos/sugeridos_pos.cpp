/*
 * Shows a scrolling strip of products suggested for the current ticket. setInputs() stores the
 * inputs, lets _cargar() ask the server if the ticket's key changed, and calls rebuildChips() to
 * match the chips to the current ticket and catalogue. The answer arrives later in the same
 * coroutine, which rebuilds the chips again. m_ultimaClave ties the parts together: it prevents
 * repeated requests and exposes answers that come too late.
 */
#include "app/widgets/pos/sugeridos_pos.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QScroller>

#include "app/models/product.h"
#include "app/providers/pos/pos_catalogue.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/theme/app_theme.h"
#include "app/widgets/pos/pos_failure.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/pos/pos_icons.h"
#include "app/widgets/pos/pos_offer.h"
#include "app/widgets/pos/pos_text.h"

namespace {

constexpr int kStripHeight = 44;
// Used both to size a chip and to cut its name; the two must agree or the text would not fit its
// chip.
constexpr int kChipNameWidth = 160;

// A chip of the strip: a plus icon and the product's name, cut at 160 pixels.
class SugeridoChip final : public QAbstractButton
{
public:
    SugeridoChip(const QString &name, QWidget *parent) : QAbstractButton(parent)
    {
        setText(name);
        setAccessibleName(name);
        setCursor(Qt::PointingHandCursor);
        // Reachable with the Tab key, but a click does not take the focus away from where it was.
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(chipFont());
        // The name plus 50 pixels: left margin 12, icon 18, gap 6, right margin 14. A name 100
        // wide gives 150; one 300 wide is capped and gives 210.
        return QSize(qMin(kChipNameWidth, metrics.horizontalAdvance(text())) + 12 + 18 + 6 + 14,
                     32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppColors &colors = AppThemeContext::colors(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(colors.border, 1));
        painter.setBrush(isDown()       ? colors.accent
                         : underMouse() ? AppColors::withOpacity(colors.accent, 0.6)
                                        : colors.card);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        MaterialIcons::paint(painter, QStringLiteral("add"),
                             QRectF(12, (height() - 18) / 2.0, 18, 18), colors.primary);
        painter.setFont(chipFont());
        painter.setPen(colors.foreground);
        const QString shown =
            QFontMetrics(chipFont()).elidedText(text(), Qt::ElideRight, kChipNameWidth);
        // The text starts after margin, icon and gap (36) and leaves the right margin of 14, the
        // same numbers as in sizeHint().
        painter.drawText(QRectF(12 + 18 + 6, 0, width() - 36 - 14, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QFont chipFont() const { return AppThemeContext::text(this).labelLarge.withWeight(500).font(); }
};

} // namespace

SugeridosPos::SugeridosPos(ApiService &api, QWidget *parent) : QScrollArea(parent), m_api(api)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // Its line stays while it has nothing to show (an empty ticket, no answer yet, offline):
    // suggestions that arrive after a tap must not push the grid down under the next one.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    setFixedHeight(kStripHeight);
    viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    m_row = new QHBoxLayout(inner);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    auto *label = new QWidget(inner);
    auto *labelRow = new QHBoxLayout(label);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(6);
    labelRow->addWidget(
        new PosIconView(QStringLiteral("shopping_basket"), 18, &AppColors::mutedForeground, label));
    auto *caption = new PosText(&AppTextTheme::labelLarge, &AppColors::mutedForeground);
    caption->setText(QStringLiteral("Se lleva con"));
    // Whole, however many chips follow: they scroll, the caption is never cut to "Se ll…".
    caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    labelRow->addWidget(caption);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_row->addWidget(label);
    // Takes up the spare width so the chips stay beside the caption; rebuildChips() inserts them
    // before it.
    m_row->addStretch(1);
    setWidget(inner);
    // Both scroll bars are off, so dragging with the left button is how the strip scrolls.
    QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
    hide();
}

QSize SugeridosPos::sizeHint() const
{
    return QSize(QScrollArea::sizeHint().width(), kStripHeight);
}

QStringList SugeridosPos::_uids(const std::vector<CartItem> &items)
{
    // The set removes duplicates and sorts, so lines B, A, B and lines A, B give the same key.
    // Reordering lines or changing a quantity therefore asks nothing of the server.
    std::set<QString> uids;
    for (const CartItem &item : items) {
        if (item.isPromoGift || !item.productId)
            continue;
        uids.insert(*item.productId);
    }
    return QStringList(uids.begin(), uids.end());
}

QString SugeridosPos::tooltipFor(const double porcentaje)
{
    // std::round rounds half away from zero, as the tooltip wants (2.5 -> 3).
    return QStringLiteral("En ") + QString::number(qint64(std::round(porcentaje))) +
           QStringLiteral("% de las ventas con lo que lleva el ticket");
}

void SugeridosPos::setInputs(const std::vector<CartItem> &items, const PosCatalogue *catalogue,
                             const bool enabled, std::function<void(const Product &)> onAdd)
{
    m_items = items;
    // Kept as a plain pointer and read again when a chip is clicked, so the catalogue must outlive
    // its use here or be replaced by another setInputs() call.
    m_catalogue = catalogue;
    m_enabled = enabled;
    m_onAdd = std::move(onAdd);
    // The coroutine runs at once up to its first wait, so the new key is in place before the chips
    // are rebuilt below. Dropping the task object does not stop it.
    QCoro::Task<void> loading = _cargar();
    Q_UNUSED(loading)
    rebuildChips();
}

QCoro::Task<void> SugeridosPos::_cargar()
{
    // Being disabled gives an empty key, the same as an empty ticket, and clears the suggestions
    // below.
    const QString key = m_enabled ? _uids(m_items).join(QLatin1Char(',')) : QString();
    if (key == m_ultimaClave)
        co_return;
    // Stored before the request, not after: later calls with the same ticket then start no second
    // request. It also means a failed request is not repeated until the key changes.
    m_ultimaClave = key;
    if (key.isEmpty()) {
        if (!m_sugeridos.empty()) {
            m_sugeridos.clear();
            rebuildChips();
        }
        co_return;
    }
    // The widget may be destroyed while the answer is awaited, so self is tested before members
    // are touched again.
    QPointer<SugeridosPos> self(this);
    try {
        QCoro::Task<Json> asking =
            m_api.get(kPath, {{QStringLiteral("producto_uid"), key},
                              {QStringLiteral("limite"), QStringLiteral("10")}});
        const Json answer = co_await std::move(asking);
        // If the ticket went from A to A,B meanwhile, the answer for A is dropped here and the
        // request for A,B fills the strip.
        if (!self || m_ultimaClave != key)
            co_return;
        // Read into a local list first, so an entry that throws halfway never leaves a partial
        // list in m_sugeridos.
        std::vector<Sugerido> read;
        if (const Json *list = json::list(answer, {"sugeridos"})) {
            for (const Json &entry : *list) {
                if (!entry.is_object())
                    throw JsonTypeError("Sugerido que no es un objeto");
                // A missing percentage counts as 0, which rebuildChips() leaves out.
                read.push_back({json::real(entry, {"porcentaje"}).value_or(0),
                                json::requiredText(entry, {"producto_uid"})});
            }
        }
        m_sugeridos = std::move(read);
        rebuildChips();
    } catch (const ApiException &) {
        // A failure reported by the service only empties the strip, and only if the key is still
        // the one asked for.
        if (self && m_ultimaClave == key) {
            m_sugeridos.clear();
            rebuildChips();
        }
    } catch (...) {
        if (self && m_ultimaClave == key) {
            m_sugeridos.clear();
            rebuildChips();
        }
        // Other exceptions, unlike an ApiException, are also passed on to posHandlerFailed().
        posHandlerFailed(self, QStringLiteral("Vendidos juntos"));
    }
}

void SugeridosPos::rebuildChips()
{
    const QStringList inTicket = _uids(m_items);
    QStringList shown;
    std::vector<const Product *> products;
    if (m_catalogue && !inTicket.isEmpty()) {
        for (const Sugerido &s : m_sugeridos) {
            // Filtering comes before counting, so a skipped suggestion does not use up one of the
            // five places. The ticket test also hides a product just added while the answer for
            // the new ticket is pending.
            if (inTicket.contains(s.uid) || s.porcentaje < 1)
                continue;
            const Product *product = m_catalogue->productByUid(s.uid);
            if (!product || !PosOffer::isOffered(*product, *m_catalogue))
                continue;
            shown.append(s.uid);
            products.push_back(product);
            if (shown.size() == kMaxShown)
                break;
        }
    }
    // The same products in the same order keep their chips, so frequent setInputs() calls do not
    // recreate widgets under the pointer.
    if (shown == m_shownUids) {
        setVisible(!shown.isEmpty());
        return;
    }
    m_shownUids = shown;
    for (QAbstractButton *chip : std::as_const(m_chips)) {
        m_row->removeWidget(chip);
        chip->hide();
        // Deletion is deferred because this can run inside a chip's own click, when m_onAdd
        // changes the ticket and leads back to setInputs().
        chip->deleteLater();
    }
    m_chips.clear();
    for (std::size_t i = 0; i < products.size(); ++i) {
        const Product *product = products[i];
        double porcentaje = 0;
        for (const Sugerido &s : m_sugeridos) {
            if (s.uid == product->uid) {
                porcentaje = s.porcentaje;
                break;
            }
        }
        auto *chip = new SugeridoChip(product->name, widget());
        chip->setToolTip(tooltipFor(porcentaje));
        // The click handler captures the uid, not the product pointer, which a catalogue reload
        // could leave dangling.
        const QString uid = product->uid;
        connect(chip, &QAbstractButton::clicked, this, [this, uid] {
            // Looked up again: the catalogue may have reloaded since the chip was made.
            const Product *current = m_catalogue ? m_catalogue->productByUid(uid) : nullptr;
            if (current && m_onAdd)
                m_onAdd(*current);
        });
        // Position 0 holds the caption, so chip 0 goes to 1, chip 1 to 2, and the stretch stays
        // last.
        m_row->insertWidget(int(i) + 1, chip);
        m_chips.append(chip);
    }
    setVisible(!shown.isEmpty());
}
