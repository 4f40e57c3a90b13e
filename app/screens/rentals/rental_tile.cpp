/*
 * Holds the pieces of a contract list: the tile of one contract, the box shown with a message, and
 * the tab bar with counts. The tile builds its labels once in the constructor and keeps them in
 * m_labels, from which texts() reads them back. The tab bar has no child widgets: layoutFor()
 * works out the tab rectangles for a width, and painting, clicks, row count and height all use it,
 * so they agree with each other. A new count or width goes through fitRows(), which sets the bar's
 * height to the rows needed.
 */
#include "app/screens/rentals/rental_tile.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_badge.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kTabPadding = 14;
constexpr int kPillGap = 6;
constexpr int kTabRowHeight = 46;

QFont tileTabFont(const QWidget *widget, const bool on)
{
    QFont font = AppThemeContext::text(widget).labelLarge.font();
    font.setWeight(on ? QFont::DemiBold : QFont::Medium);
    return font;
}

QFont tilePillFont(const QWidget *widget)
{
    QFont font = AppThemeContext::text(widget).labelSmall.font();
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

std::pair<QString, AppBadgeVariant> rentalEstadoBadge(const Rental &renta)
{
    // The late flag counts only while the contract is entregada; with any other status the flag is
    // ignored and the status gives the badge.
    if (renta.atrasada && renta.estado == RentalStatus::entregada)
        return {u"Atrasada"_s, AppBadgeVariant::destructive};
    switch (renta.estado) {
    case RentalStatus::reservada:
        return {label(renta.estado), AppBadgeVariant::secondary};
    case RentalStatus::entregada:
        return {label(renta.estado), AppBadgeVariant::warning};
    case RentalStatus::devuelta:
        return {label(renta.estado), AppBadgeVariant::success};
    // The cancelled status leaves the switch for the return below, which also covers a value
    // outside the enum. With no default case, a compiler can warn when a new status is not
    // handled.
    case RentalStatus::cancelada:
        break;
    }
    return {label(renta.estado), AppBadgeVariant::outline};
}

RentalTile::RentalTile(const Rental &renta, std::function<void()> onTap, QWidget *parent)
    : rentalui::TapRow(parent), m_renta(renta)
{
    setObjectName(u"RentalTile"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(3);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *folio = new KitLabel(renta.folio, &AppTextTheme::titleSmall, &AppColors::foreground);
    // With the Ignored policy a long folio is cut to the space there is and does not widen the
    // tile. The stretch of 1 keeps the badge at the right edge.
    folio->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(folio, 1);
    const auto [badgeText, variant] = rentalEstadoBadge(renta);
    m_badge = badgeText;
    top->addWidget(new AppBadge(badgeText, variant));
    column->addLayout(top);
    m_labels.append(folio);

    // Adds one muted line to the tile and to m_labels. The tooltip repeats the whole text because
    // the label may get less width than it needs.
    const auto line = [this, column](const QString &text) {
        auto *label = new KitLabel(text, &AppTextTheme::bodySmall, &AppColors::mutedForeground);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setToolTip(text);
        m_labels.append(label);
        column->addWidget(label);
        return label;
    };
    // A name made only of spaces counts as empty and gets the general text. The phone is added in
    // both cases.
    const QString cliente = renta.clienteNombre.trimmed();
    QString who = cliente.isEmpty() ? u"Público en general"_s : cliente;
    if (!renta.clienteTelefono.isEmpty())
        who += u" · "_s + renta.clienteTelefono;
    line(who);
    line(renta.fechasLegibles
             ? AppFormat::dateTime(renta.inicio) + u" → "_s + AppFormat::dateTime(renta.fin)
             : u"Fechas no disponibles"_s);

    // Only lines of type "articulo" count as pieces: articles of 10 and 2 plus a charge of 1 give
    // 12.
    double piezas = 0;
    for (const RentalLine &l : renta.detalles) {
        if (l.tipo == u"articulo"_s)
            piezas += l.cantidad;
    }
    auto *bottom = new QHBoxLayout;
    auto *pieces =
        new KitLabel(AppFormat::number(piezas) + u" piezas · "_s + QString::number(renta.dias) +
                         (renta.dias == 1 ? u" día"_s : u" días"_s),
                     &AppTextTheme::bodySmall, &AppColors::mutedForeground);
    m_labels.append(pieces);
    bottom->addWidget(pieces, 1);
    auto *total = new KitLabel(AppFormat::money(renta.total), &AppTextTheme::bodyMedium,
                               &AppColors::foreground);
    total->setTabular(true);
    m_labels.append(total);
    bottom->addWidget(total);
    column->addLayout(bottom);
    // A cancelled contract does not show an amount due, even if one is still recorded.
    if (renta.pendiente > 0 && renta.estado != RentalStatus::cancelada) {
        auto *due = new KitLabel(u"Pendiente "_s + AppFormat::money(renta.pendiente),
                                 &AppTextTheme::bodySmall, &AppColors::warning);
        due->setWeight(600);
        due->setAlignment(Qt::AlignRight);
        m_labels.append(due);
        column->addWidget(due);
    }
    setOnTap(std::move(onTap));
}

// The badge is not a KitLabel and so is missing from m_labels. It goes in at index 1, right after
// the folio, which the constructor adds first; adding a label before the folio would shift this
// order.
QStringList RentalTile::texts() const
{
    QStringList out;
    for (const KitLabel *label : m_labels)
        out.append(label->text());
    out.insert(1, m_badge);
    return out;
}

RentalVacioBox::RentalVacioBox(const QString &texto, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"RentalVacioBox"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 20, 16, 20);
    m_label = new KitLabel(texto, &AppTextTheme::bodyMedium, &AppColors::mutedForeground);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label, 1);
}

