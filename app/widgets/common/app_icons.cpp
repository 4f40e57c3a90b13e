/*
 * Draws icons in a single colour, whether they start as an AppIconName or as a QIcon. A name is
 * turned into a Material glyph name by glyphName and handed to MaterialIcons. A QIcon is first
 * asked for its glyph; one without a glyph is rendered to a pixmap and recoloured, at once in
 * paint or at each rendering by the engine that tinted installs. Colours come either as a fixed
 * QColor or as a token, a pointer to a member of AppColors.
 */
#include "app/widgets/common/app_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include "app/theme/app_theme.h"
#include "app/widgets/common/material_icons.h"

namespace {

// An icon that is not a font glyph (an image handed in by a caller) redrawn in one colour.
class TintedIconEngine final : public QIconEngine
{
public:
    // Keeps the token rather than a colour, so the engine follows a change of theme the next time
    // it renders. The token must not be null: pixmap dereferences it without a test.
    TintedIconEngine(QIcon source, QColor AppColors::*token)
        : m_source(std::move(source)), m_token(token)
    {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Goes through pixmap so that direct painting and pixmap requests get the same tint;
        // drawPixmap scales what comes back to fill rect.
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm = m_source.pixmap(size, mode, state);
        QPainter painter(&pm);
        // SourceIn keeps the alpha already in the pixmap and replaces its colour. A
        // half-transparent edge pixel under an opaque token ends in the token's colour at half
        // opacity, and a transparent one stays transparent, so the shape survives the fill.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QColor color = AppTheme::current().colors().*m_token;
        // Halves the token's own opacity, so 0.8 becomes 0.4; this then multiplies with the alpha
        // of the pixmap the source gave for the disabled mode.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.5);
        painter.fillRect(pm.rect(), color);
        return pm;
    }

    // QIcon asks for a clone when a shared icon has to detach; the copy carries the same source
    // and token, so it renders alike.
    QIconEngine *clone() const override { return new TintedIconEngine(m_source, m_token); }

private:
    QIcon m_source;
    QColor AppColors::*m_token;
};

} // namespace

