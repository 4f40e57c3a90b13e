#include "app/widgets/ui/money_input.h"

#include <QLineEdit>

#include "app/utils/app_format.h"
#include "app/widgets/common/kit_label.h"

QString moneyInputFilter(const QString &text)
{
    // "^\d*[.,]?\d{0,2}", longest match from the start.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128)
        ++i;
    if (i < n && (text.at(i) == u'.' || text.at(i) == u',')) {
        ++i;
        int decimals = 0;
        while (i < n && decimals < 2 && text.at(i).isDigit() && text.at(i).unicode() < 128) {
            ++i;
            ++decimals;
        }
    }
    return text.left(i);
}

QValidator::State MoneyInputValidator::validate(QString &input, int &pos) const
{
    const QString kept = moneyInputFilter(input);
    if (kept.size() != input.size()) {
        input = kept;
        pos = std::min<int>(pos, int(kept.size()));
    }
    return Acceptable;
}

void MoneyInputValidator::fixup(QString &input) const
{
    input = moneyInputFilter(input);
}

void moneyInputFormatters(QLineEdit *edit)
{
    edit->setValidator(new MoneyInputValidator(edit));
}

void moneyInputDecoration(QLineEdit *edit)
{
    edit->setPlaceholderText(QStringLiteral("0.00"));
    const QString symbol = AppFormat::currencySymbol();
    auto *prefix = edit->findChild<KitLabel *>(QStringLiteral("moneyPrefix"));
    if (!prefix) {
        prefix =
            new KitLabel(QString(), &AppTextTheme::bodyLarge, &AppColors::mutedForeground, edit);
        prefix->setObjectName(QStringLiteral("moneyPrefix"));
        prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    prefix->setText(symbol);
    prefix->adjustSize();
    // Inputs are 44 high; an edit not laid out yet still has its default size.
    prefix->move(12, (44 - prefix->height()) / 2);
    // The text starts 4 px after the symbol; the style sheet's own padding is 12.
    edit->setTextMargins(prefix->width() + 4, 0, 0, 0);
}
