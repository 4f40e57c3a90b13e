/*
 * Translates a module's icon value into a glyph name of the icon font, and from there into a
 * painted icon for the navigation. The name is the single link between the two steps, so a changed
 * mapping reaches both functions' callers.
 */
#include "app/routes/module_icons.h"

#include "app/widgets/common/material_icons.h"

QString moduleGlyphName(const ModuleIcon icon)
{
    // The font has one style: an outlined or rounded variant of the route table takes the
    // glyph itself (products and inventory share the box, sale and cash cuts the register).
    switch (icon) {
    // The returned texts are lookup keys of the font, not labels for the user, and must match its
    // glyph names exactly.
    case ModuleIcon::parking:
        return QStringLiteral("local_parking");
    case ModuleIcon::insights:
        return QStringLiteral("insights");
    case ModuleIcon::calendarCheck:
        return QStringLiteral("event_available");
    case ModuleIcon::bookmark:
        return QStringLiteral("bookmark_border");
    case ModuleIcon::dashboard:
        return QStringLiteral("dashboard");
    case ModuleIcon::pointOfSale:
        return QStringLiteral("point_of_sale");
    case ModuleIcon::barChart:
        return QStringLiteral("bar_chart");
    case ModuleIcon::receipt:
        return QStringLiteral("receipt_long");
    case ModuleIcon::returned:
        return QStringLiteral("assignment_return");
    case ModuleIcon::quote:
        return QStringLiteral("request_quote");
    case ModuleIcon::scanner:
        return QStringLiteral("qr_code_scanner");
    // Distinct values may give one name: this one and `boxFilled` both yield "inventory_2", so a
    // glyph name cannot be turned back into its module icon.
    case ModuleIcon::boxOutlined:
        return QStringLiteral("inventory_2");
    case ModuleIcon::labelTag:
        return QStringLiteral("label");
    case ModuleIcon::people:
        return QStringLiteral("people");
    case ModuleIcon::printer:
        return QStringLiteral("print");
    case ModuleIcon::palette:
        return QStringLiteral("palette");
    case ModuleIcon::gear:
        return QStringLiteral("settings");
    case ModuleIcon::boxFilled:
        return QStringLiteral("inventory_2");
    case ModuleIcon::checklist:
        return QStringLiteral("checklist");
    case ModuleIcon::cartExit:
        return QStringLiteral("shopping_cart_checkout");
    case ModuleIcon::swap:
        return QStringLiteral("swap_horiz");
    case ModuleIcon::tune:
        return QStringLiteral("tune");
    case ModuleIcon::cashRegister:
        return QStringLiteral("point_of_sale");
    case ModuleIcon::badge:
        return QStringLiteral("badge");
    case ModuleIcon::apps:
        return QStringLiteral("apps");
    }
    // Reached only by a value without a case. The switch has no default, so a compiler with switch
    // warnings on can report a new enumerator left out here.
    return {};
}

QIcon moduleIcon(const ModuleIcon icon)
{
    // `pointOfSale`, for example, is looked up as "point_of_sale". The colour goes in as an
    // address, not as a colour value read here.
    return MaterialIcons::icon(moduleGlyphName(icon), &AppColors::foreground);
}
