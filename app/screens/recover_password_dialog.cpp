/*
 * Builds the password recovery form and decides when an address may leave it. The send button and
 * Return in the field both lead to submit(), which validates the text, updates the field's error
 * and emits sendRequested if nothing is wrong. The dialog stays open after a request: whoever
 * receives the signal switches the waiting state on and off through setSending().
 */
#include "app/screens/recover_password_dialog.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/screens/button_busy_ring.h"
#include "app/screens/field_error.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_field.h"

RecoverPasswordDialog::RecoverPasswordDialog(AppOverlay &overlay) : KitSurface(Look{}, nullptr)
{
    setObjectName(QStringLiteral("RecoverPasswordDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    auto *title = new KitLabel(QStringLiteral("Recuperar contraseña"), &AppTextTheme::titleLarge,
                               nullptr, this);
    column->addWidget(title);
    column->addSpacing(12);
    auto *text = new KitLabel(QStringLiteral("Te enviaremos un enlace a tu correo para crear una "
                                             "contraseña nueva. El enlace vence en 24 horas."),
                              &AppTextTheme::bodyMedium, &AppColors::mutedForeground, this);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(20);

    m_email = new QLineEdit;
    m_email->setPlaceholderText(QStringLiteral("tu@correo.com"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_emailBox = new AppField(QStringLiteral("Correo electrónico"), m_email, {}, false, this);
    column->addWidget(m_emailBox);
    column->addSpacing(24);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    m_cancel = kitButton(QStringLiteral("Cancelar"), KitButtonVariant::outlined, this);
    m_send = kitButton(QStringLiteral("Enviar enlace"), KitButtonVariant::filled, this);
    m_ring = new ButtonBusyRing(m_send, std::nullopt, &AppColors::primaryForeground);
    actions->addWidget(m_cancel);
    actions->addWidget(m_send);
    column->addLayout(actions);

    AppOverlay *host = &overlay;
    // The overlay is also the connection's context object, so Qt drops the connection when the
    // overlay is destroyed and the captured pointer cannot be used after that.
    connect(m_cancel, &QPushButton::clicked, host, [host] { host->finish(); });
    connect(m_send, &QPushButton::clicked, this, &RecoverPasswordDialog::submit);
    // Return does not go through the send button, so the flag is checked here to keep a second
    // request from starting during the first.
    connect(m_email, &QLineEdit::returnPressed, this, [this] {
        if (!m_sending)
            submit();
    });
    setMinimumWidth(360);
    setMaximumWidth(440);
}

// Looks for some text and an '@' after trimming: blanks alone give the first sentence, "correo"
// the second, and "a@" passes.
QString RecoverPasswordDialog::validateEmail(const QString &text)
{
    const QString email = text.trimmed();
    if (email.isEmpty())
        return QStringLiteral("Ingresa un correo");
    if (!email.contains(QLatin1Char('@')))
        return QStringLiteral("Correo inválido");
    return {};
}

void RecoverPasswordDialog::submit()
{
    const QString error = validateEmail(m_email->text());
    // A valid address gives an empty string, which differs from an earlier refusal and so replaces
    // it; the same refusal twice leaves the field as it is.
    if (error != m_emailBox->error())
        showFieldError(m_emailBox, error);
    if (!error.isEmpty())
        return;
    // validateEmail() trims its own copy, so the text has to be trimmed again here.
    emit sendRequested(m_email->text().trimmed());
}

// Both buttons and the field stay disabled until this is called with false, so a failed request
// must end with that call if the user is to try again.
void RecoverPasswordDialog::setSending(const bool sending)
{
    m_sending = sending;
    m_ring->setBusy(sending);
    m_email->setEnabled(!sending);
    m_cancel->setEnabled(!sending);
    m_send->setEnabled(!sending);
}

void RecoverPasswordDialog::showEvent(QShowEvent *event)
{
    KitSurface::showEvent(event);
    // Queued: the overlay gives the focus to its panel after showing it.
    QTimer::singleShot(0, m_email, [email = m_email] { email->setFocus(); });
}
