/*
 * Draws one line of the cart and loads its picture through a cache shared between tiles. The tile
 * asks the cache for its source; files are read at once, while web pictures arrive later and are
 * announced by a signal that makes the picture box repaint. The rest of the tile is fixed at
 * construction from the line: name, amounts, badges and, at the right, a gift badge, a plain
 * quantity or a stepper. The stepper changes nothing itself; it reports the wanted quantity
 * through the callback.
 */
#include "app/widgets/pos/cart/cart_item_tile.h"

#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/utils/quantity_format.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/pos/cart/cart_widgets.h"
#include "app/widgets/ui/app_badge.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kTilePictureSize = 56;
// Kept pictures are at most this wide, well above the 56 of the box, so large originals do not
// stay in memory.
constexpr int kTileDecodeWidth = 400;

// Only shrinks, keeping the proportions: 1200 × 900 becomes 400 × 300, and a picture 400 wide or
// less is left as it is.
QImage tileDecoded(QImage image)
{
    if (image.width() > kTileDecodeWidth)
        image = image.scaledToWidth(kTileDecodeWidth, Qt::SmoothTransformation);
    return image;
}

} // namespace

CartImageCache::CartImageCache(QObject *parent) : QObject(parent) {}

// Decides from the text alone, without touching a file or the network. An empty text, or one with
// a code point above the limit, names no picture.
bool CartImageCache::isLoadable(const QString &image)
{
    if (image.isEmpty())
        return false;
    // Whole code points are compared, because a single UTF-16 unit cannot exceed 0xFFFF and would
    // never pass the limit.
    for (const char32_t code : image.toUcs4()) {
        if (code > 0x1F4FF)
            return false;
    }
    return true;
}

// A null image means not requested, still loading or failed; failed() tells the last case apart.
QImage CartImageCache::image(const QString &source) const
{
    const auto it = m_images.find(source);
    return it == m_images.end() ? QImage() : it->second;
}

bool CartImageCache::failed(const QString &source) const
{
    return m_failed.count(source) != 0;
}

// Starts loading a source at most once: a source that is loaded, under way or failed is not tried
// again.
void CartImageCache::request(const QString &source)
{
    if (m_images.count(source) || m_failed.count(source))
        return;
    ++m_started;
    if (!source.startsWith(u"http://"_s) && !source.startsWith(u"https://"_s)) {
        // A picture kept on this device.
        QImageReader reader(source);
        reader.setAutoTransform(true);
        // A file is read before this returns and no signal is sent, so its result is there for the
        // caller's first paint.
        const QImage image = QFile::exists(source) ? reader.read() : QImage();
        if (image.isNull())
            m_failed[source] = true;
        else
            m_images[source] = tileDecoded(image);
        return;
    }
    // The null image marks the source as under way, which stops other tiles with the same picture
    // from starting a second download.
    m_images[source] = QImage();
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkReply *reply = m_network->get(QNetworkRequest(QUrl(source)));
    connect(reply, &QNetworkReply::finished, this, [this, reply, source] {
        // The reply is the receiver's to delete, but not directly while its own signal is being
        // handled.
        reply->deleteLater();
        QImage image;
        if (reply->error() == QNetworkReply::NoError)
            image = QImage::fromData(reply->readAll());
        if (image.isNull()) {
            // The mark is replaced by an entry in the failed list, so a source is never in both.
            m_images.erase(source);
            m_failed[source] = true;
        } else {
            m_images[source] = tileDecoded(image);
        }
        // Sent after the result is stored, and for failures too, so that a repaint finds either
        // the picture or the failure.
        emit loaded(source);
    });
}

// The 56 × 56 rounded picture box.
class CartItemTile::Picture final : public QWidget
{
public:
    // Asking before connecting misses nothing: files are ready on return, and a download finishes
    // later through the event loop.
    Picture(const QString &source, CartImageCache &images, QWidget *parent)
        : QWidget(parent), m_source(source), m_images(&images)
    {
        setFixedSize(kTilePictureSize, kTilePictureSize);
        if (!CartImageCache::isLoadable(source))
            return;
        m_loadable = true;
        images.request(source);
        // The cache announces every source to every box, so each one repaints only for its own.
        connect(&images, &CartImageCache::loaded, this, [this](const QString &loaded) {
            if (loaded == m_source)
                update();
        });
    }

    bool showsProductIcon() const { return !m_loadable; }

protected:
    // Without a usable source the product icon is drawn. While loading only the muted box shows,
    // and after a failure the picture icon is added.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const AppColors &k = AppThemeContext::colors(this);
        const QRectF box(rect());
        QPainterPath rounded;
        rounded.addRoundedRect(box, 10, 10);
        painter.fillPath(rounded, k.muted);
        const QRectF iconBox(box.center().x() - 12, box.center().y() - 12, 24, 24);
        if (!m_loadable) {
            AppIcons::paint(painter, AppIconName::inventory, iconBox, k.mutedForeground);
            return;
        }
        const QImage image = m_images ? m_images->image(m_source) : QImage();
        if (image.isNull()) {
            if (m_images && m_images->failed(m_source))
                AppIcons::paint(painter, AppIconName::image, iconBox, k.mutedForeground);
            return;
        }
        painter.setClipPath(rounded);
        // The picture fills the box and the overflow is clipped: 400 × 300 is scaled to about 74.7
        // × 56 and starts about 9.3 left of the box, so both sides lose the same.
        const QSizeF scaled =
            QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(box.center().x() - scaled.width() / 2,
                                 box.center().y() - scaled.height() / 2, scaled.width(),
                                 scaled.height()),
                          image);
    }

