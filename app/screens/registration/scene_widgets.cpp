/*
 * Paints three moving parts of the creation scene: a cross-fading text, a progress bar and the
 * list of modules being installed. A setter stores the new target and the clock time of the
 * change, and painting derives the picture from the time elapsed since then, so skipped frames do
 * no harm. tick() has to be called repeatedly during a motion: it requests the repaint and answers
 * false once nothing moves any more. With `still` a change appears at its end state without
 * motion.
 */
#include "app/screens/registration/scene_widgets.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include "app/screens/registration/account_glyphs.h"
#include "app/screens/registration/scene_clock.h"
#include "app/screens/registration/scene_easing.h"
#include "app/theme/app_theme.h"

namespace {

// How long a finished module's mark pops in and how long its label takes to change colour.
// setDone() also subtracts these from the present time to make a change look already played out.
constexpr double kPopMs = 700;
constexpr double kLabelMs = 200;

// Alpha is mixed too, which matters because the pending colour is partly transparent.
QColor sceneMix(const QColor &from, const QColor &to, const double t)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                            from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t,
                            from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

// Scales the alpha the colour already has: 0.5 faded by 0.6 gives 0.3.
QColor sceneFaded(const QColor &color, const double opacity)
{
    QColor c = color;
    c.setAlphaF(color.alphaF() * opacity);
    return c;
}

// The corners are fractions of the box, so the tick scales with it. The pen does too, but stays at
// least 1.2 wide: an 11 pixel box gives 1.76.
void sceneCheck(QPainter &p, const QRectF &box, const QColor &color)
{
    const std::array<QPointF, 3> points = {
        QPointF(box.left() + box.width() * 0.2, box.top() + box.height() * 0.52),
        QPointF(box.left() + box.width() * 0.42, box.top() + box.height() * 0.74),
        QPointF(box.left() + box.width() * 0.8, box.top() + box.height() * 0.3)};
    QPen pen(color, std::max(1.2, box.width() * 0.16));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(points.data(), static_cast<int>(points.size()));
}

} // namespace

// A `fixedHeight` of 0 lets the height follow the wrapped text; a positive one keeps the layout
// unchanged when the text changes.
SceneFadeText::SceneFadeText(SceneClock &clock, const Style style, const Token color,
                             const int fixedHeight, QWidget *parent)
    : QWidget(parent), m_clock(clock), m_font((AppThemeContext::text(this).*style).font()),
      m_style(style), m_color(color), m_fixedHeight(fixedHeight)
{
    if (fixedHeight > 0)
        setFixedHeight(fixedHeight);
    else
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QFont SceneFadeText::font() const
{
    return m_font;
}

void SceneFadeText::setText(const QString &text, const bool still)
{
    if (text == m_text)
        return;
    // An empty m_previous means there is nothing to fade from. That is the case for a still change
    // and for the first text, which both appear at once.
    m_previous = still || m_text.isEmpty() ? QString() : m_text;
    m_text = text;
    m_changedAt = m_clock.nowMs();
    m_settled = m_previous.isEmpty();
    setAccessibleName(text);
    if (m_fixedHeight == 0)
        updateGeometry();
    update();
}

bool SceneFadeText::tick()
{
    if (m_settled)
        return false;
    update();
    // The repaint requested above is delivered later, after m_previous is cleared here, so the
    // last frame shows the new text at full strength.
    if (static_cast<double>(m_clock.nowMs() - m_changedAt) >= kFadeMs) {
        m_settled = true;
        m_previous.clear();
    }
    return !m_settled;
}

// Only the new text is measured, not the one fading out. The 10000 pixel height leaves room for
// wrapping, and the result is at least one line, so an empty text still keeps its place.
int SceneFadeText::heightForWidth(const int width) const
{
    if (m_fixedHeight > 0)
        return m_fixedHeight;
    const QFontMetrics metrics(font());
    const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
    const int now =
        metrics.boundingRect(QRect(0, 0, std::max(1, width), 10000), flags, m_text).height();
    return std::max(now, metrics.height());
}

QSize SceneFadeText::sizeHint() const
{
    return QSize(320, heightForWidth(320));
}

void SceneFadeText::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        // The font is a cached copy of the theme's, so it must be fetched again here, and the
        // height depends on it.
        m_font = (AppThemeContext::text(this).*m_style).font();
        updateGeometry();
    }
}

void SceneFadeText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(m_font);
    const QColor color = AppThemeContext::colors(this).*m_color;
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    // The old text is drawn at 1 - t and the new one at t over the same area; halfway through
    // kFadeMs both stand at half opacity. Without a previous text t stays 1.
    double t = 1.0;
    if (!m_previous.isEmpty())
        t = SceneEasing::linear(static_cast<double>(m_clock.nowMs() - m_changedAt), kFadeMs);
    if (!m_previous.isEmpty() && t < 1.0) {
        p.setPen(sceneFaded(color, 1.0 - t));
        p.drawText(rect(), flags, m_previous);
    }
    p.setPen(sceneFaded(color, t));
    p.drawText(rect(), flags, m_text);
}

