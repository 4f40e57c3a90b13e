/*
 * Hand-painted and hand-arranged widgets for a form in steps: a thin progress bar, a selectable
 * tile, a bordered review of label and value rows, a wrapping row and a stack that shows one page
 * at a time. The bar and the tile keep a small state, repaint when it changes and read the theme
 * again at each paint. The wrapping row and the stack have no QLayout: they place their children
 * themselves and call updateGeometry() when their needs change, so that the parent's layout asks
 * again for the height at the width it gives them.
 */
#include "app/screens/registration/registration_parts.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/screens/registration/account_glyphs.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/kit_label.h"

namespace {

// Google's mark: a ring in its four colours with the bar of the G.
void paintGoogleMark(QPainter &p, const QRectF &box)
{
    // The mark is designed on a 24-unit grid and s scales it to the box: at a width of 48, s is 2.
    // The pen is centred on the ring, so the stroke spans 1.8 to 22.2 units and stays inside the
    // box.
    const double s = box.width() / 24.0;
    const QRectF ring(box.x() + 3.5 * s, box.y() + 3.5 * s, 17 * s, 17 * s);
    QPen pen(Qt::black, 3.4 * s);
    // Flat ends stop exactly at the arc's angle; the default square cap would run into the next
    // colour and into the opening of the G.
    pen.setCapStyle(Qt::FlatCap);
    // Degrees, counter-clockwise from three o'clock. Each arc starts where the one before it ends
    // (40 + 105 = 145, 145 + 75 = 220, 220 + 100 = 320, 320 + 40 = 360), which leaves 0 to 40
    // open.
    const struct
    {
        QRgb color;
        int from;
        int span;
    } arcs[] = {
        {0xEA4335, 40, 105}, {0xFBBC05, 145, 75}, {0x34A853, 220, 100}, {0x4285F4, 320, 40}};
    p.setBrush(Qt::NoBrush);
    for (const auto &arc : arcs) {
        pen.setColor(QColor::fromRgb(arc.color));
        p.setPen(pen);
        // drawArc() counts in sixteenths of a degree, so 40 becomes 640.
        p.drawArc(ring, arc.from * 16, arc.span * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(0x4285F4));
    // The bar is centred on the ring's middle (10.3 + 3.4 / 2 = 12) and ends at 20.5, on the
    // ring's centre line, where the blue arc meets it.
    p.drawRect(QRectF(box.x() + 12 * s, box.y() + 10.3 * s, 8.5 * s, 3.4 * s));
}

} // namespace

StepProgress::StepProgress(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Stores the value as given, so value() may answer something outside 0 to 1; only the painting
// clamps it.
void StepProgress::setValue(const double value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void StepProgress::paintEvent(QPaintEvent *)
{
    const AppColors &c = AppThemeContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track(rect());
    const double radius = track.height() / 2;
    p.setBrush(c.muted);
    p.drawRoundedRect(track, radius, radius);
    p.setBrush(c.primary);
    // The fill is a share of the track's width: 0.4 on a 300-wide bar paints 120. Clamping keeps
    // it within the track.
    p.drawRoundedRect(
        QRectF(track.x(), track.y(), track.width() * std::clamp(m_value, 0.0, 1.0), track.height()),
        radius, radius);
}

// The title and subtitle are painted by hand and not set as the button's text, so assistive tools
// get them through the accessible name and description.
_MethodTile::_MethodTile(const Mark mark, const QString &title, const QString &subtitle,
                         QWidget *parent)
    : QAbstractButton(parent), m_mark(mark), m_title(title), m_subtitle(subtitle)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void _MethodTile::setSelected(const bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QString _MethodTile::title() const
{
    return m_title;
}

// Must agree with paintEvent() on fonts, margins and gaps, or the subtitle is cut off or the tile
// stands too high.
int _MethodTile::heightForWidth(const int width) const
{
    const AppTextTheme &text = AppThemeContext::text(this);
    // Margins, icon, check and gaps take 98, so a width of 360 leaves 262 for text. The check's
    // room is counted even when unselected, so choosing a tile doesn't change its height. The
    // floor of 40 keeps the wrapping width positive in a very narrow tile.
    const int textWidth = std::max(40, width - 16 - 24 - 12 - 18 - 12 - 16);
    const int title = QFontMetrics(text.labelLarge.font()).height();
    const int subtitle =
        QFontMetrics(text.bodySmall.font())
            .boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, m_subtitle)
            .height();
    // The content is at least as high as the 24-high icon, even with a small font.
    return 16 + std::max(24, title + 2 + subtitle) + 16;
}

QSize _MethodTile::sizeHint() const
{
    return QSize(360, heightForWidth(360));
}

void _MethodTile::paintEvent(QPaintEvent *)
{
    const AppColors &c = AppThemeContext::colors(this);
    const AppTextTheme &text = AppThemeContext::text(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double border = m_selected ? 2.0 : 1.0;
    // A stroke is centred on its path, so the box shrinks by half the border; otherwise the
    // widget's edge would clip the outer half.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setPen(QPen(m_selected ? c.foreground : c.border, border));
    p.setBrush(hasFocus() || underMouse() ? c.accent : c.card);
    p.drawRoundedRect(box, 10, 10);

    const QRect inner = rect().adjusted(16, 16, -16, -16);
    const QRectF icon(inner.x(), inner.center().y() - 12, 24, 24);
    if (m_mark == Mark::google)
        paintGoogleMark(p, icon);
    else
        AccountGlyphs::paint(p, QStringLiteral("mail_outline"), icon, c.foreground);

    const int left = inner.x() + 24 + 12;
    // Only a selected tile gives up width to the check, so an unselected one may wrap its subtitle
    // into fewer lines than were measured.
    const int right = inner.right() - (m_selected ? 18 + 12 : 0);
    const QFont titleFont = text.labelLarge.font();
    const QFont subtitleFont = text.bodySmall.font();
    const int titleHeight = QFontMetrics(titleFont).height();
    const QRect subtitleRect =
        QFontMetrics(subtitleFont)
            .boundingRect(QRect(0, 0, right - left, 1000), Qt::TextWordWrap, m_subtitle);
    // Title, 2 of gap and subtitle are centred as one block, so spare height is shared above and
    // below.
    const int top = inner.center().y() - (titleHeight + 2 + subtitleRect.height()) / 2;
    p.setFont(titleFont);
    p.setPen(c.foreground);
    p.drawText(QRect(left, top, right - left, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               m_title);
    p.setFont(subtitleFont);
    p.setPen(c.mutedForeground);
    p.drawText(QRect(left, top + titleHeight + 2, right - left, subtitleRect.height()),
               Qt::AlignLeft | Qt::TextWordWrap, m_subtitle);
    if (m_selected) {
        AccountGlyphs::paint(p, QStringLiteral("check"),
                             QRectF(inner.right() - 18, inner.center().y() - 9, 18, 18),
                             c.foreground);
    }
}

// An empty value is replaced by "-" here, once, so value() answers the dash too.
_SummaryRow::_SummaryRow(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent),
      m_label(new KitLabel(label, &AppTextTheme::bodyMedium, &AppColors::mutedForeground, this)),
      m_value(new KitLabel(value.isEmpty() ? QStringLiteral("-") : value, &AppTextTheme::bodyMedium,
                           &AppColors::foreground, this))
{
    auto *row = new QHBoxLayout(this);
    // The extra 1 at the bottom is the line that paintEvent() fills with the rule.
    row->setContentsMargins(0, 12, 0, 13);
    row->setSpacing(12);
    row->addWidget(m_label, 0, Qt::AlignTop);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_value->setWordWrap(true);
    row->addWidget(m_value, 1);
}

QString _SummaryRow::label() const
{
    return m_label->text();
}

QString _SummaryRow::value() const
{
    return m_value->text();
}

void _SummaryRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), AppThemeContext::colors(this).border);
}

_ReviewBox::_ReviewBox(const Rows &rows, const QString &note, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(
        new KitLabel(QStringLiteral("Revisar datos"), &AppTextTheme::titleMedium, nullptr, this));
    // This inner layout holds only the rows, between the heading and the note, so setRows() can
    // empty it without touching either. It must exist before setRows() is called.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    column->addLayout(m_rows);
    column->addSpacing(12);
    auto *noteLabel = new KitLabel(note, &AppTextTheme::bodyMedium, nullptr, this);
    noteLabel->setWordWrap(true);
    column->addWidget(noteLabel);
    setRows(rows);
}

void _ReviewBox::setRows(const Rows &rows)
{
    // takeAt() hands over the item but not its widget, so both are deleted. Deleting at once, not
    // later, keeps old rows out of the findChildren() search in valueOf().
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto &[label, value] : rows)
        m_rows->addWidget(new _SummaryRow(label, value, this));
}

QString _ReviewBox::valueOf(const QString &label) const
{
    // With duplicate labels the first row found answers.
    for (const _SummaryRow *row : findChildren<_SummaryRow *>()) {
        if (row->label() == label)
            return row->value();
    }
    return {};
}

void _ReviewBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppThemeContext::colors(this).border, 1.0));
    p.setBrush(Qt::NoBrush);
    // Insetting by half a pixel puts the 1-wide pen on whole pixels and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

