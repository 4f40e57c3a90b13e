#pragma once

#include <utility>

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class AppField;
class AppPageLoader;
class AppSpinner;
class AppState;
class CreandoEmpresaScene;
class KitLabel;
class QAction;
class QLineEdit;
class QPushButton;
class QScrollArea;
class FittingStack;
class QStackedWidget;
class SceneClock;
class StepProgress;
class WrapRow;
class _MethodTile;
class _ReviewBox;

// A title and subtitle of one step of the registration.
struct _RegistrationStepItem
{
    QString title;
    QString subtitle;
};

// The public page "/register": a new business creates its company and first administrator in
// a few steps (company, access method, and for an e-mail account the administrator and the
// password, then a review). While the server creates the company the creation scene plays;
// when it has played out the initial setup is marked pending and the new company is entered.
class RegistrationScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RegistrationScreen)

public:
    static constexpr int kMaxWidth = 400;

    // `clock` paces the creation scene; null: the application's clock.
    explicit RegistrationScreen(AppState &state, SceneClock *clock = nullptr,
                                QWidget *parent = nullptr);
    ~RegistrationScreen() override;

    static const QList<_RegistrationStepItem> &emailSteps();
    static const QList<_RegistrationStepItem> &googleSteps();
    // The met state of the four requirement lines for a password, in their order.
    static QList<std::pair<QString, bool>> requirementsOf(const QString &password);

    // For tests and the render tool.
    int stepIndex() const { return m_step; }
    int stepCount() const;
    bool googleMethod() const { return m_google; }
    bool creating() const { return m_creating; }
    bool serverDone() const { return m_serverDone; }
    bool loaderShown() const;
    QString counterText() const;
    double progressValue() const;
    QString stepTitle() const;
    QString stepSubtitle() const;
    QLineEdit *companyField() const { return m_company; }
    QLineEdit *firstNamesField() const { return m_firstNames; }
    QLineEdit *lastNamesField() const { return m_lastNames; }
    QLineEdit *emailField() const { return m_email; }
    QLineEdit *passwordField() const { return m_password; }
    QLineEdit *confirmationField() const { return m_confirmation; }
    QAction *passwordEye() const { return m_passwordEye; }
    QAction *confirmationEye() const { return m_confirmationEye; }
    QPushButton *primaryButton() const { return m_primary; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *loginButton() const { return m_toLogin; }
    bool primaryBusy() const;
    _MethodTile *googleTile() const { return m_googleTile; }
    _MethodTile *emailTile() const { return m_emailTile; }
    _ReviewBox *reviewBox() const;
    // The password step's text under the field; empty while the requirement lines show.
    QString passwordHint() const;
    // The requirement lines shown: label and met.
    QList<std::pair<QString, bool>> shownRequirements() const;
    // The line under the confirmation; empty when none shows.
    QString matchText() const;
    CreandoEmpresaScene *scene() const;

    QCoro::Task<void> _handleContinue();

private:
    bool _validateStep(int step);
    QCoro::Task<void> _submit();
    QCoro::Task<void> _entrar();
    void _atras();
    void _volverAlLogin();
    void setGoogle(bool google);

    // _RegistrationSteps: the step bodies, built once and shown by step.
    QWidget *_buildCurrentStep();
    QWidget *buildCompanyStep();
    QWidget *buildMethodStep();
    QWidget *buildAdminStep();
    QWidget *buildPasswordStep();
    QWidget *_buildRequirementLine(const QString &label, bool met);
    void refreshPasswordStep();
    void refreshReview();

    QWidget *buildForm();
    void refresh();
    void refreshBusy();
    void showScene();
    void dropScene();

    AppState &m_state;
    QPointer<SceneClock> m_clock;
    int m_step = 0;
    bool m_passwordShown = false;
    bool m_confirmationShown = false;
    bool m_google = false;
    bool m_creating = false;
    bool m_serverDone = false;

    QStackedWidget *m_pages = nullptr;
    QScrollArea *m_formScroll = nullptr;
    AppPageLoader *m_loader = nullptr;
    QPointer<CreandoEmpresaScene> m_scene;

    KitLabel *m_counter = nullptr;
    StepProgress *m_progress = nullptr;
    KitLabel *m_stepTitle = nullptr;
    KitLabel *m_stepSubtitle = nullptr;
    FittingStack *m_bodies = nullptr;
    QWidget *m_companyBody = nullptr;
    QWidget *m_methodBody = nullptr;
    QWidget *m_adminBody = nullptr;
    QWidget *m_passwordBody = nullptr;
    _ReviewBox *m_emailReview = nullptr;
    _ReviewBox *m_googleReview = nullptr;

    QLineEdit *m_company = nullptr;
    QLineEdit *m_firstNames = nullptr;
    QLineEdit *m_lastNames = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirmation = nullptr;
    QAction *m_passwordEye = nullptr;
    QAction *m_confirmationEye = nullptr;
    _MethodTile *m_googleTile = nullptr;
    _MethodTile *m_emailTile = nullptr;
    KitLabel *m_passwordHint = nullptr;
    WrapRow *m_requirements = nullptr;
    QWidget *m_matchLine = nullptr;
    KitLabel *m_matchLabel = nullptr;

    QPushButton *m_back = nullptr;
    QPushButton *m_primary = nullptr;
    AppSpinner *m_primarySpinner = nullptr;
    QPushButton *m_toLogin = nullptr;
};
