/*
 * Draws the animated shop counter and the confetti over it as functions of time: what is stored is
 * when things began, and positions are worked out again at every paint. setState stamps the clock
 * time on pieces whose phase has been reached and starts or stops the loops. tick then marks the
 * moving areas for repaint, and the paint code turns the time since each stamp into offsets,
 * scales and opacities. Both widgets hold a reference to a clock they do not own, so it must
 * outlive them. The owner has to keep calling tick while it returns true, since neither widget has
 * a timer.
 */
#include "app/screens/registration/mostrador.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include "app/screens/registration/scene_clock.h"
#include "app/screens/registration/scene_easing.h"
#include "app/theme/app_theme.h"

namespace {

// A piece's duration is used twice: kEntryMs tells tick when to stop repainting, and the paint
// code passes the same constant to its easing. If the two differ, a piece freezes before its end
// or is repainted for nothing. Both tables below are indexed by Piece, so their rows must follow
// the order of that enum.
constexpr double kFallMs = 700;
constexpr double kSwingMs = 1400;
constexpr double kCableRevealMs = 600;
constexpr double kDrawerMs = 1300;
constexpr double kPaperMs = 1000;
constexpr double kCheckMs = 650;
constexpr double kDatabaseLoopMs = 1400;
constexpr double kCableLoopMs = 1100;
constexpr double kScreenLoopMs = 1600;
// Every second slot is drawn, so 24 slots make a cable of 12 dashes.
constexpr int kCableSlots = 24;

// The first phase that shows each piece.
constexpr std::array<int, _Mostrador::pieceCount> kFromPhase = {
    1, // cable
    1, // database
    0, // counter
    1, // monitor
    3, // scale
    4, // terminal
    5, // paper
    5, // printer
    6, // sign
    2, // header dot
    6, // ready dot
    6, // check
    4, // drawer
};

// How long each piece's entry lasts.
constexpr std::array<double, _Mostrador::pieceCount> kEntryMs = {
    kCableRevealMs, // cable
    kFallMs,        // database
    kFallMs,        // counter
    kFallMs,        // monitor
    kFallMs,        // scale
    kFallMs,        // terminal
    kPaperMs,       // paper
    kFallMs,        // printer
    kSwingMs,       // sign
    kFallMs,        // header dot
    kFallMs,        // ready dot
    kCheckMs,       // check
    kDrawerMs,      // drawer
};

// Multiplies the colour's own alpha instead of replacing it, so a theme colour that is already
// half transparent, drawn at 0.3, ends at 0.15. The clamp keeps the result valid when an
// overshooting animation value is passed in.
QColor mostradorAlpha(const QColor &color, const double opacity)
{
    QColor c = color;
    c.setAlphaF(std::clamp(color.alphaF() * opacity, 0.0, 1.0));
    return c;
}

// The cable's curve at `t`: the cubic Bézier through (268, 48), (268, 74), (236, 50), (214, 66).
QPointF _punto(const double t)
{
    // The four weights add up to 1 for any t. At t = 0 the point is (268, 48), the middle of the
    // database's bottom edge; at t = 1 it is (214, 66), just inside the monitor's right edge, so
    // the cable joins the two and dots running along t go from database to monitor.
    const double u = 1.0 - t;
    const double a = u * u * u;
    const double b = 3 * u * u * t;
    const double c = 3 * u * t * t;
    const double d = t * t * t;
    return QPointF(a * 268 + b * 268 + c * 236 + d * 214, a * 48 + b * 74 + c * 50 + d * 66);
}

// One more point than slots, because slot i is the segment from point i to point i + 1. The points
// are computed on the first call and kept, as the curve never changes in drawing space.
const std::array<QPointF, kCableSlots + 1> &cablePoints()
{
    static const std::array<QPointF, kCableSlots + 1> points = [] {
        std::array<QPointF, kCableSlots + 1> out;
        for (int i = 0; i <= kCableSlots; ++i)
            out[static_cast<std::size_t>(i)] = _punto(static_cast<double>(i) / kCableSlots);
        return out;
    }();
    return points;
}

// A blurred shadow under a rounded box, as a few widening layers.
void softShadow(QPainter &p, const QRectF &box, const double radius, const double alpha,
                const double blur, const double down)
{
    constexpr int layers = 4;
    p.setPen(Qt::NoPen);
    // The layers overlap, so the shadow is darkest near the box and fades outwards. With a blur of
    // 10 they reach 5, 3.75, 2.5 and 1.25 units beyond it. The painter is left with no pen and a
    // shadow brush, so callers set their own afterwards.
    for (int i = layers; i >= 1; --i) {
        const double spread = blur * i / layers / 2.0;
        p.setBrush(QColor(0, 0, 0, static_cast<int>(255 * alpha / layers * 1.3)));
        p.drawRoundedRect(box.adjusted(-spread, -spread, spread, spread).translated(0, down),
                          radius + spread, radius + spread);
    }
}

// A check mark in `box`, drawn with a thick round pen.
void checkMark(QPainter &p, const QRectF &box, const QColor &color)
{
    const std::array<QPointF, 3> points = {
        QPointF(box.left() + box.width() * 0.2, box.top() + box.height() * 0.52),
        QPointF(box.left() + box.width() * 0.42, box.top() + box.height() * 0.74),
        QPointF(box.left() + box.width() * 0.8, box.top() + box.height() * 0.3)};
    // The stroke follows the size of the box, 2.52 for a box of 18, but never drops below 1.2, so
    // a small mark stays visible.
    QPen pen(color, std::max(1.2, box.width() * 0.14));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(points.data(), static_cast<int>(points.size()));
}

// The size is in pixels so that the text is measured in drawing units; the painter's scale then
// shrinks it together with the pill around it.
QFont signFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Geist"), AppTextTheme::kSansFamily});
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    return font;
}

} // namespace

