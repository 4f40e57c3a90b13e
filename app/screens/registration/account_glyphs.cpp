/*
 * Draws icons as text in an icon font, so they scale with their box and get their colour at paint
 * time. AccountGlyphs::paint does the drawing for both the icon engine behind icon() and the
 * GlyphView widget. Each of these keeps a pointer to a colour member and reads it from the theme
 * on every paint. The family and the fonts by size are kept in unlocked statics, so this belongs
 * on the GUI thread.
 */
#include "app/screens/registration/account_glyphs.h"

#include <QDir>
#include <QFontDatabase>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>

#include "app/theme/app_theme.h"

namespace {

const QString kGlyphFamily = QStringLiteral("Material Icons");

// The family as the font database knows it: installed fonts are found by fontconfig; the
// Debian package's file is loaded by hand where they are not.
QString glyphFamily()
{
    // Resolved at the first call and kept for the whole run, a failure included: a font installed
    // later is not noticed.
    static const QString family = [] {
        if (QFontDatabase::families().contains(kGlyphFamily))
            return kGlyphFamily;
        for (const QString &folder :
             QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
            const QString file =
                QDir(folder).filePath(QStringLiteral("fonts/truetype/material-design-icons-"
                                                     "iconfont/MaterialIcons-Regular.ttf"));
            // A missing or unreadable file gives -1, so the folders are tried in turn without
            // testing for the file first.
            const int id = QFontDatabase::addApplicationFont(file);
            if (id >= 0) {
                const QStringList loaded = QFontDatabase::applicationFontFamilies(id);
                if (!loaded.isEmpty())
                    return loaded.first();
            }
        }
        // An empty family makes paint() draw nothing; otherwise a name such as "storefront" would
        // appear as plain letters.
        return QString();
    }();
    return family;
}

class GlyphIconEngine final : public QIconEngine
{
public:
    GlyphIconEngine(QString glyph, QColor AppColors::*token)
        : m_glyph(std::move(glyph)), m_token(token)
    {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // An icon engine has no widget to ask, so it uses the current theme, while GlyphView takes
        // the colours of its own context.
        QColor color = AppTheme::current().colors().*m_token;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.5);
        AccountGlyphs::paint(*painter, m_glyph, QRectF(rect), color);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        // A new pixmap has undefined pixels, and the glyph covers just part of them.
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QIconEngine *clone() const override { return new GlyphIconEngine(m_glyph, m_token); }

private:
    QString m_glyph;
    QColor AppColors::*m_token;
};

} // namespace

namespace AccountGlyphs {

QFont font(const int pixelSize)
{
    // Kept by size: icons are drawn on every frame of an animation.
    static QHash<int, QFont> fonts;
    // Qt refuses a pixel size of zero or less, so 0 and -3 both share the entry for 1.
    const int size = std::max(1, pixelSize);
    const auto kept = fonts.constFind(size);
    if (kept != fonts.cend())
        return *kept;
    QFont f(glyphFamily());
    f.setPixelSize(size);
    f.setStyleStrategy(QFont::NoFontMerging);
    fonts.insert(size, f);
    return f;
}

void paint(QPainter &painter, const QString &glyph, const QRectF &box, const QColor &color)
{
    const double side = std::min(box.width(), box.height());
    if (side <= 0 || glyphFamily().isEmpty())
        return;
    // The largest centred square: a box 40 wide and 24 high at the origin gives side 24, from x 8
    // to x 32.
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font(static_cast<int>(side)));
    painter.setPen(color);
    painter.drawText(square, Qt::AlignCenter, glyph);
    painter.restore();
}

QIcon icon(const QString &glyph, QColor AppColors::*token)
{
    // A null token would be dereferenced at paint time, so it is replaced here.
    return QIcon(new GlyphIconEngine(glyph, token ? token : &AppColors::foreground));
}

} // namespace AccountGlyphs

GlyphView::GlyphView(const QString &glyph, const int size, QColor AppColors::*color,
                     QWidget *parent)
    : QWidget(parent), m_glyph(glyph), m_size(size), m_color(color)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlyphView::setGlyph(const QString &glyph)
{
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    update();
}

void GlyphView::setColor(QColor AppColors::*color, const double opacity)
{
    if (color == m_color && opacity == m_opacity)
        return;
    m_color = color;
    m_opacity = opacity;
    update();
}

void GlyphView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor color = AppThemeContext::colors(this).*m_color;
    // The factors multiply: an opaque token at opacity 0.6 in a disabled widget is drawn at 0.3.
    color.setAlphaF(color.alphaF() * m_opacity * (isEnabled() ? 1.0 : 0.5));
    AccountGlyphs::paint(painter, m_glyph, QRectF(rect()), color);
}
