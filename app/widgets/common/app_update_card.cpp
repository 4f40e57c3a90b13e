/*
 * Presents the update state it is given and reports button presses; it decides nothing itself. The
 * constructor builds a row of icon, text and buttons, with a progress bar and an error line below.
 * show() then picks what is visible for each state, and the two signals hand the clicks to the
 * owner, who gives the action button its meaning.
 */
#include "app/widgets/common/app_update_card.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/common/kit_label.h"

// Leaves the texts empty and all parts in place, so show(state, ...) has to run before the card is
// first displayed.
AppUpdateCard::AppUpdateCard(QWidget *parent)
    : KitSurface(Look{&AppColors::card, &AppColors::border, 1.0, 14, false, true}, parent),
      m_icon(new KitIconView(AppIconName::update, 20, &AppColors::foreground, this)),
      m_text(new KitLabel(QString(), &AppTextTheme::bodyMedium, nullptr, this)),
      m_action(kitButton(QString(), KitButtonVariant::text, this)),
      m_close(kitIconButton(AppIconName::close, 18, QStringLiteral("Ocultar"),
                            &AppColors::foreground, this)),
      m_bar(new QProgressBar(this)), m_errorText(new KitLabel(QString(), &AppTextTheme::bodySmall,
                                                              &AppColors::mutedForeground, this))
{
    setObjectName(QStringLiteral("AppUpdateCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 8, 12);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(m_icon);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    row->addWidget(m_action);
    row->addWidget(m_close);
    column->addLayout(row);
    m_bar->setFixedHeight(4);
    m_bar->setTextVisible(false);
    column->addWidget(m_bar);
    m_errorText->setWordWrap(true);
    column->addWidget(m_errorText);
    connect(m_action, &QPushButton::clicked, this, &AppUpdateCard::actionPressed);
    connect(m_close, &QToolButton::clicked, this, &AppUpdateCard::closePressed);
}

// Each case sets the visibility of the action, the bar and the error line, so no part of the
// previous state lingers, whatever the order of states. It does not make the card itself visible:
// it hides QWidget::show(), which the caller must invoke by its qualified name.
void AppUpdateCard::show(const State state, const QString &version,
                         const std::optional<int> progress, const QString &error)
{
    switch (state) {
    case State::error:
        m_icon->setIcon(AppIconName::error);
        m_icon->setColor(&AppColors::destructive);
        m_text->setText(QStringLiteral("Actualización ") + version);
        m_action->setText(QStringLiteral("Reintentar"));
        m_action->show();
        m_bar->hide();
        m_errorText->setText(error);
        m_errorText->show();
        break;
    case State::ready:
        m_icon->setIcon(AppIconName::update);
        m_icon->setColor(&AppColors::foreground);
        m_text->setText(QStringLiteral("Versión ") + version +
                        QStringLiteral(" lista: se instala al terminar la venta"));
        m_action->setText(QStringLiteral("Instalar ahora"));
        m_action->show();
        m_bar->hide();
        m_errorText->hide();
        break;
    case State::downloading:
        m_icon->setIcon(AppIconName::update);
        m_icon->setColor(&AppColors::foreground);
        // With progress 42 the text ends in " · 42%"; without a value it stops after the version.
        m_text->setText(QStringLiteral("Descargando versión ") + version +
                        (progress ? QStringLiteral(" · %1%").arg(*progress) : QString()));
        m_action->hide();
        // Without a known percentage the bar moves without a value.
        m_bar->setRange(0, progress ? 100 : 0);
        // With 42 the bar runs from 0 to 100 and stands at 42. Without a percentage the range is 0
        // to 0, which Qt draws as a busy indicator, so no value is set.
        if (progress)
            m_bar->setValue(*progress);
        m_bar->show();
        m_errorText->hide();
        break;
    }
}

QString AppUpdateCard::rowText() const
{
    return m_text->text();
}
