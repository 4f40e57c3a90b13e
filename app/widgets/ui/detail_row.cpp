/*
 * Lays out a label beside a right-aligned value that wraps in the remaining width, and paints the
 * divider itself along the bottom edge.
 */
#include "app/widgets/ui/detail_row.h"

#include <QHBoxLayout>
#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/widgets/common/kit_label.h"

DetailRow::DetailRow(const QString &label, const QString &value, const bool numeric,
                     const bool emphasize, QWidget *parent)
    : QWidget(parent),
      m_label(new KitLabel(label,
                           emphasize ? &AppTextTheme::titleMedium : &AppTextTheme::bodyMedium,
                           emphasize ? nullptr : &AppColors::mutedForeground, this)),
      m_value(new KitLabel(
          value, emphasize ? &AppTextTheme::titleMedium : &AppTextTheme::bodyMedium, nullptr, this))
{
    // An emphasised row gets tabular figures even when the caller did not mark it numeric.
    m_value->setTabular(emphasize || numeric);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_value->setWordWrap(true);
    auto *row = new QHBoxLayout(this);
    // The bottom margin has one pixel more than the top, which keeps the text clear of the
    // divider.
    row->setContentsMargins(0, 12, 0, 13);
    row->setSpacing(16);
    row->addWidget(m_label, 0, Qt::AlignTop);
    // The stretch gives the value all the spare width; both are held at the top, so the label
    // stays level with the first line of a wrapped value.
    row->addWidget(m_value, 1, Qt::AlignTop);
}

void DetailRow::setWrapAnywhere(const bool label, const bool value)
{
    m_label->setWrapAnywhere(label);
    m_value->setWrapAnywhere(value);
}

QString DetailRow::label() const
{
    return m_label->text();
}

QString DetailRow::value() const
{
    return m_value->text();
}

void DetailRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // In a row 45 high the line fills y = 44, the last pixel row.
    painter.fillRect(QRect(0, height() - 1, width(), 1), AppThemeContext::colors(this).border);
}