QString RentalVacioBox::texto() const
{
    return m_label->text();
}

void RentalVacioBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppThemeContext::colors(this).border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

RentalsTabBar::RentalsTabBar(QList<Tab> tabs, QWidget *parent)
    : QWidget(parent), m_tabs(std::move(tabs))
{
    setObjectName(u"RentalsTabBar"_s);
    // Tabs that do not fit the width go on to a second row: a tab cut at the edge reads as
    // broken ("Reservad…") on a phone-sized window.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Makes layouts ask heightForWidth(), so the room given to the bar follows the number of rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
}

// A missing index or an unchanged count does nothing. A real change alters the tab's width, which
// can move tabs to another row, so the height is fitted again before the repaint.
void RentalsTabBar::setConteo(const int index, const std::optional<qint64> conteo)
{
    if (index < 0 || index >= m_tabs.size() || m_tabs[index].conteo == conteo)
        return;
    m_tabs[index].conteo = conteo;
    updateGeometry();
    fitRows();
    update();
}

// Both clicks and callers come through here. Choosing the current tab again emits nothing, and
// m_current is set before the signal so that a slot already sees the new tab.
void RentalsTabBar::setCurrent(const int index)
{
    if (index == m_current || index < 0 || index >= m_tabs.size())
        return;
    m_current = index;
    update();
    emit currentChanged(index);
}

// An empty text means no pill, for tabWidth() as well as for paintEvent(). An unknown count, zero
// and a negative one all give it.
QString RentalsTabBar::pill(const int index) const
{
    if (index < 0 || index >= m_tabs.size())
        return {};
    const std::optional<qint64> &conteo = m_tabs[index].conteo;
    return conteo && *conteo > 0 ? QString::number(*conteo) : QString();
}

int RentalsTabBar::tabWidth(const int index) const
{
    // Measured in the heavier font of the selected tab for every tab, so that changing the
    // selection does not shift the tabs or move one to another row.
    const QFont font = tileTabFont(this, true);
    int width = QFontMetrics(font).horizontalAdvance(m_tabs[index].texto) + 2 * kTabPadding;
    const QString count = pill(index);
    // A text of 60 px gives 60 + 28 = 88; a count 12 px wide adds 6 + 12 + 14, for 120 in all. The
    // 14 is the pill's inner padding and must match the one in paintEvent().
    if (!count.isEmpty())
        width += kPillGap + QFontMetrics(tilePillFont(this)).horizontalAdvance(count) + 14;
    return width;
}

QList<QRect> RentalsTabBar::layoutFor(const int width) const
{
    QList<QRect> boxes;
    int x = 0;
    int row = 0;
    for (int i = 0; i < m_tabs.size(); ++i) {
        const int w = tabWidth(i);
        // With a width of 300 and three tabs of 120, the third would end at 360, so it starts the
        // second row at y 46. The x > 0 test keeps a tab wider than the bar from leaving an empty
        // row before it.
        if (x > 0 && x + w > width) {
            x = 0;
            ++row;
        }
        boxes.append(QRect(x, row * kTabRowHeight, w, kTabRowHeight));
        x += w;
    }
    return boxes;
}