_Mostrador::_Mostrador(SceneClock &clock, QWidget *parent) : QWidget(parent), m_clock(clock)
{
    // -1 means not shown yet. The zero that the array starts with would read as shown at time 0.
    m_shownAt.fill(-1);
    m_settled.fill(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Keeps the 320 by 240 proportions up to full size and never enlarges: a width of 160 gives 120, a
// width of 400 still gives 240. Rounding up keeps the bottom row of a scaled drawing from being
// cut, as with 161, where 120.75 becomes 121.
int _Mostrador::heightForWidth(const int width) const
{
    const double scale = std::min(1.0, width / kWidth);
    return static_cast<int>(std::ceil(kHeight * scale));
}

QSize _Mostrador::sizeHint() const
{
    return QSize(static_cast<int>(kWidth), static_cast<int>(kHeight));
}

double _Mostrador::scaleFactor() const
{
    return std::min(1.0, width() / kWidth);
}

// Uses the same scale and horizontal centring as paintEvent, and the two must stay equal or the
// repaint areas and outside callers would miss the drawing. In a widget 400 wide the scale is 1
// and the drawing starts at x = 40.
QPointF _Mostrador::toWidget(const QPointF &point) const
{
    const double s = scaleFactor();
    const double left = (width() - kWidth * s) / 2.0;
    return QPointF(left + point.x() * s, point.y() * s);
}

void _Mostrador::setState(const int phase, const bool building, const bool still)
{
    const qint64 now = m_clock.nowMs();
    m_still = still;
    if (phase != m_phase) {
        m_phase = phase;
        // Goes through all pieces, not just those of the new phase, so a jump from phase 1 to 4
        // also brings in the pieces of 2 and 3, all starting now. A piece already stamped keeps
        // its time, so repeating a phase or going back neither replays nor hides it.
        for (int piece = 0; piece < pieceCount; ++piece) {
            if (m_shownAt[piece] < 0 && phase >= kFromPhase[piece]) {
                m_shownAt[piece] = now;
                // Without animations the piece counts as settled at once, so tick has nothing to
                // do for it and the update below is what shows it.
                m_settled[piece] = still;
            }
        }
    }
    m_building = building;
    const bool loop = building && !still;
    // The start time is set only when the loop was not running, so repeated calls while building
    // do not make it jump back to its beginning.
    if (loop && m_loopStart < 0) {
        m_loopStart = now;
        m_loopSettled = false;
    } else if (!loop && m_loopStart >= 0) {
        // A stopped loop draws its pieces at rest.
        m_loopStart = -1;
        m_loopSettled = false;
    }
    update();
}

// Places in drawing space, used both for painting and for the repaint areas in tick. The monitor,
// scale, terminal and printer all end at y = 150, the top of the counter, so they stand on it.
// Parts drawn inside another piece, such as the drawer or the check, give that piece's place; the
// sign's is a wide area that leaves room for its swing.
QRectF _Mostrador::placeOf(const Piece piece) const
{
    switch (piece) {
    case cable:
        return QRectF(205, 38, 72, 42);
    case database:
        return QRectF(251, 12, 34, 36);
    case counter:
    case drawer:
        return QRectF(30, 150, 260, 70);
    case monitor:
    case headerDot:
    case readyDot:
    case check:
        return QRectF(105, 50, 110, 100);
    case scale:
        return QRectF(42, 128, 50, 22);
    case terminal:
        return QRectF(222, 114, 22, 36);
    case paper:
        return QRectF(257, 106, 20, 22);
    case printer:
        return QRectF(250, 128, 34, 22);
    case sign:
        return QRectF(60, -40, 200, 90);
    case pieceCount:
        break;
    }
    return {};
}

bool _Mostrador::tick()
{
    const qint64 now = m_clock.nowMs();
    const double s = scaleFactor();
    const QPointF origin = toWidget(QPointF(0, 0));
    bool moving = false;
    const auto dirty = [&](const QRectF &place, const double margin) {
        // The extra 30 above and below covers the entry, in which pieces start up to 30 units from
        // their place. A smaller allowance would leave traces of earlier frames behind.
        const QRectF r = place.adjusted(-margin, -margin - 30, margin, margin + 30);
        update(QRectF(origin.x() + r.x() * s, origin.y() + r.y() * s, r.width() * s, r.height() * s)
                   .toAlignedRect());
    };
    for (int i = 0; i < pieceCount; ++i) {
        const auto piece = static_cast<Piece>(i);
        if (m_shownAt[i] < 0 || m_settled[i])
            continue;
        // One more frame after the entry ends, so it rests exactly in place.
        if (now - m_shownAt[i] >= kEntryMs[i])
            m_settled[i] = true;
        else
            moving = true;
        dirty(placeOf(piece), 12);
    }
    // After a stop this runs one more time with m_loopStart already at -1: it repaints the looping
    // pieces at rest, marks them settled and does not report movement.
    if (m_loopStart >= 0 || !m_loopSettled) {
        if (m_loopStart < 0)
            m_loopSettled = true;
        else
            moving = true;
        dirty(placeOf(database), 14);
        dirty(placeOf(cable), 8);
        dirty(placeOf(monitor), 0);
    }
    return moving;
}

// Needs a piece that has been shown: with a stamp of -1 the elapsed time would be meaningless, so
// callers test m_shownAt first.
double _Mostrador::entry(const Piece piece, const qint64 now, const double durationMs) const
{
    if (m_still)
        return 1.0;
    return SceneEasing::linear(static_cast<double>(now - m_shownAt[piece]), durationMs);
}

// A sawtooth from 0 up to but not including 1, or -1 when no loop runs, which callers take as the
// sign to draw at rest. With a period of 1100, 2500 ms after the start gives 300 / 1100, about
// 0.27.
double _Mostrador::loopValue(const qint64 now, const double periodMs) const
{
    if (m_loopStart < 0)
        return -1;
    return std::fmod(static_cast<double>(now - m_loopStart), periodMs) / periodMs;
}

bool _Mostrador::enterFalling(QPainter &p, const Piece piece, const double drop,
                              const qint64 now) const
{
    if (m_shownAt[piece] < 0)
        return false;
    // t may pass 1 on its way to rest. With a drop of -28 the piece starts 28 units above its
    // place, and at t = 1.1 it is 2.8 units below it and slightly enlarged. Opacity cannot exceed
    // 1, so it is clamped while the movement is not.
    const double t = SceneEasing::easeOutBack(entry(piece, now, kFallMs));
    const QRectF place = placeOf(piece);
    const QPointF centre = place.center();
    p.setOpacity(std::clamp(t, 0.0, 1.0));
    p.translate(centre.x(), centre.y() + drop * (1.0 - t));
    const double scale = 0.85 + 0.15 * t;
    p.scale(scale, scale);
    // The painter stays moved and scaled for the caller, which draws at the normal coordinates;
    // paintEvent resets it before the next piece.
    p.translate(-centre.x(), -centre.y());
    return true;
}

void _Mostrador::paintEvent(QPaintEvent *)
{
    const qint64 now = m_clock.nowMs();
    const AppColors &c = AppThemeContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = scaleFactor();
    p.translate((width() - kWidth * s) / 2.0, 0);
    p.scale(s, s);
    // Pieces change the transform and the opacity freely, so both are put back before each one.
    // Clipping is not reset here: a piece that clips must undo it itself.
    const QTransform base = p.transform();

    // Floor shadow.
    p.setPen(Qt::NoPen);
    p.setBrush(mostradorAlpha(c.foreground, 0.08));
    p.drawEllipse(QRectF(40, kHeight - 4 - 12, 240, 12));

    const auto piece = [&](auto &&draw) {
        p.setTransform(base);
        p.setOpacity(1.0);
        draw();
    };
    // Painted from back to front: the database and the monitor come after the cable and hide its
    // two ends.
    piece([&] { paintCable(p, c, now); });
    piece([&] { paintDatabase(p, c, now); });
    piece([&] { paintCounter(p, c, now); });
    piece([&] { paintMonitor(p, c, now); });
    piece([&] {
        if (enterFalling(p, scale, -28, now))
            paintScale(p, c);
    });
    piece([&] {
        if (enterFalling(p, terminal, -28, now))
            paintTerminal(p, c);
    });
    piece([&] { paintPaper(p, c, now); });
    piece([&] {
        if (enterFalling(p, printer, -28, now))
            paintPrinter(p, c);
    });
    piece([&] { paintSign(p, c); });
}

void _Mostrador::paintCable(QPainter &p, const AppColors &c, const qint64 now) const
{
    if (m_shownAt[cable] < 0)
        return;
    const double reveal = entry(cable, now, kCableRevealMs);
    const auto &points = cablePoints();
    QPen pen(mostradorAlpha(c.foreground, 0.3), 1.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    for (int slot = 0; slot < kCableSlots; slot += 2) {
        // Dashes appear from the database end. At a reveal of 0.5 the limit is 12, so slots 0 to
        // 10 give six dashes; at 0 none is drawn.
        if (slot >= reveal * kCableSlots)
            break;
        p.drawLine(points[static_cast<std::size_t>(slot)],
                   points[static_cast<std::size_t>(slot + 1)]);
    }
    const double v = loopValue(now, kCableLoopMs);
    if (v < 0)
        return;
    p.setPen(Qt::NoPen);
    for (int k = 0; k < 3; ++k) {
        // Three dots a third of the way apart, wrapping round at the end. The sine makes each one
        // fade in as it leaves the database and out as it reaches the monitor, which hides the
        // jump back to the start.
        const double g = std::fmod(k / 3.0 + v, 1.0);
        const double b = std::sin(std::numbers::pi * g);
        const QPointF at = _punto(SceneEasing::easeInOut(g));
        // A soft halo (radius 4, blurred) under the dot.
        for (const auto &[radius, share] : {std::pair{8.5, 0.2}, {6.5, 0.3}, {4.5, 0.5}}) {
            p.setBrush(mostradorAlpha(c.success, 0.3 * b * share));
            p.drawEllipse(at, radius, radius);
        }
        p.setBrush(mostradorAlpha(c.success, b));
        p.drawEllipse(at, 2.0, 2.0);
    }
}

void _Mostrador::paintDatabase(QPainter &p, const AppColors &c, const qint64 now) const
{
    if (!enterFalling(p, database, -28, now))
        return;
    const QRectF box = placeOf(database);
    const double v = loopValue(now, kDatabaseLoopMs);
    if (v >= 0) {
        // The ring widens from 0.9 to 1.5 times the database while it fades from 0.6 to nothing,
        // so the restart is not seen as a jump. At its widest it reaches 9 units past the box,
        // inside the margin of 14 that tick repaints.
        const double grow = 0.9 + 0.6 * v;
        const QPointF centre = box.center();
        p.setPen(QPen(mostradorAlpha(c.success, 0.6 * (1.0 - v)), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, box.width() / 2 * grow, box.height() / 2 * grow);
    }
    // From the bottom disc to the top one, so that each upper disc overlaps the one below. Every
    // disc lags 0.15 of a loop behind the one above it, and its level moves between 0.55 and 1,
    // peaking twice per loop.
    for (int k = 2; k >= 0; --k) {
        const double level =
            v >= 0 ? 0.55 + 0.45 * std::abs(std::cos(2 * std::numbers::pi * (v - 0.15 * k))) : 1.0;
        p.setPen(QPen(mostradorAlpha(c.foreground, 0.7 * level), 1.0));
        p.setBrush(mostradorAlpha(c.card, level));
        p.drawEllipse(QRectF(box.x() + 0.5, box.y() + 10 * k + 0.5, box.width() - 1, 12));
    }
}

void _Mostrador::paintCounter(QPainter &p, const AppColors &c, const qint64 now) const
{
    // The positive drop makes the counter rise from below, while the pieces standing on it fall
    // from above.
    if (!enterFalling(p, counter, 30, now))
        return;
    const QRectF box = placeOf(counter);
    const QColor ink = mostradorAlpha(c.foreground, 0.82);
    softShadow(p, box, 12, 0.06, 6, 2);
    p.setPen(QPen(c.border, 1.0));
    p.setBrush(c.card);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // The band along the top, rounded at its top corners only.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(box.x(), box.y(), box.width(), 10), 11, 11);
    p.drawRect(QRectF(box.x(), box.y() + 5, box.width(), 5));

    // The drawer opens once from phase 4: out, a moment open, and shut again.
    double open = 0;
    if (m_shownAt[drawer] >= 0 && !m_still) {
        // The sine goes up and back once. Multiplying it by 1.6 and cutting it at 1 makes the
        // pause: the drawer is fully out, by 9 units, from about 21% to 79% of its time, roughly
        // 280 to 1020 ms. When still, it stays shut.
        const double t =
            SceneEasing::linear(static_cast<double>(now - m_shownAt[drawer]), kDrawerMs);
        open = 9.0 *
               SceneEasing::easeInOut(std::clamp(1.6 * std::sin(std::numbers::pi * t), 0.0, 1.0));
    }
    const QRectF drawerBox(box.x() + 90, box.y() + 18 + open, 80, 16);
    p.setPen(QPen(c.border, 1.0));
    p.setBrush(c.muted);
    p.drawRoundedRect(drawerBox.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(mostradorAlpha(c.foreground, 0.4));
    p.drawRoundedRect(QRectF(drawerBox.center().x() - 12, drawerBox.center().y() - 1, 24, 2), 1, 1);
}

void _Mostrador::paintMonitor(QPainter &p, const AppColors &c, const qint64 now) const
{
    if (m_shownAt[monitor] < 0)
        return;
    const QRectF box = placeOf(monitor);
    const double t = SceneEasing::easeOutBack(entry(monitor, now, kFallMs));
    p.setOpacity(std::clamp(t, 0.0, 1.0));
    // The monitor grows upwards from its bottom edge, so its foot never leaves the counter. The
    // lower limit of 0 on the scale keeps it from being drawn upside down.
    const QPointF bottom(box.center().x(), box.bottom());
    p.translate(bottom);
    p.scale(1.0, std::max(t, 0.0));
    p.translate(-bottom);

    const QColor ink = mostradorAlpha(c.foreground, 0.82);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRect(QRectF(box.center().x() - 8, box.bottom() - 24, 16, 24));
    p.drawRoundedRect(QRectF(box.center().x() - 24, box.bottom() - 6, 48, 6), 2, 2);
    // The screen takes 76 of the 100 units of height; the other 24 are the stand drawn above.
    const QRectF screen(box.x(), box.y(), box.width(), 76);
    softShadow(p, screen, 8, 0.18, 10, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(c.foreground);
    p.drawRoundedRect(screen, 8, 8);
    paintScreen(p, c, now, screen.adjusted(5, 5, -5, -5));
}

void _Mostrador::paintScreen(QPainter &p, const AppColors &c, const qint64 now,
                             const QRectF &box) const
{
    p.setPen(Qt::NoPen);
    p.setBrush(c.background);
    p.drawRoundedRect(box, 4, 4);
    const QRectF inner = box.adjusted(5, 5, -5, -5);
    // setOpacity replaces the current value instead of multiplying it, so the monitor's own fade
    // is kept here and multiplied in by hand. Otherwise the contents would show at full strength
    // before the monitor does.
    const double baseOpacity = p.opacity();

    const auto popIn = [&](const Piece piece, const QRectF &dot, const QColor &color) {
        if (m_shownAt[piece] < 0)
            return;
        const double t = SceneEasing::easeOutBack(entry(piece, now, kFallMs));
        const double r = dot.width() / 2 * (0.85 + 0.15 * t);
        p.setOpacity(baseOpacity * std::clamp(t, 0.0, 1.0));
        p.setBrush(color);
        p.drawEllipse(dot.center(), r, r);
        p.setOpacity(baseOpacity);
    };
    popIn(headerDot, QRectF(inner.x(), inner.y(), 10, 10), mostradorAlpha(c.foreground, 0.7));
    if (m_shownAt[headerDot] >= 0) {
        p.setBrush(mostradorAlpha(c.foreground, 0.4));
        p.drawRoundedRect(QRectF(inner.x() + 14, inner.y() + 3, 32, 4), 2, 2);
    }
    popIn(readyDot, QRectF(inner.right() - 6, inner.y() + 2, 6, 6), c.success);

    // Six tiles in three columns; while the screen loops they breathe one after another.
    const double v = loopValue(now, kScreenLoopMs);
    constexpr double gap = 4;
    // The inner area is 90 by 56, so a tile is about 27.3 wide and 15.6 high. Two rows with their
    // gap, starting at 16, end near 51 and fit.
    const double tileW = (inner.width() - 2 * gap) / 3;
    const double tileH = tileW / 1.75;
    const QColor tile = mostradorAlpha(c.mutedForeground, 0.25);
    for (int k = 0; k < 6; ++k) {
        double level = 1.0;
        if (v >= 0)
            level = std::sin(std::numbers::pi * std::fmod(v - 0.11 * k + 1.0, 1.0));
        const QRectF cell(inner.x() + (k % 3) * (tileW + gap),
                          inner.y() + 16 + (k / 3) * (tileH + gap), tileW, tileH);
        const double grow = 0.85 + 0.15 * level;
        const QPointF centre = cell.center();
        const QRectF shown(centre.x() - cell.width() * grow / 2,
                           centre.y() - cell.height() * grow / 2, cell.width() * grow,
                           cell.height() * grow);
        p.setOpacity(baseOpacity * (0.15 + 0.85 * level));
        p.setBrush(tile);
        p.drawRoundedRect(shown, 3, 3);
    }
    p.setOpacity(baseOpacity);

    if (m_shownAt[check] >= 0) {
        const double t = m_still ? 1.0 : SceneEasing::easeOutBack(entry(check, now, kCheckMs));
        // A veil in the background colour dims the tiles, so the check stands out in front of
        // them.
        p.setBrush(mostradorAlpha(c.background, 0.85 * std::clamp(t, 0.0, 1.0)));
        p.drawRoundedRect(box, 4, 4);
        const double r = 14 * std::max(t, 0.0);
        // At size zero the mark's minimum pen width would still leave a small dot, so nothing is
        // drawn until the disc has a radius.
        if (r > 0) {
            p.setBrush(c.success);
            p.drawEllipse(box.center(), r, r);
            const double mark = 18 * std::max(t, 0.0);
            checkMark(p,
                      QRectF(box.center().x() - mark / 2, box.center().y() - mark / 2, mark, mark),
                      c.successForeground);
        }
    }
}

void _Mostrador::paintScale(QPainter &p, const AppColors &c) const
{
    const QRectF box = placeOf(scale);
    p.setPen(Qt::NoPen);
    p.setBrush(mostradorAlpha(c.foreground, 0.82));
    p.drawRoundedRect(QRectF(box.x(), box.y(), box.width(), 6), 2, 2);
    const QRectF base(box.center().x() - 20, box.y() + 8, 40, 14);
    p.setPen(QPen(c.border, 1.0));
    p.setBrush(c.card);
    p.drawRoundedRect(base.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(mostradorAlpha(c.success, 0.7));
    p.drawRect(QRectF(base.center().x() - 10, base.y() + 3, 20, 6));
}

void _Mostrador::paintTerminal(QPainter &p, const AppColors &c) const
{
    const QRectF box = placeOf(terminal);
    p.setPen(Qt::NoPen);
    p.setBrush(c.foreground);
    p.drawRoundedRect(box, 6, 6);
    const QRectF inner = box.adjusted(4, 4, -4, -4);
    p.setBrush(mostradorAlpha(c.background, 0.8));
    p.drawRoundedRect(QRectF(inner.x(), inner.y(), inner.width(), 8), 2, 2);
    p.setBrush(mostradorAlpha(c.background, 0.5));
    // Spreads three keys of 3.5 over the inner width of 14: the step is 5.25, and the last key
    // ends exactly at the right edge.
    const double step = (inner.width() - 3.5) / 2;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            p.drawRect(QRectF(inner.x() + col * step, inner.y() + 11 + row * 5, 3.5, 3));
    }
}

void _Mostrador::paintPaper(QPainter &p, const AppColors &c, const qint64 now) const
{
    if (m_shownAt[paper] < 0)
        return;
    // The bottom edge stays at y = 128, the top of the printer, and the top edge climbs, so the
    // paper seems to come out of it.
    const double height = 22 * entry(paper, now, kPaperMs);
    if (height <= 0)
        return;
    const QRectF box(257, 128 - height, 20, height);
    // The clip hides the rounded lower corners, which are drawn 3 units too low on purpose, and
    // the text lines the paper has not reached yet: at a height of 5 the first line would lie at y
    // = 129, over the printer.
    p.setClipRect(box);
    p.setPen(Qt::NoPen);
    p.setBrush(c.border);
    p.drawRoundedRect(QRectF(box.x(), box.y(), box.width(), box.height() + 3), 2, 2);
    p.setBrush(c.card);
    p.drawRect(QRectF(box.x() + 1, box.y() + 1, box.width() - 2, box.height()));
    p.setBrush(mostradorAlpha(c.foreground, 0.4));
    p.drawRect(QRectF(box.x() + 4, box.y() + 6, box.width() - 8, 1));
    p.drawRect(QRectF(box.x() + 4, box.y() + 11, 8, 1));
    p.setClipping(false);
}

void _Mostrador::paintPrinter(QPainter &p, const AppColors &c) const
{
    const QRectF box = placeOf(printer);
    p.setPen(Qt::NoPen);
    p.setBrush(mostradorAlpha(c.foreground, 0.85));
    p.drawRoundedRect(box, 6, 6);
    p.setBrush(mostradorAlpha(c.background, 0.3));
    p.drawRoundedRect(QRectF(box.center().x() - 12, box.y() + 3, 24, 4), 2, 2);
}

void _Mostrador::paintSign(QPainter &p, const AppColors &c) const
{
    if (m_shownAt[sign] < 0)
        return;
    const double t = m_still
                         ? 1.0
                         : SceneEasing::elasticOut(SceneEasing::linear(
                               static_cast<double>(m_clock.nowMs() - m_shownAt[sign]), kSwingMs));
    static const QFont font = signFont();
    static const QString text = QStringLiteral("ABIERTO");
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(text);
    // Padding, dot, gap, text and padding. The text below starts at 22, the sum of the first
    // three, so these numbers must change together.
    const double pillW = 10 + 6 + 6 + textWidth + 10;
    const double pillH = 5 + metrics.height() + 5;
    const double left = 110;
    const double centre = left + 50;

    p.setOpacity(std::clamp(t, 0.0, 1.0));
    // The sign comes down from 40 units above. The clamp stops the drop at its final height, so
    // the elastic overshoot shows in the rotation alone.
    p.translate(0, -40 * std::clamp(1.0 - t, 0.0, 1.0));
    p.translate(centre, 0);
    // Turns about the top middle of the drawing, where the sign hangs. It starts at -0.25 radians,
    // about -14 degrees; when t passes 1 the angle changes sign, so at 1.2 it leans about 3
    // degrees the other way.
    p.rotate(-0.25 * (1.0 - t) * 180.0 / std::numbers::pi);
    p.translate(-centre, 0);

    p.setPen(Qt::NoPen);
    p.setBrush(mostradorAlpha(c.foreground, 0.5));
    p.drawRect(QRectF(centre - 24 - 0.5, 0, 1, 12));
    p.drawRect(QRectF(centre + 24 - 0.5, 0, 1, 12));
    const QRectF pill(centre - pillW / 2, 12, pillW, pillH);
    softShadow(p, pill, 6, 0.2, 6, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(c.foreground);
    p.drawRoundedRect(pill, 6, 6);
    p.setBrush(c.success);
    p.drawEllipse(QPointF(pill.x() + 10 + 3, pill.center().y()), 3.0, 3.0);
    p.setFont(font);
    p.setPen(c.background);
    p.drawText(QRectF(pill.x() + 22, pill.y(), textWidth + 2, pill.height()),
               Qt::AlignVCenter | Qt::AlignLeft, text);
}

_Confeti::_Confeti(SceneClock &clock, QWidget *parent) : QWidget(parent), m_clock(clock)
{
    // The confetti lies over the scene, so clicks go through to what is below and no background is
    // filled in behind the flakes.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void _Confeti::burst(const QPointF &origin, const double scale)
{
    m_start = m_clock.nowMs();
    m_done = false;
    setOrigin(origin, scale);
}

// Leaves the burst's time alone, so the origin and scale can be changed in mid-flight without
// starting it again.
void _Confeti::setOrigin(const QPointF &origin, const double scale)
{
    m_origin = origin;
    m_scale = scale;
    update();
}

bool _Confeti::tick()
{
    if (m_start < 0 || m_done)
        return false;
    // The repaint is requested before the end is tested, so the last tick asks for one too. By the
    // time it is painted m_done is set and nothing is drawn, which clears the final flakes.
    update();
    if (m_clock.nowMs() - m_start >= kDurationMs)
        m_done = true;
    return !m_done;
}

std::optional<_Confeti::Flake> _Confeti::flake(const int i, const double seconds)
{
    using SceneEasing::hash;
    // Each trait takes its own offset into the hash, so delay, direction and speed are not tied
    // together, and nothing is stored per flake. For hash values from 0 to 1 a flake waits 0.35 to
    // 0.5 s and lives 2.2 to 3 s, so the last is gone by 3.5 s, before kDurationMs.
    const double delay = 0.35 + 0.15 * hash(i + 13);
    const double life = 2.2 + 0.8 * hash(i + 11);
    const double progress = (seconds - delay) / life;
    if (progress <= 0 || progress >= 1)
        return std::nullopt;
    const double theta = 2 * std::numbers::pi * hash(i);
    const double speed = 90 + 150 * hash(i + 99);
    const double vx = speed * std::cos(theta);
    const double vy = speed * std::sin(theta);
    // y grows downwards, so this peak is at least 40 units above the origin even for a flake
    // thrown down. With a hash of 0.5, a vy of -100 peaks at -170 and a vy of 100 at -70.
    const double top = std::min(vy, 0.0) - 40 - 60 * hash(i + 7);
    const double fall = 260 + 120 * hash(i + 3);
    const double spin = 180 + 540 * hash(i + 5);
    Flake f;
    // The first 30% of its life is the throw, slowing towards the peak while the flake grows to
    // full size. The rest is the fall, speeding up while it fades. Both formulas give (0.75 vx,
    // top) at the change, so the flake does not jump.
    if (progress < 0.3) {
        const double q = SceneEasing::easeOut(progress / 0.3);
        f.place = QPointF(0.75 * vx * q, top * q);
        f.scale = 0.4 + 0.6 * q;
    } else {
        const double r = (progress - 0.3) / 0.7;
        const double e = SceneEasing::easeIn(r);
        f.place = QPointF(0.75 * vx + 0.25 * vx * e, top + fall * e);
        f.opacity = 1 - r;
    }
    f.turnDegrees = spin * progress;
    return f;
}

void _Confeti::paintEvent(QPaintEvent *)
{
    if (m_start < 0 || m_done)
        return;
    const double seconds = static_cast<double>(m_clock.nowMs() - m_start) / 1000.0;
    const AppColors &c = AppThemeContext::colors(this);
    const std::array<QColor, 6> palette = {c.success,
                                           c.warning,
                                           c.foreground,
                                           QColor(0x0E, 0xA5, 0xE9),
                                           QColor(0xF4, 0x3F, 0x5E),
                                           QColor(0x8B, 0x5C, 0xF6)};
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < kPieces; ++i) {
        const std::optional<Flake> f = flake(i, seconds);
        if (!f)
            continue;
        QTransform at;
        // Shapes are drawn around (0, 0), so with this order a flake turns about its own centre
        // and its path is not rotated with it. The drawing's scale applies to both the distance
        // and the size.
        at.translate(m_origin.x() + f->place.x() * m_scale, m_origin.y() + f->place.y() * m_scale);
        at.rotate(f->turnDegrees);
        at.scale(f->scale * m_scale, f->scale * m_scale);
        p.setTransform(at);
        p.setOpacity(std::clamp(f->opacity, 0.0, 1.0));
        p.setBrush(palette[static_cast<std::size_t>(i % 6)]);
        // One flake in three is a dot. As the colours repeat every six, dots take just the first
        // and fourth colours of the palette.
        if (i % 3 == 0)
            p.drawEllipse(QPointF(0, 0), 4.0, 4.0);
        else
            p.drawRoundedRect(QRectF(-5, -3, 10, 6), 1, 1);
    }
}
