/*
 * Turns glyph names into drawn icons with an icon font loaded on first need. icon() wraps a name
 * and a colour choice in an icon engine, whose painting ends in MaterialIcons::paint; that calls
 * load() and draws the name as text in the font. The load result is shared by the whole process
 * through loadedIconFont().
 */
#include "app/widgets/common/material_icons.h"

#include <algorithm>

#include <QDebug>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>

#include "app/theme/app_theme.h"

namespace {

const QString kMaterialGlyphPrefix = QStringLiteral("material:");

// `tried` with an empty `family` means the load failed, which is final for the run.
struct LoadedIconFont
{
    bool tried = false;
    QString family;
};

LoadedIconFont &loadedIconFont()
{
    static LoadedIconFont loaded;
    return loaded;
}

class MaterialIconEngine final : public QIconEngine
{
public:
    MaterialIconEngine(QString glyph, QColor AppColors::*token, QColor fixed)
        : m_glyph(std::move(glyph)), m_token(token), m_fixed(std::move(fixed))
    {}

    void paint(QPainter *painter, const QRect &rect, const QIcon::Mode mode, QIcon::State) override
    {
        MaterialIcons::paint(*painter, m_glyph, QRectF(rect), colorFor(mode));
    }

    QPixmap pixmap(const QSize &size, const QIcon::Mode mode, const QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap's contents are undefined, so it is cleared before the glyph is drawn.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // The font scales, so any size asked for can be given exactly.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override
    {
        return new MaterialIconEngine(m_glyph, m_token, m_fixed);
    }
    QString key() const override { return QStringLiteral("VelmoraMaterialIcon"); }
    // The prefix lets glyphOf() tell these icons from others that also have a name.
    QString iconName() override { return kMaterialGlyphPrefix + m_glyph; }

private:
    QColor colorFor(const QIcon::Mode mode) const
    {
        // An engine has no widget to ask, so the application's current look is read, at paint
        // time.
        const AppColors &k = AppTheme::current().colors();
        QColor color = m_token ? k.*m_token : m_fixed;
        // An icon in a fixed colour keeps it when selected.
        if (mode == QIcon::Selected && m_token)
            color = k.accentForeground;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.5);
        return color;
    }

    QString m_glyph;
    QColor AppColors::*m_token;
    QColor m_fixed;
};

} // namespace

namespace MaterialIcons {

bool load()
{
    LoadedIconFont &loaded = loadedIconFont();
    if (loaded.tried)
        return !loaded.family.isEmpty();
    // Returns before `tried` is set, so a call made too early does not rule out a later load.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    loaded.tried = true;
    const QString file =
        findFontFile(QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation));
    // addApplicationFont() also answers -1 on failure, so a missing file and an unusable one end
    // in the same warning, logged once.
    const int id = file.isEmpty() ? -1 : QFontDatabase::addApplicationFont(file);
    const QStringList families =
        id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        qWarning().noquote() << "[Iconos]" << missingFontMessage();
        return false;
    }
    loaded.family = families.first();
    return true;
}

QString findFontFile(const QStringList &dataFolders)
{
    const QString file = QLatin1String(kFontFile);
    for (const QString &folder : dataFolders) {
        // Both places are tried in one data folder before the next, so an earlier folder wins even
        // with the font directly in its fonts/.
        for (const QString &path :
             {folder + QStringLiteral("/fonts/truetype/material-design-icons-iconfont/") + file,
              folder + QStringLiteral("/fonts/") + file}) {
            if (QFileInfo::exists(path))
                return path;
        }
    }
    return {};
}

QString missingFontMessage()
{
    return QStringLiteral("Falta la fuente de iconos %1. Instálala con el paquete %2.")
        .arg(QLatin1String(kFontFile), QLatin1String(kFontPackage));
}

QFont font(const int pixelSize)
{
    load();
    QFont font(loadedIconFont().family);
    // Qt accepts only pixel sizes above zero.
    font.setPixelSize(std::max(1, pixelSize));
    // A glyph name the font lacks must not be spelt out in letters of another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void paint(QPainter &painter, const QString &glyph, const QRectF &box, const QColor &color)
{
    const double side = std::min(box.width(), box.height());
    // Without the font the glyph's name would appear as plain words, so nothing is drawn.
    if (side <= 0 || !load())
        return;
    // Centres the square in the box: a box of 30 by 20 at the origin gives side 20 and a square
    // starting at (5, 0).
    const QRectF square(box.x() + (box.width() - side) / 2, box.y() + (box.height() - side) / 2,
                        side, side);
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font(qRound(side)));
    painter.setPen(color);
    painter.drawText(square, Qt::AlignCenter, glyph);
    painter.restore();
}

QIcon icon(const QString &glyph, QColor AppColors::*token, const QColor &fixed)
{
    // QIcon takes ownership of the engine.
    return QIcon(new MaterialIconEngine(glyph, token, fixed));
}

QString glyphOf(const QIcon &icon)
{
    // name() comes from the engine's iconName(): "material:shopping_cart" gives "shopping_cart".
    const QString name = icon.name();
    return name.startsWith(kMaterialGlyphPrefix) ? name.mid(kMaterialGlyphPrefix.size())
                                                 : QString();
}

} // namespace MaterialIcons