QRect RentalsTabBar::tabRect(const int index) const
{
    const QList<QRect> boxes = layoutFor(width());
    return index >= 0 && index < boxes.size() ? boxes[index] : QRect();
}

int RentalsTabBar::rows() const
{
    const QList<QRect> boxes = layoutFor(width());
    // bottom() is the last pixel inside the box: for a second row it is 91, and 91 / 46 + 1 gives
    // 2. A bar without tabs counts as one row, as it does in heightForWidth().
    return boxes.isEmpty() ? 1 : boxes.last().bottom() / kTabRowHeight + 1;
}

bool RentalsTabBar::hasHeightForWidth() const
{
    return true;
}

int RentalsTabBar::heightForWidth(const int width) const
{
    const QList<QRect> boxes = layoutFor(width);
    return boxes.isEmpty() ? kTabRowHeight : boxes.last().bottom() + 1;
}

// The preferred width holds all tabs in one row; the minimum below is the widest tab, which lets
// the bar shrink until each tab has its own row.
QSize RentalsTabBar::sizeHint() const
{
    int width = 0;
    for (int i = 0; i < m_tabs.size(); ++i)
        width += tabWidth(i);
    return QSize(width, kTabRowHeight);
}

QSize RentalsTabBar::minimumSizeHint() const
{
    int widest = 0;
    for (int i = 0; i < m_tabs.size(); ++i)
        widest = std::max(widest, tabWidth(i));
    return QSize(widest, kTabRowHeight);
}

void RentalsTabBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitRows();
}

void RentalsTabBar::fitRows()
{
    // The rows follow the width and the pills: the bar takes their height.
    const int rowsHeight = heightForWidth(width());
    // Setting the height causes another resize event, which comes back here and stops because the
    // height already matches.
    if (rowsHeight != height())
        setFixedHeight(rowsHeight);
}

void RentalsTabBar::paintEvent(QPaintEvent *)
{
    const AppColors &k = AppThemeContext::colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QRect> boxes = layoutFor(width());
    // The divider under each row is painted first, so the marker of the selected tab covers it.
    for (int row = 0; row < rows(); ++row)
        painter.fillRect(QRect(0, (row + 1) * kTabRowHeight - 1, width(), 1), k.border);
    for (int i = 0; i < m_tabs.size(); ++i) {
        const QRect box = boxes[i];
        const bool on = i == m_current;
        const QFont font = tileTabFont(this, on);
        painter.setFont(font);
        painter.setPen(on ? k.foreground : k.mutedForeground);
        // Measured in the font the tab is really drawn with, so the pill stays right beside the
        // text. An unselected tab has the spare width at its right end.
        const int textWidth = QFontMetrics(font).horizontalAdvance(m_tabs[i].texto);
        const QRect textBox(box.left() + kTabPadding, box.top(), textWidth, box.height() - 2);
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, m_tabs[i].texto);
        const QString count = pill(i);
        if (!count.isEmpty()) {
            const QFont pillFont = tilePillFont(this);
            const int w = QFontMetrics(pillFont).horizontalAdvance(count) + 14;
            // Text and pill are both centred in the row's height less 2 px: in a row of 46 the
            // pill starts at (44 - 20) / 2 = 12.
            const QRectF pillBox(textBox.right() + kPillGap,
                                 box.top() + (box.height() - 2 - 20) / 2.0, w, 20);
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_tabs[i].alerta ? k.destructive : k.muted);
            painter.drawRoundedRect(pillBox, 10, 10);
            painter.setFont(pillFont);
            painter.setPen(m_tabs[i].alerta ? k.destructiveForeground : k.mutedForeground);
            painter.drawText(pillBox, Qt::AlignCenter, count);
        }
        if (on)
            painter.fillRect(QRect(box.left() + 8, box.bottom() - 2, box.width() - 16, 3),
                             k.primary);
    }
}

// The point of release decides the tab, tested against the same rectangles that are painted. A
// release beside the tabs changes nothing.
void RentalsTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    const QList<QRect> boxes = layoutFor(width());
    for (int i = 0; i < boxes.size(); ++i) {
        if (boxes[i].contains(event->position().toPoint())) {
            setCurrent(i);
            return;
        }
    }
}