SceneProgressBar::SceneProgressBar(SceneClock &clock, QWidget *parent)
    : QWidget(parent), m_clock(clock)
{
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Progreso"));
}

// The value on screen now, which differs from the target while the bar moves. A negative
// m_changedAt counts as no motion.
double SceneProgressBar::shown() const
{
    if (m_settled || m_changedAt < 0)
        return m_to;
    const double t = SceneEasing::progress(
        SceneEasing::linear(static_cast<double>(m_clock.nowMs() - m_changedAt), kMoveMs));
    return m_from + (m_to - m_from) * t;
}

void SceneProgressBar::setTarget(const double value, const bool still)
{
    if (value == m_to)
        return;
    // The move starts from where the bar is now, so a new target in mid-move does not make it
    // jump: halfway along the curve from 0.2 to 0.6 it continues from 0.4. shown() must be read
    // before the members below are overwritten.
    m_from = still ? value : shown();
    m_to = value;
    m_changedAt = m_clock.nowMs();
    m_settled = still;
    update();
}

bool SceneProgressBar::tick()
{
    if (m_settled)
        return false;
    update();
    if (static_cast<double>(m_clock.nowMs() - m_changedAt) >= kMoveMs)
        m_settled = true;
    return !m_settled;
}

void SceneProgressBar::paintEvent(QPaintEvent *)
{
    const AppColors &c = AppThemeContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track(rect());
    const double radius = track.height() / 2;
    p.setBrush(c.muted);
    p.drawRoundedRect(track, radius, radius);
    const double value = std::clamp(shown(), 0.0, 1.0);
    if (value <= 0)
        return;
    p.setBrush(c.primary);
    p.drawRoundedRect(QRectF(track.x(), track.y(), track.width() * value, track.height()), radius,
                      radius);
}

_Modulos::_Modulos(SceneClock &clock, QWidget *parent) : QWidget(parent), m_clock(clock)
{
    // -1 stands for "no time recorded"; setDone() writes a stamp only over that value or on a
    // module's first step out of pending.
    m_doneAt.fill(-1);
    m_colourAt.fill(-1);
    m_wasPending.fill(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Instalando en tu base de datos"));
    prepareText();
}

const std::array<QString, _Modulos::kCount> &_Modulos::labels()
{
    static const std::array<QString, kCount> labels = {
        QStringLiteral("Usuarios y permisos"), QStringLiteral("Catálogos"),
        QStringLiteral("Inventario"),          QStringLiteral("Producción"),
        QStringLiteral("Ventas y caja"),       QStringLiteral("Notificaciones"),
        QStringLiteral("Tienda en línea")};
    return labels;
}

const std::array<QString, _Modulos::kCount> &_Modulos::glyphs()
{
    static const std::array<QString, kCount> glyphs = {
        QStringLiteral("group"),         QStringLiteral("sell"),
        QStringLiteral("inventory_2"),   QStringLiteral("factory"),
        QStringLiteral("shopping_cart"), QStringLiteral("notifications"),
        QStringLiteral("storefront")};
    return glyphs;
}

// Modules are finished in list order, so the count of finished ones is also the index of the one
// in progress. With m_done at 2, modules 0 and 1 are done, 2 is in progress and the rest wait; at
// kCount none is in progress.
_Modulos::State _Modulos::stateOf(const int module) const
{
    if (module < m_done)
        return State::done;
    return module == m_done ? State::inProgress : State::pending;
}

void _Modulos::setDone(const int done, const bool still)
{
    if (done == m_done && still == m_still)
        return;
    const qint64 now = m_clock.nowMs();
    m_done = done;
    m_still = still;
    // A jump over several modules stamps them all at the same time. Stamps already set are kept,
    // so a later call does not replay a pop, and a still change is dated back by the full duration
    // so that it shows as finished.
    for (int k = 0; k < kCount; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const State state = stateOf(k);
        if (state == State::done && m_doneAt[i] < 0)
            m_doneAt[i] = still ? now - static_cast<qint64>(kPopMs) : now;
        if (state != State::pending && m_wasPending[i]) {
            m_wasPending[i] = false;
            m_colourAt[i] = still ? now - static_cast<qint64>(kLabelMs) : now;
        }
    }
    m_settled = false;
    update();
}

bool _Modulos::tick()
{
    if (m_settled)
        return false;
    update();
    const qint64 now = m_clock.nowMs();
    bool moving = !m_still && m_done < kCount; // a spinner turns
    for (int k = 0; k < kCount; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (m_doneAt[i] >= 0 && static_cast<double>(now - m_doneAt[i]) < kPopMs)
            moving = true;
        if (m_colourAt[i] >= 0 && static_cast<double>(now - m_colourAt[i]) < kLabelMs)
            moving = true;
    }
    // With the spinner turning, the list does not settle until every module is done, unless it is
    // still.
    m_settled = !moving;
    return moving;
}

int _Modulos::rowHeight() const
{
    return std::max(16, QFontMetrics(m_labelFont).height());
}

void _Modulos::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        // Width alone decides whether prepareText() does its work, so an impossible width forces
        // it after a font change.
        m_preparedWidth = -1;
        prepareText();
        updateGeometry();
    }
}

