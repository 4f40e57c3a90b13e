#include "app/utils/quantity_format.h"

#include <array>
#include <cmath>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "platform/core/fixed_decimal.h"

using namespace Qt::StringLiterals;

QString formatQuantity(const double quantity)
{
    if (!std::isfinite(quantity))
        return toStringAsFixed(quantity, 0);
    if (quantity == std::round(quantity)) {
        if (std::fabs(quantity) < 9.0e15)
            return QString::number(static_cast<qint64>(quantity));
        return toStringAsFixed(quantity, 0);
    }
    QString text = toStringAsFixed(quantity, 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // -0.0004 rounds to nothing: a quantity of zero has no sign.
    if (text == QStringLiteral("-0"))
        return QStringLiteral("0");
    return text;
}

bool isPieceUnit(const QString &unitKey, const QString &unitName, const QString &unitSymbol)
{
    // The SAT keys of counted units, and the words and symbols shops give them.
    static const std::array<QStringView, 14> keys = {u"h87", u"c62", u"ea",     u"xbx",  u"xpk",
                                                     u"xun", u"kt",  u"pr",     u"set",  u"xbo",
                                                     u"xcx", u"xbg", u"unidad", u"pieza"};
    static const std::array<QStringView, 22> words = {
        u"pz",     u"pza",      u"pzas",  u"pieza", u"piezas",  u"u",    u"ud",      u"uds",
        u"unidad", u"unidades", u"cja",   u"caja",  u"cajas",   u"paq",  u"paquete", u"paquetes",
        u"kit",    u"par",      u"pares", u"juego", u"botella", u"bolsa"};
    const auto among = [](const auto &list, const QString &text) {
        const QString folded = text.trimmed().toLower();
        for (const QStringView item : list) {
            if (folded == item)
                return true;
        }
        return false;
    };
    return among(keys, unitKey) || among(words, unitName) || among(words, unitSymbol);
}

bool takesWholeQuantities(const Product &product,
                          const std::span<const ProductPresentation> presentations)
{
    if (!isPieceUnit(product.kind->unitKey, product.kind->unitName, product.kind->unitSymbol))
        return false;
    // A piece product also sold by weight (a cheese by the piece or by the kilo) has fractions.
    for (const ProductPresentation &presentation : presentations) {
        if (presentation.isBulk || !fitsUnit(presentation.factorConversion, true))
            return false;
    }
    return true;
}

bool fitsUnit(const double quantity, const bool whole)
{
    // Within a millionth: 0.1 + 0.2 typed as a sum is still whole enough.
    return !whole || std::abs(quantity - std::round(quantity)) < 1e-6;
}

QString wholeQuantityMessage()
{
    return u"Se cuenta en piezas: escribe una cantidad entera."_s;
}