WrapRow::WrapRow(const int spacing, const int lineSpacing, QWidget *parent)
    : QWidget(parent), m_spacing(spacing), m_lineSpacing(lineSpacing)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void WrapRow::addItem(QWidget *item)
{
    // setParent() hides a widget, hence the show() below. The row owns the item from here on, and
    // m_items keeps a plain pointer, so items should leave through clear().
    item->setParent(this);
    m_items.append(item);
    item->show();
    updateGeometry();
}

void WrapRow::clear()
{
    qDeleteAll(m_items);
    m_items.clear();
    updateGeometry();
}

// Measures and places with the same walk, so the reported height matches the result. With spacing
// 8, line spacing 8 and width 200, three items of 90 by 30 go to x 0 and 98, then to x 0 on a line
// at y 38; the answer is 68. Without items it is 0.
int WrapRow::arrange(const int width, const bool apply) const
{
    int x = 0;
    int y = 0;
    int line = 0;
    for (QWidget *item : m_items) {
        // isHidden() is true only for an item hidden itself, so measuring also works before the
        // row is on screen.
        if (item->isHidden())
            continue;
        // A widget without a layout may have no size hint: its own size then.
        QSize size = item->sizeHint();
        if (!size.isValid())
            size = item->size();
        size = size.expandedTo(item->minimumSize());
        // An item wider than the row stays on its line when it is the first there; wrapping it
        // would only add an empty line.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += line + m_lineSpacing;
            line = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + m_spacing;
        line = std::max(line, size.height());
    }
    return y + line;
}

