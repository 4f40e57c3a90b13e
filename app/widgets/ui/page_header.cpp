/*
 * Builds a title block with the text on the left and the buttons on the right. The subtitle label
 * is created only when the constructor gets a non-empty text, and that decides whether setSubtitle
 * can later reword it in place.
 */
#include "app/widgets/ui/page_header.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/widgets/common/kit_label.h"

PageHeader::PageHeader(const QString &title, const QString &subtitle,
                       const QList<QWidget *> &buttons, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto *block = new QVBoxLayout;
    block->setSpacing(4);
    auto *titleLabel = new KitLabel(title, &AppTextTheme::headlineLarge, nullptr, this);
    titleLabel->setWordWrap(true);
    block->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        m_subtitle =
            new KitLabel(subtitle, &AppTextTheme::bodyMedium, &AppColors::mutedForeground, this);
        m_subtitle->setWordWrap(true);
        m_subtitle->setMaximumWidth(640);
        block->addWidget(m_subtitle);
    }
    row->addLayout(block, 1);
    // Keeps the block at the left (and the actions at the right) when the subtitle's width
    // limit stops it growing.
    row->addStretch(0);
    // Without buttons the row ends here, so no empty layout adds its spacing at the right.
    if (buttons.isEmpty())
        return;
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    for (QWidget *button : buttons)
        actions->addWidget(button);
    row->addLayout(actions);
    row->setAlignment(actions, Qt::AlignBottom);
}

bool PageHeader::setSubtitle(const QString &subtitle)
{
    // There is no label to reword, or an empty text would leave a blank one taking up room: the
    // header stays as it was.
    if (!m_subtitle || subtitle.isEmpty())
        return false;
    m_subtitle->setText(subtitle);
    return true;
}
