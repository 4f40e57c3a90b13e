#include "app/widgets/ui/money_input.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "app/utils/app_format.h"
#include "app/widgets/common/kit_label.h"

namespace {

// Selects a prefilled zero (or, with `anyText`, whatever the field holds) as the field takes the
// focus, so what is typed replaces it ("500", not "0500"; "3", not "1.03"). A click places the
// cursor after the focus came, so the click's release selects.
class MoneyZeroSelection final : public QObject
{
public:
    explicit MoneyZeroSelection(QLineEdit *edit, const bool anyText = false)
        : QObject(edit), m_edit(edit), m_anyText(anyText)
    {
        setObjectName(QStringLiteral("zeroSelection"));
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn) {
            const auto reason = static_cast<const QFocusEvent *>(event)->reason();
            m_selectOnRelease = false;
            if (holdsZero(m_edit->text())) {
                if (reason == Qt::MouseFocusReason)
                    m_selectOnRelease = true;
                else
                    m_edit->selectAll();
            }
        } else if (event->type() == QEvent::MouseButtonRelease && m_selectOnRelease) {
            m_selectOnRelease = false;
            // A drag chose its own selection.
            if (!m_edit->hasSelectedText() && holdsZero(m_edit->text()))
                m_edit->selectAll();
        } else if (event->type() == QEvent::FocusOut) {
            m_selectOnRelease = false;
        } else if (event->type() == QEvent::KeyPress && m_edit->hasSelectedText() &&
                   holdsZero(m_edit->text()) &&
                   dynamic_cast<const MoneyInputValidator *>(m_edit->validator())) {
            // A key the amount refuses ("-", a letter) leaves the zero as it was: replacing
            // the selection with it would empty the field.
            const QString typed = static_cast<const QKeyEvent *>(event)->text();
            if (!typed.isEmpty() && typed.at(0).isPrint() && moneyInputFilter(typed).isEmpty())
                return true;
        }
        return false;
    }

private:
    bool holdsZero(QString text) const
    {
        if (m_anyText)
            return !text.isEmpty();
        text = text.trimmed();
        text.replace(u',', u'.');
        bool ok = false;
        return !text.isEmpty() && text.toDouble(&ok) == 0.0 && ok;
    }

    QLineEdit *m_edit;
    bool m_anyText = false;
    bool m_selectOnRelease = false;
};

} // namespace

void selectsZeroOnFocus(QLineEdit *edit)
{
    if (!edit->findChild<QObject *>(QStringLiteral("zeroSelection"), Qt::FindDirectChildrenOnly))
        new MoneyZeroSelection(edit);
}

void selectsAllOnFocus(QLineEdit *edit)
{
    if (!edit->findChild<QObject *>(QStringLiteral("zeroSelection"), Qt::FindDirectChildrenOnly))
        new MoneyZeroSelection(edit, true);
}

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
    selectsZeroOnFocus(edit);
}

void moneyInputDecoration(QLineEdit *edit)
{
    selectsZeroOnFocus(edit);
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