private:
    QString m_source;
    QPointer<CartImageCache> m_images;
    bool m_loadable = false;
};

// An empty `onStep` means that the quantity cannot be changed. A missing name shows as "Error" and
// a missing price counts as 0.
CartItemTile::CartItemTile(const CartItem &line, CartImageCache &images,
                           std::function<void(double newQuantity)> onStep, QWidget *parent)
    : QWidget(parent), m_line(line)
{
    setObjectName(u"CartItemTile"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    m_picture = new Picture(line.productImage.value_or(QString()), images, this);
    row->addWidget(m_picture, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new KitLabel(line.productName.value_or(u"Error"_s), &AppTextTheme::labelLarge, nullptr,
                          this);
    m_name->setObjectName(u"tileName"_s);
    elideOneLine(m_name, m_name->text());
    texts->addWidget(m_name);
    const double unitPrice = line.productPrice.value_or(0);
    // The line's total comes first, then the price of one: 3 at 12.50 show 37.50 and 12.50.
    m_amounts = new KitLabel(AppFormat::money(unitPrice * line.quantity) + u"  ·  "_s +
                                 AppFormat::money(unitPrice) + u" c/u"_s,
                             &AppTextTheme::bodySmall, &AppColors::mutedForeground, this);
    m_amounts->setTabular(true);
    texts->addWidget(m_amounts);
    if (line.prescriptionRequired) {
        const QString number = line.prescriptionNumber.value_or(QString());
        // A number made only of spaces counts as missing. Otherwise it is shown as stored, so
        // "A-15" gives "Receta: A-15".
        m_prescriptionBadge =
            number.trimmed().isEmpty() ? u"Requiere receta"_s : u"Receta: "_s + number;
        auto *badge =
            new AppBadge(m_prescriptionBadge, AppBadgeVariant::warning, std::nullopt, this);
        badge->setObjectName(u"prescriptionBadge"_s);
        texts->addSpacing(4);
        texts->addWidget(badge, 0, Qt::AlignLeft);
    }
    row->addLayout(texts, 1);

    // Checked before the callback, so a gift has no stepper even when one is passed.
    if (line.isPromoGift) {
        m_giftBadge = u"Regalo x"_s + formatQuantity(line.quantity);
        row->addWidget(new AppBadge(m_giftBadge, AppBadgeVariant::success, AppIconName::gift, this),
                       0, Qt::AlignVCenter);
        return;
    }
    if (!onStep) {
        // A line that is charged as it came: its quantity, not a stepper.
        auto *fixed = new KitLabel(u"× "_s + formatQuantity(line.quantity),
                                   &AppTextTheme::labelLarge, nullptr, this);
        fixed->setObjectName(u"tileQuantity"_s);
        fixed->setTabular(true);
        row->addWidget(fixed, 0, Qt::AlignVCenter);
        return;
    }
    auto *stepper = new QWidget(this);
    auto *steps = new QHBoxLayout(stepper);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(2);
    m_minus =
        kitIconButton(AppIconName::remove, 18, u"Quitar uno"_s, &AppColors::foreground, stepper);
    m_plus = kitIconButton(AppIconName::add, 18, u"Agregar uno"_s, &AppColors::foreground, stepper);
    auto *quantity =
        new KitLabel(formatQuantity(line.quantity), &AppTextTheme::labelLarge, nullptr, stepper);
    quantity->setObjectName(u"tileQuantity"_s);
    quantity->setTabular(true);
    quantity->setAlignment(Qt::AlignCenter);
    quantity->setMinimumWidth(32);
    steps->addWidget(m_minus);
    steps->addWidget(quantity);
    steps->addWidget(m_plus);
    row->addWidget(stepper, 0, Qt::AlignVCenter);
    // The quantity is fixed when the tile is built: at 2.5 the buttons report 1.5 and 3.5 on every
    // click until a new tile replaces this one. At 1 the minus button reports 0, and the callback
    // decides what that means.
    const double current = line.quantity;
    connect(m_minus, &QToolButton::clicked, this, [onStep, current] { onStep(current - 1); });
    connect(m_plus, &QToolButton::clicked, this, [onStep, current] { onStep(current + 1); });
}

// Reads the tooltip, not the label's text, which may be shortened to fit; it relies on
// elideOneLine() having put the full name there.
QString CartItemTile::nameText() const
{
    return m_name->toolTip();
}

QString CartItemTile::amountsText() const
{
    return m_amounts->text();
}

QString CartItemTile::prescriptionBadgeText() const
{
    return m_prescriptionBadge;
}

QString CartItemTile::giftBadgeText() const
{
    return m_giftBadge;
}

// True only for a source that isLoadable() refused; a picture that failed to load has its own icon
// and does not count.
bool CartItemTile::showsProductIcon() const
{
    return m_picture->showsProductIcon();
}
