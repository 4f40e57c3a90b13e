#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QStringList>

#include "app/theme/app_tokens.h"

class QPainter;
class QRectF;

// Google's Material Icons font: its glyphs are drawn by name through the font's ligatures
// ("shopping_cart"), so an icon is sharp at any size and takes any colour.
namespace MaterialIcons {

// The Debian package that installs the font, for the message when it is missing.
inline constexpr char kFontPackage[] = "fonts-material-design-icons-iconfont";
inline constexpr char kFontFile[] = "MaterialIcons-Regular.ttf";

// Loads the font from the system's font folders the first time it is asked; false when it is
// not installed. Needs a QGuiApplication.
bool load();
// The font file in the first of `dataFolders` (the system's data folders, /usr/share and the
// like) that has it: the Debian package's folder under fonts/, or fonts/ itself.
QString findFontFile(const QStringList &dataFolders);
// What the log and the start-up page say when the font is missing.
QString missingFontMessage();

// The font at `pixelSize`; the system's default font while the icon font is not loaded.
QFont font(int pixelSize);

// Draws `glyph` centred in `box` (drawn as a square of the smaller side) in `color`.
void paint(QPainter &painter, const QString &glyph, const QRectF &box, const QColor &color);

// An icon of `glyph` painted in the token `token` of the look current when it is painted (in
// `fixed` when `token` is null). Disabled: at half opacity; selected: in the text colour of the
// accent (the selected row's background).
QIcon icon(const QString &glyph, QColor AppColors::*token, const QColor &fixed = {});

// The glyph of an icon made by icon(); empty for any other icon.
QString glyphOf(const QIcon &icon);

} // namespace MaterialIcons
