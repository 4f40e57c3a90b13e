/*
 * Reads what a person types during a stock count and writes the figures and times of that count.
 * Typed text is matched against anchored patterns, and the captured number goes through one
 * decimal reader that accepts a comma or a point. JSON values are first reduced to a number or a
 * text, then share the formatting of the plain overloads, which rely on AppFormat.
 */
#include "app/utils/physical_inventory_format.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QRegularExpression>

#include "app/utils/app_format.h"
#include "platform/core/date_time.h"
#include "platform/core/double_text.h"
#include "platform/core/finite_total.h"

namespace physinv {

namespace {

// "\z": the whole input, a final line break included (a plain "$" would let one through).
const QRegularExpression &consultaPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(-?\d+(?:[.,]\d+)?)\s*\*\s*(.*)\z)"));
    return pattern;
}

const QRegularExpression &ajustePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*([+-])\s*(\d+(?:[.,]\d+)?)?\s*\z)"));
    return pattern;
}

const QRegularExpression &codigoPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\d{6,}\z)"));
    return pattern;
}

// Gives no value for text that is refused, does not parse or is not finite, so each caller picks
// its own fallback. "2,5" reads as 2.5.
std::optional<double> decimal(QString text)
{
    if (!fitsNumberText(text))
        return std::nullopt;
    bool ok = false;
    const double value = text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<DateTime> localDateTime(const Json &value)
{
    const QString text = value.is_null() ? QString() : texto(&value);
    const std::optional<DateTime> parsed = DateTime::tryParse(text);
    if (!parsed)
        return std::nullopt;
    return parsed->toLocal();
}

} // namespace

// "3*coca" gives 3 and "coca"; "coca" alone gives 1 and "coca". A quantity of zero or one that
// cannot be read becomes 1, while a negative one is kept.
std::pair<double, QString> parseConsulta(const QString &input)
{
    const QRegularExpressionMatch match = consultaPattern().match(input);
    if (!match.hasMatch())
        return {1.0, input.trimmed()};
    double quantity = decimal(match.captured(1)).value_or(1.0);
    if (quantity == 0)
        quantity = 1;
    return {quantity, match.captured(2).trimmed()};
}

// The sign is required: "+" gives 1, "-3" gives -3, and "5" gives nothing. Unlike in
// parseConsulta, a zero or unreadable number rejects the input.
std::optional<double> parseAjuste(const QString &input)
{
    const QRegularExpressionMatch match = ajustePattern().match(input);
    if (!match.hasMatch())
        return std::nullopt;
    const QString number = match.captured(2);
    const double amount = number.isEmpty() ? 1.0 : decimal(number).value_or(0.0);
    if (amount == 0)
        return std::nullopt;
    return match.captured(1) == QLatin1String("-") ? -amount : amount;
}

// At least six digits and nothing else: "123456" passes, "12345" does not.
bool pareceCodigo(const QString &text)
{
    return codigoPattern().match(text).hasMatch();
}

int conteo(const Json *value)
{
    // Clamped while still 64 bits wide, so the narrowing to int cannot wrap.
    return int(std::clamp<qint64>(rInt(value), 0, std::numeric_limits<int>::max()));
}

int sinContar(const Json &resumen)
{
    // Each figure may be finite while their difference is not.
    FiniteTotal rest;
    rest.add(rNum(json::firstPresent(resumen, {"en_alcance"})));
    rest.add(-rNum(json::firstPresent(resumen, {"contados"})));
    const double uncounted = std::trunc(rest.value());
    // Written as a negation so that NaN also ends here. With 10 in scope and 12 counted the rest
    // is -2, which gives 0.
    if (!(uncounted > 0))
        return 0;
    constexpr int most = std::numeric_limits<int>::max();
    // Compared before the cast, because converting a double beyond the range of int is undefined.
    return uncounted >= double(most) ? most : int(uncounted);
}

QString cantidad(const double value)
{
    return AppFormat::number(value);
}

QString cantidad(const Json &value)
{
    return cantidad(rNum(value));
}

// Zero has no sign; 2.5 gives "+2.5" and -2.5 gives "−2.5", with U+2212 as in
// AppFormat::deduction.
QString conSigno(const double value)
{
    if (value == 0)
        return QStringLiteral("0");
    return (value > 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) +
           cantidad(std::fabs(value));
}

QString conSigno(const Json &value)
{
    return conSigno(rNum(value));
}

// The sign is dropped, so -12.5 and 12.5 read the same.
QString dinero(const double value)
{
    return AppFormat::money(std::fabs(value));
}

QString dinero(const Json &value)
{
    return dinero(rNum(value));
}

// An unreadable time gives an empty text here, whereas fechaHora gives a dash.
QString hora(const Json &value)
{
    const std::optional<DateTime> local = localDateTime(value);
    if (!local)
        return QString();
    return QStringLiteral("%1:%2")
        .arg(local->hour(), 2, 10, QLatin1Char('0'))
        .arg(local->minute(), 2, 10, QLatin1Char('0'));
}

QString fechaHora(const Json &value)
{
    const std::optional<DateTime> local = localDateTime(value);
    return local ? AppFormat::dateTime(*local) : QStringLiteral("\u2014");
}

// Accepts a null pointer for an absent field. Strings come back without JSON quotes, and a value
// whose text form throws gives an empty text, so callers need no handler.
QString texto(const Json *value)
{
    if (!value || value->is_null())
        return QString();
    if (value->is_string())
        return json::toQString(*value);
    try {
        return json::textForm(*value);
    } catch (const std::exception &) {
        return QString();
    }
}

} // namespace physinv