int WrapRow::heightForWidth(const int width) const
{
    return arrange(width, false);
}

QSize WrapRow::sizeHint() const
{
    int width = 0;
    for (QWidget *item : m_items)
        width += std::max(item->sizeHint().width(), item->minimumWidth()) + m_spacing;
    // The last item has no gap after it, and max() covers an empty row. The large width keeps the
    // items on one line, which gives the height of the unwrapped row.
    return QSize(std::max(0, width - m_spacing), arrange(10000, false));
}

QSize WrapRow::minimumSizeHint() const
{
    // A minimum width of 0 lets the row be squeezed and wrap; 320 is assumed while it has no
    // width.
    return QSize(0, heightForWidth(width() > 0 ? width() : 320));
}

void WrapRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

bool WrapRow::event(QEvent *event)
{
    // Without a QLayout, a child's changed size hint arrives here as an event: the items are
    // placed again and the parent is told that the height may differ.
    if (event->type() == QEvent::LayoutRequest) {
        arrange(width(), true);
        updateGeometry();
    }
    return QWidget::event(event);
}

FittingStack::FittingStack(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// The first page becomes current and emits currentChanged(0). Later ones are hidden explicitly, or
// they would appear together with the stack.
void FittingStack::addWidget(QWidget *page)
{
    page->setParent(this);
    m_pages.append(page);
    if (m_current < 0)
        setCurrentIndex(0);
    else
        page->hide();
}

void FittingStack::setCurrentIndex(const int index)
{
    // An index of -1, which setCurrentWidget() passes for a page not in the stack, is ignored here
    // too.
    if (index < 0 || index >= m_pages.size() || index == m_current)
        return;
    // The old page is hidden before m_current moves, because currentWidget() reads it.
    if (QWidget *old = currentWidget())
        old->hide();
    m_current = index;
    QWidget *page = m_pages.at(index);
    // Hidden pages miss resizes, so the page gets the present size before it is shown.
    page->setGeometry(rect());
    page->show();
    updateGeometry();
    emit currentChanged(index);
}

void FittingStack::setCurrentWidget(QWidget *page)
{
    setCurrentIndex(static_cast<int>(m_pages.indexOf(page)));
}

QWidget *FittingStack::currentWidget() const
{
    return m_current >= 0 ? m_pages.at(m_current) : nullptr;
}

// Only the current page counts; an empty stack answers an invalid size, which means no preference.
QSize FittingStack::sizeHint() const
{
    const QWidget *page = currentWidget();
    return page ? page->sizeHint() : QSize();
}

QSize FittingStack::minimumSizeHint() const
{
    const QWidget *page = currentWidget();
    return page ? page->minimumSizeHint() : QSize();
}

int FittingStack::heightForWidth(const int width) const
{
    const QWidget *page = currentWidget();
    if (!page)
        return 0;
    // A page with wrapping text answers for the given width; others have one height whatever the
    // width.
    if (page->hasHeightForWidth())
        return page->heightForWidth(width);
    return page->sizeHint().height();
}

void FittingStack::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (QWidget *page = currentWidget())
        page->setGeometry(rect());
}

bool FittingStack::event(QEvent *event)
{
    // A page that changes its size asks for a new layout of the stack's parent.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}
