#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include "app/theme/app_tokens.h"

class QPainter;
class QRect;
class QRectF;

// The kit's icons by meaning, each one glyph of the Material Icons font, so they stay sharp at
// any size and take their colour from the current look when they are painted.
enum class AppIconName {
    info,
    checkCircle,
    warning,
    error,
    close,
    search,
    sync,
    syncProblem,
    cloudOff,
    cloudDone,
    cloudUpload,
    bell,
    bellActive,
    arrowBack,
    chevronLeft,
    chevronRight,
    chevronDown,
    moreVert,
    tune,
    checklist,
    logout,
    login,
    update,
    inventory,
    menu,
    lightMode,
    darkMode,
    bug,
    check,
    add,
    visibility,
    visibilityOff,
    printer,
    linkOff,
    refresh,
    wifi,
    label,
    priceTag,
    cartPlus,
    swapHoriz,
    history,
    sparkle,
    upload,
    imageOff,
    eye,
    eyeOff,
    edit,
    trash,
    lock,
    keyboard,
    barcode,
    camera,
    send,
    allInclusive,
    looksOne,
    qrCode,
    arrowForward,
    // Filled, where the sheet over the camera wants a solid mark.
    checkCircleFilled,
    errorFilled,
    // The point of sale's ticket.
    remove,
    bookmark,
    pause,
    person,
    personAdd,
    phone,
    loyalty,
    tag,
    gift,
    image,
    receipt,
    requestQuote,
    creditCard,
    share,
    calendar,
    // Counts: undo a capture, count again, cancel a document.
    undo,
    restart,
    cancel,
    // The cash registers and their turns.
    play,
    stop,
    addCard,
    moneyOff,
    pointOfSale,
    payments,
    accountBalance,
    // The sales history.
    assignmentReturn,
    // Quotes and layaways.
    copy,
    searchOff,
};

namespace AppIcons {

// The font's name of the icon's glyph ("warning_amber").
QString glyphName(AppIconName name);

// Draws the icon into `box` (a square) with `color`.
void paint(QPainter &painter, AppIconName name, const QRectF &box, const QColor &color);
// Draws `icon` into `box` in `color` whatever colour it would take by itself (a navigation
// item in its selected or unselected ink).
void paint(QPainter &painter, const QIcon &icon, const QRect &box, const QColor &color);

// An icon whose colour is the token `token` of the look current when it is painted (the
// foreground by default). A disabled icon is drawn at half opacity.
QIcon icon(AppIconName name, QColor AppColors::*token = &AppColors::foreground);
// An icon in a fixed colour.
QIcon icon(AppIconName name, const QColor &color);
// `source` redrawn in the token `token` of the current look (an action's icon on a filled
// button).
QIcon tinted(const QIcon &source, QColor AppColors::*token);

} // namespace AppIcons
