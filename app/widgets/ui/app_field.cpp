/*
 * Stacks a caption, the caller's input, an optional helper line and an error line in one column,
 * and keeps the caption readable as plain text. The caption is shown as rich text, so labelText()
 * reads the accessible name, which holds the unescaped wording. setError() and error() share the
 * last label, whose visibility tells whether an error stands.
 */
#include "app/widgets/ui/app_field.h"

#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_look.h"

AppField::AppField(const QString &label, QWidget *child, const QString &helperText,
                   const bool optional, QWidget *parent)
    : QWidget(parent), m_child(child),
      m_label(new KitLabel(QString(), &AppTextTheme::labelLarge, nullptr, this)),
      m_error(new KitLabel(QString(), &AppTextTheme::bodySmall, &AppColors::destructive, this))
{
    m_label->setTextFormat(Qt::RichText);
    // The label is drawn as rich text, so a name such as "A < B" has to be escaped or part of it
    // would be read as a tag.
    const QString text = label.toHtmlEscaped();
    if (optional) {
        // The muted colour sits in the rich text: written again for each look.
        KitLabel *shown = m_label;
        followLook(shown, [shown, text] {
            const QString html =
                text +
                QStringLiteral("<span style=\"font-weight:400; color:%1\"> (opcional)</span>")
                    .arg(AppThemeContext::colors(shown).mutedForeground.name());
            // A look that leaves the muted colour as it was gives the same html, and the label is
            // not touched.
            if (shown->text() != html)
                shown->setText(html);
        });
    } else {
        m_label->setText(text);
    }
    m_label->setAccessibleName(optional ? label + QStringLiteral(" (opcional)") : label);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_label);
    column->addSpacing(8);
    child->setParent(this);
    column->addWidget(child);
    if (!helperText.isEmpty()) {
        column->addSpacing(6);
        auto *helper = new KitLabel(helperText, &AppTextTheme::bodySmall, nullptr, this);
        helper->setWordWrap(true);
        column->addWidget(helper);
    }
    // The layout gives a hidden label no room, and its 4 px gap is its own margin, so that goes
    // too.
    m_error->hide();
    m_error->setWordWrap(true);
    // A little air between the input (or its helper line) and the message.
    m_error->setContentsMargins(0, 4, 0, 0);
    column->addWidget(m_error);
}

QString AppField::labelText() const
{
    return m_label->accessibleName();
}

void AppField::setError(const QString &error)
{
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}

QString AppField::error() const
{
    return m_error->isVisible() ? m_error->text() : QString();
}