namespace AppIcons {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// AppIconName gains a value without a glyph.
QString glyphName(const AppIconName name)
{
    // Outlined glyphs where the font has them, as the kit's line icons are.
    switch (name) {
    case AppIconName::info:
        return QStringLiteral("info_outline");
    case AppIconName::checkCircle:
        return QStringLiteral("check_circle_outline");
    case AppIconName::warning:
        return QStringLiteral("warning_amber");
    case AppIconName::error:
        return QStringLiteral("error_outline");
    case AppIconName::close:
        return QStringLiteral("close");
    case AppIconName::search:
        return QStringLiteral("search");
    case AppIconName::sync:
        return QStringLiteral("sync");
    case AppIconName::syncProblem:
        return QStringLiteral("sync_problem");
    case AppIconName::cloudOff:
        return QStringLiteral("cloud_off");
    case AppIconName::cloudDone:
        return QStringLiteral("cloud_done");
    case AppIconName::cloudUpload:
        return QStringLiteral("cloud_upload");
    case AppIconName::bell:
        return QStringLiteral("notifications_none");
    case AppIconName::bellActive:
        return QStringLiteral("notifications_active");
    case AppIconName::arrowBack:
        return QStringLiteral("arrow_back");
    case AppIconName::chevronLeft:
        return QStringLiteral("chevron_left");
    case AppIconName::chevronRight:
        return QStringLiteral("chevron_right");
    // Material calls its downward chevron expand_more, unlike the left and right ones.
    case AppIconName::chevronDown:
        return QStringLiteral("expand_more");
    case AppIconName::moreVert:
        return QStringLiteral("more_vert");
    case AppIconName::tune:
        return QStringLiteral("tune");
    case AppIconName::checklist:
        return QStringLiteral("checklist");
    case AppIconName::logout:
        return QStringLiteral("logout");
    case AppIconName::login:
        return QStringLiteral("login");
    case AppIconName::update:
        return QStringLiteral("system_update_alt");
    case AppIconName::inventory:
        return QStringLiteral("inventory_2");
    case AppIconName::menu:
        return QStringLiteral("menu");
    case AppIconName::lightMode:
        return QStringLiteral("light_mode");
    case AppIconName::darkMode:
        return QStringLiteral("dark_mode");
    case AppIconName::bug:
        return QStringLiteral("bug_report");
    case AppIconName::check:
        return QStringLiteral("check");
    case AppIconName::add:
        return QStringLiteral("add");
    case AppIconName::visibility:
        return QStringLiteral("visibility");
    case AppIconName::visibilityOff:
        return QStringLiteral("visibility_off");
    case AppIconName::printer:
        return QStringLiteral("print");
    case AppIconName::linkOff:
        return QStringLiteral("link_off");
    case AppIconName::refresh:
        return QStringLiteral("refresh");
    case AppIconName::wifi:
        return QStringLiteral("wifi");
    case AppIconName::label:
        return QStringLiteral("label");
    case AppIconName::priceTag:
        return QStringLiteral("sell");
    case AppIconName::cartPlus:
        return QStringLiteral("add_shopping_cart");
    case AppIconName::swapHoriz:
        return QStringLiteral("swap_horiz");
    case AppIconName::history:
        return QStringLiteral("history");
    case AppIconName::sparkle:
        return QStringLiteral("auto_awesome");
    case AppIconName::upload:
        return QStringLiteral("upload");
    case AppIconName::imageOff:
        return QStringLiteral("hide_image");
    // eye and eyeOff give the same glyphs as visibility and visibilityOff, so a glyph name cannot
    // be mapped back to one AppIconName.
    case AppIconName::eye:
        return QStringLiteral("visibility");
    case AppIconName::eyeOff:
        return QStringLiteral("visibility_off");
    case AppIconName::edit:
        return QStringLiteral("edit");
    case AppIconName::trash:
        return QStringLiteral("delete_outline");
    case AppIconName::lock:
        return QStringLiteral("lock");
    case AppIconName::keyboard:
        return QStringLiteral("keyboard");
    case AppIconName::barcode:
        return QStringLiteral("qr_code_scanner");
    case AppIconName::camera:
        return QStringLiteral("photo_camera");
    case AppIconName::send:
        return QStringLiteral("send");
    case AppIconName::allInclusive:
        return QStringLiteral("all_inclusive");
    case AppIconName::looksOne:
        return QStringLiteral("looks_one");
    case AppIconName::qrCode:
        return QStringLiteral("qr_code_2");
    case AppIconName::arrowForward:
        return QStringLiteral("arrow_forward");
    // This and errorFilled are the solid counterparts of checkCircle and error, which return the
    // outlined glyphs.
    case AppIconName::checkCircleFilled:
        return QStringLiteral("check_circle");
    case AppIconName::errorFilled:
        return QStringLiteral("error");
    case AppIconName::remove:
        return QStringLiteral("remove");
    case AppIconName::bookmark:
        return QStringLiteral("bookmark_border");
    case AppIconName::pause:
        return QStringLiteral("pause");
    case AppIconName::person:
        return QStringLiteral("person_outline");
    case AppIconName::personAdd:
        return QStringLiteral("person_add_alt");
    case AppIconName::phone:
        return QStringLiteral("phone");
    case AppIconName::loyalty:
        return QStringLiteral("loyalty");
    case AppIconName::tag:
        return QStringLiteral("local_offer");
    case AppIconName::gift:
        return QStringLiteral("card_giftcard");
    case AppIconName::image:
        return QStringLiteral("image");
    case AppIconName::play:
        return QStringLiteral("play_arrow");
    case AppIconName::stop:
        return QStringLiteral("stop");
    case AppIconName::addCard:
        return QStringLiteral("add_card");
    case AppIconName::moneyOff:
        return QStringLiteral("money_off");
    case AppIconName::pointOfSale:
        return QStringLiteral("point_of_sale");
    case AppIconName::payments:
        return QStringLiteral("payments");
    case AppIconName::accountBalance:
        return QStringLiteral("account_balance");
    case AppIconName::receipt:
        return QStringLiteral("receipt_long");
    case AppIconName::requestQuote:
        return QStringLiteral("request_quote");
    case AppIconName::creditCard:
        return QStringLiteral("credit_card");
    case AppIconName::share:
        return QStringLiteral("share");
    case AppIconName::calendar:
        return QStringLiteral("calendar_today");
    case AppIconName::undo:
        return QStringLiteral("undo");
    case AppIconName::restart:
        return QStringLiteral("restart_alt");
    // A cross inside a circle, whereas close is the bare cross.
    case AppIconName::cancel:
        return QStringLiteral("highlight_off");
    case AppIconName::assignmentReturn:
        return QStringLiteral("assignment_return");
    case AppIconName::copy:
        return QStringLiteral("content_copy");
    case AppIconName::searchOff:
        return QStringLiteral("search_off");
    }
    // Reached only by a value with no case above; the callers below pass the empty name on
    // unchecked.
    return {};
}

void paint(QPainter &painter, const AppIconName name, const QRectF &box, const QColor &color)
{
    MaterialIcons::paint(painter, glyphName(name), box, color);
}

void paint(QPainter &painter, const QIcon &icon, const QRect &box, const QColor &color)
{
    // An icon that carries a glyph is drawn afresh from its name in the wanted colour, so no
    // pixmap has to be tinted.
    const QString glyph = MaterialIcons::glyphOf(icon);
    if (!glyph.isEmpty()) {
        MaterialIcons::paint(painter, glyph, QRectF(box), color);
        return;
    }
    // The target's pixel ratio keeps the image sharp on dense screens: a 20x20 box at ratio 2 asks
    // for up to 40x40 pixels. A painter with no device counts as ratio 1.
    QPixmap pm =
        icon.pixmap(box.size(), painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    QPainter tint(&pm);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // rect() is in device pixels while the painter works in logical ones, so at ratio 2 the fill
    // reaches past the pixmap and is clipped; it still covers the whole image.
    tint.fillRect(pm.rect(), color);
    // Painting on the pixmap has to end before the same pixmap is used as the source of the next
    // draw.
    tint.end();
    painter.drawPixmap(box, pm);
}

QIcon icon(const AppIconName name, QColor AppColors::*token)
{
    // A null token means the foreground colour here, so MaterialIcons gets a real token from this
    // overload.
    return MaterialIcons::icon(glyphName(name), token ? token : &AppColors::foreground);
}

QIcon icon(const AppIconName name, const QColor &color)
{
    // The null token tells this call apart from the one above: the fixed colour is passed in its
    // place.
    return MaterialIcons::icon(glyphName(name), nullptr, color);
}

// Rebuilds a glyph icon from its name, which drops whatever colour it had instead of tinting over
// it. Other icons are wrapped whole and recoloured at each rendering, so their modes and states
// still come from the source.
QIcon tinted(const QIcon &source, QColor AppColors::*token)
{
    const QString glyph = MaterialIcons::glyphOf(source);
    if (!glyph.isEmpty())
        return MaterialIcons::icon(glyph, token);
    // The QIcon takes ownership of the engine, so nothing here deletes it.
    return QIcon(new TintedIconEngine(source, token));
}

} // namespace AppIcons