void _Modulos::prepareText()
{
    if (m_preparedWidth == width())
        return;
    m_preparedWidth = width();
    const AppTextTheme &text = AppThemeContext::text(this);
    m_headingFont = text.labelSmall.font();
    m_labelFont = text.bodySmall.font();
    const QFontMetrics metrics(m_labelFont);
    // Must agree with the label width in paintEvent(): both side paddings (24) and the column gap
    // (12) come off, half of the rest is one column, and 24 goes to the mark. A width of 360
    // leaves 138.
    const int room = (width() - 24 - 12) / 2 - 24;
    for (std::size_t k = 0; k < labels().size(); ++k)
        m_shownLabels[k] = metrics.elidedText(labels()[k], Qt::ElideRight, std::max(0, room));
}

int _Modulos::heightForWidth(const int) const
{
    const int heading = QFontMetrics(m_headingFont).height();
    // Rounds up, so an odd last module gets a row of its own: seven modules take four rows.
    const int rows = (kCount + 1) / 2;
    return 12 + heading + 8 + rows * rowHeight() + (rows - 1) * 6 + 12;
}

QSize _Modulos::sizeHint() const
{
    return QSize(360, heightForWidth(360));
}

void _Modulos::paintEvent(QPaintEvent *)
{
    // Does nothing while the width is unchanged; after a resize it shortens the labels again
    // before they are drawn.
    prepareText();
    const AppColors &c = AppThemeContext::colors(this);
    const qint64 now = m_clock.nowMs();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel border on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(c.border, 1.0));
    p.setBrush(c.card);
    p.drawRoundedRect(box, 10, 10);

    const QRect inner = rect().adjusted(12, 12, -12, -12);
    const int heading = QFontMetrics(m_headingFont).height();
    p.setFont(m_headingFont);
    p.setPen(c.mutedForeground);
    p.drawText(QRect(inner.x(), inner.y(), inner.width(), heading),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Instalando en tu base de datos"));

    const int row = rowHeight();
    const int columnWidth = (inner.width() - 12) / 2;
    const QColor pending = sceneFaded(c.mutedForeground, 0.6);
    for (int k = 0; k < kCount; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // Fills the two columns row by row: module 5 lands in the right column of the third row.
        const int x = inner.x() + (k % 2) * (columnWidth + 12);
        const int y = inner.y() + heading + 8 + (k / 2) * (row + 6);
        const QRectF mark(x, y + (row - 16) / 2.0, 16, 16);
        const State state = stateOf(k);
        if (state == State::done) {
            const double t = SceneEasing::easeOutBack(
                SceneEasing::linear(static_cast<double>(now - m_doneAt[i]), kPopMs));
            // The radius grows from 6.8 to 8 and briefly passes 8, because the curve overshoots 1.
            // Opacity has no such room, so it is clamped.
            const double r = 8 * (0.85 + 0.15 * t);
            p.setOpacity(std::clamp(t, 0.0, 1.0));
            p.setPen(Qt::NoPen);
            p.setBrush(c.success);
            p.drawEllipse(mark.center(), r, r);
            sceneCheck(p, QRectF(mark.center().x() - 5.5, mark.center().y() - 5.5, 11, 11),
                       c.successForeground);
            p.setOpacity(1.0);
        } else if (state == State::inProgress) {
            // The ring is inset by half the pen width, which keeps the stroke inside its 13 pixel
            // box.
            const QRectF ring(mark.center().x() - 6.5 + 0.8, mark.center().y() - 6.5 + 0.8,
                              13 - 1.6, 13 - 1.6);
            QPen pen(c.foreground, 1.6);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // One turn takes 900 ms, so 225 ms give 90 degrees. drawArc() counts sixteenths of a
            // degree, anticlockwise from three o'clock; subtracting the turn makes the
            // three-quarter arc run clockwise from the top.
            const int turn = m_still ? 90 : static_cast<int>((now % 900) * 360 / 900);
            p.drawArc(ring, (90 - turn) * 16, -270 * 16);
        } else {
            AccountGlyphs::paint(p, glyphs()[i], mark.adjusted(1, 1, -1, -1), pending);
        }
        QColor labelColour = state == State::pending ? pending : c.foreground;
        // The label goes from the pending colour to the foreground from the moment its module left
        // pending, independently of the mark's pop.
        if (state != State::pending && m_colourAt[i] >= 0) {
            const double t =
                SceneEasing::linear(static_cast<double>(now - m_colourAt[i]), kLabelMs);
            labelColour = sceneMix(pending, c.foreground, t);
        }
        p.setFont(m_labelFont);
        p.setPen(labelColour);
        p.drawText(QRect(x + 24, y, columnWidth - 24, row), Qt::AlignLeft | Qt::AlignVCenter,
                   m_shownLabels[i]);
    }
}
