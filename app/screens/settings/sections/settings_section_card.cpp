/*
 * Lays out one settings card: a header with the icon beside the title and description, a divider
 * one pixel high, and a column for the controls. The constructor builds the fixed parts first and
 * then passes the given controls through addChild(), as later callers do, so controls appear in
 * the order they are added.
 */
#include "app/screens/settings/sections/settings_section_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/screens/registration/account_glyphs.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/kit_label.h"

namespace {

class SettingsDivider final : public QWidget
{
public:
    explicit SettingsDivider(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The colour is looked up at paint time rather than kept, so a repaint picks up the
        // current theme.
        QPainter(this).fillRect(rect(), AppThemeContext::colors(this).border);
    }
};

} // namespace

SettingsSectionCard::SettingsSectionCard(const QString &title, const QString &description,
                                         const QString &icon, const QList<QWidget *> &children,
                                         QWidget *parent)
    : KitSurface(parent), m_title(new KitLabel(title, &AppTextTheme::titleMedium, nullptr, this)),
      m_description(
          new KitLabel(description, &AppTextTheme::bodySmall, &AppColors::mutedForeground, this))
{
    setLook(Look{.radius = 12});
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new GlyphView(icon, 22, &AppColors::primary, this), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    // A long description grows downwards instead of forcing the card wider.
    m_description->setWordWrap(true);
    texts->addWidget(m_description);
    // The stretch of 1 gives the texts the width that the icon leaves.
    header->addLayout(texts, 1);
    column->addLayout(header);
    column->addSpacing(14);
    column->addWidget(new SettingsDivider(this));
    column->addSpacing(14);
    // addChild() puts controls into this layout, so it has to exist before the loop below.
    m_children = new QVBoxLayout;
    m_children->setSpacing(12);
    column->addLayout(m_children);
    for (QWidget *child : children)
        addChild(child);
}

QString SettingsSectionCard::title() const
{
    return m_title->text();
}

QString SettingsSectionCard::description() const
{
    return m_description->text();
}

void SettingsSectionCard::addChild(QWidget *child)
{
    // The card becomes the owner, whether the control came without a parent or with another one.
    child->setParent(this);
    m_children->addWidget(child);
}
