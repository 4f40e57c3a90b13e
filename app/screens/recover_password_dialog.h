#pragma once

#include "app/widgets/common/kit_surface.h"

class AppField;
class AppOverlay;
class ButtonBusyRing;
class QLineEdit;
class QPushButton;

// The content of the password recovery dialog: the e-mail asked for and its two buttons. The
// login screen sends the link; the dialog only checks the address and shows the sending state.
class RecoverPasswordDialog final : public KitSurface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecoverPasswordDialog)

public:
    explicit RecoverPasswordDialog(AppOverlay &overlay);

    QLineEdit *emailField() const { return m_email; }
    AppField *emailBox() const { return m_emailBox; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *sendButton() const { return m_send; }

    void setSending(bool sending);
    bool isSending() const { return m_sending; }

    // The address's refusal, or empty when it may be sent.
    static QString validateEmail(const QString &text);

signals:
    // A valid address, trimmed, after "Enviar enlace".
    void sendRequested(const QString &email);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void submit();

    QLineEdit *m_email = nullptr;
    AppField *m_emailBox = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_send = nullptr;
    ButtonBusyRing *m_ring = nullptr;
    bool m_sending = false;
};
