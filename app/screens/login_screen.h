#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class AppAlert;
class AppField;
class AppOverlay;
class AppPageLoader;
class AppState;
class Preferences;
class SyncService;
class ButtonBusyRing;
class QAction;
class QLineEdit;
class QPushButton;
class QScrollArea;
class RecoverPasswordDialog;
class _Marca;
class _PanelMarca;

// The login: company, user or e-mail and password, or Google; the password recovery and the
// way to a new account. Shown by the session gate and the route guard when nobody is logged
// in, and as the public route "/login".
class LoginScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginScreen)

public:
    static constexpr int kWideFrom = 1024;
    static constexpr int kFormMaxWidth = 448;
    // Device-wide: they survive a company switch.
    static inline const QString kUltimoEmailKey = QStringLiteral("login_ultimo_email");
    static inline const QString kUltimaEmpresaKey = QStringLiteral("login_ultima_empresa");

    explicit LoginScreen(AppState &state, QWidget *parent = nullptr);
    ~LoginScreen() override;

    // For tests and the render tool.
    bool isWide() const { return m_wide; }
    bool isLoaderShown() const;
    QLineEdit *companyField() const { return m_company; }
    QLineEdit *userField() const { return m_user; }
    QLineEdit *passwordField() const { return m_password; }
    AppField *companyBox() const { return m_companyBox; }
    AppField *userBox() const { return m_userBox; }
    AppField *passwordBox() const { return m_passwordBox; }
    QAction *passwordToggle() const { return m_eye; }
    QPushButton *forgotButton() const { return m_forgot; }
    QPushButton *loginButton() const { return m_login; }
    QPushButton *googleButton() const { return m_google; }
    QPushButton *registerButton() const { return m_register; }
    bool loginBusyShown() const;
    // The alert on screen; null when there is no error to show.
    AppAlert *alert() const { return m_alert; }
    // The recovery dialog while it is open.
    RecoverPasswordDialog *recoverDialog() const;

    // The remembered company and e-mail have been read (and filled in when there were some).
    bool rememberedAccessLoaded() const { return m_accessLoaded; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> _loadUltimoAcceso();
    QCoro::Task<void> _handleLogin();
    QCoro::Task<void> _handleGoogleLogin();
    QCoro::Task<void> _showRecoverPasswordDialog();
    QWidget *_buildForm();
    // Written even when the screen is gone by then: the preferences outlive it.
    static void _guardarUltimoAcceso(Preferences &preferences, const QString &user,
                                     const QString &company);
    static QCoro::Task<void> startSync(QPointer<SyncService> sync);
    bool validate();
    void refresh();
    void focusFirstEmptyField(bool force);
    void applyWidth();
    void setPasswordVisible(bool visible);
    // Leaves for the home route after a login in the company already open.
    void openHome();
    QCoro::Task<void> sendRecoveryLink(QPointer<RecoverPasswordDialog> dialog,
                                       QPointer<AppOverlay> overlay, QString email);

    AppState &m_state;
    bool m_wide = false;
    bool m_passwordVisible = false;
    bool m_focusedOnce = false;
    bool m_accessLoaded = false;
    std::optional<QString> m_localError;
    QString m_alertText;

    _PanelMarca *m_panel = nullptr;
    _Marca *m_compactMark = nullptr;
    AppPageLoader *m_loader = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_alertBox = nullptr;
    AppAlert *m_alert = nullptr;
    QLineEdit *m_company = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    AppField *m_companyBox = nullptr;
    AppField *m_userBox = nullptr;
    AppField *m_passwordBox = nullptr;
    QAction *m_eye = nullptr;
    QPushButton *m_forgot = nullptr;
    QPushButton *m_login = nullptr;
    QPushButton *m_google = nullptr;
    QPushButton *m_register = nullptr;
    ButtonBusyRing *m_loginRing = nullptr;
    QPointer<RecoverPasswordDialog> m_recover;
};
