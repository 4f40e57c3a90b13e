/*
 * Declares one widget that holds both the wizard's answers and the controls that show them. The
 * first group of private fields carries the answers and the progress; the second points to child
 * widgets that the constructor and its page builders create. A handler writes the answer field
 * first and then updates the widgets from it, so the fields are what counts when the data is sent.
 * The branch name is the exception: it lives in its line edit.
 */
#pragma once

#include <optional>
#include <set>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/providers/enterprise/enterprise_records.h"
#include "platform/core/json.h"

class AppAlert;
class AppSelect;
class AppState;
class AppSwitchField;
class ButtonBusyRing;
class KitLabel;
class QAbstractButton;
class QLineEdit;
class QPushButton;
class FittingStack;
class QVBoxLayout;
class SetupChip;
class SetupSegments;
class _BusinessTypeCard;
class _SetupSummary;

// The four-step wizard of a new company's administrator: the main branch and how the business
// works, the first payment methods, the business type with its sample catalogue, and a
// summary. It sends the choices to the server, which creates the branch with its warehouse and
// register and the sample products; then it stores the local settings, synchronises, selects
// the new branch and register and leaves for the home route.
class InitialSetupScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InitialSetupScreen)

public:
    static constexpr int kMaxWidth = 400;
    // Sizes the title table and bounds goToStep. A further step also needs a title, a segment and
    // a page, and a look at refresh and refreshControls, which compare m_step with the literals 3
    // and 2.
    static constexpr int kSteps = 4;
    static inline const QString kAsistentePath = QStringLiteral("/api/inventario/asistente/");
    static inline const QString kSinConfiguracion =
        QStringLiteral("No se pudo completar la configuración inicial.");

    // What the wizard sends to the server.
    struct Choices
    {
        // The text as typed; asistenteBody trims it.
        QString branchName;
        // Empty when no type has been chosen.
        QString businessType;
        QString moneda;
        bool pricesIncludeTax = true;
        bool easyMode = true;
        bool transferenciasDosPasos = false;
        bool comprasConOrden = false;
        bool variantes = false;
        std::vector<EnterprisePaymentMethod> paymentMethods;
    };
    // The body of the POST, its keys in order.
    static Json asistenteBody(const Choices &choices);

    // Keeps a reference to the state, which must therefore outlive the screen.
    explicit InitialSetupScreen(AppState &state, QWidget *parent = nullptr);
    ~InitialSetupScreen() override;

    // For tests and the render tool.
    int step() const { return m_step; }
    void goToStep(int step);
    bool easyMode() const { return m_easyMode; }
    bool pricesIncludeTax() const { return m_pricesIncludeTax; }
    bool transferenciasDosPasos() const { return m_transferenciasDosPasos; }
    bool comprasConOrden() const { return m_comprasConOrden; }
    bool variantes() const { return m_variantes; }
    const QString &moneda() const { return m_moneda; }
    const std::optional<QString> &businessType() const { return m_businessType; }
    const std::set<QString> &selectedPaymentKeys() const { return m_selectedPaymentKeys; }
    bool submitting() const { return m_submitting; }
    // False while the download runs and also after it has failed.
    bool samplesLoaded() const { return m_samples.has_value(); }
    QString titleText() const;
    QString stepTitle() const;
    QLineEdit *branchNameField() const { return m_branchName; }
    SetupSegments *segments() const { return m_segments; }
    QPushButton *mainButton() const { return m_main; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *skipButton() const { return m_skip; }
    AppSwitchField *switchFor(const QString &title) const;
    AppSelect *currencySelect() const { return m_currency; }
    QList<SetupChip *> paymentChips() const { return m_chips; }
    QList<_BusinessTypeCard *> businessCards() const { return m_cards; }
    AppAlert *seedAlert() const { return m_seedAlert; }
    _SetupSummary *summary() const { return m_summary; }
    Choices choices() const;

    // What a press of the main button runs. On the last step, awaiting it covers the whole
    // submission.
    QCoro::Task<void> _handleContinue();

private:
    bool _validateStep(int step);
    QCoro::Task<void> _submit();
    QCoro::Task<void> downloadSamples();
    void setEasyMode(bool on);
    void chooseBusinessType(const QString &key);
    void togglePayment(const QString &key);

    QWidget *buildBaseStep();
    QWidget *buildPaymentsStep();
    QWidget *buildBusinessStep();
    QWidget *buildSummaryStep();
    void rebuildOperatingSwitches();
    void refresh();
    void refreshSeedAlert();
    void refreshSummary();
    void refreshControls();

    AppState &m_state;
    // Stays within 0 to kSteps - 1, because goToStep drops other values.
    int m_step = 0;
    bool m_easyMode = true;
    bool m_pricesIncludeTax = true;
    bool m_transferenciasDosPasos = false;
    bool m_comprasConOrden = false;
    bool m_variantes = false;
    // A starting value only: the constructor replaces it, the easy mode and the tax option with
    // the enterprise's settings.
    QString m_moneda = QStringLiteral("MXN");
    // No value means that no card is chosen; step 2 then refuses to continue and the summary shows
    // "Pendiente".
    std::optional<QString> m_businessType;
    // Option keys, each held once. The order of the set is not used: lists for display and sending
    // follow the option catalogue.
    std::set<QString> m_selectedPaymentKeys = {
        QStringLiteral("efectivo"), QStringLiteral("tarjeta_credito"),
        QStringLiteral("tarjeta_debito"), QStringLiteral("transferencia")};
    std::optional<Json> m_samples;
    // True from the moment the checks pass until a failure has been reported; it blocks a second
    // submission.
    bool m_submitting = false;

    KitLabel *m_title = nullptr;
    SetupSegments *m_segments = nullptr;
    KitLabel *m_stepTitle = nullptr;
    KitLabel *m_stepSubtitle = nullptr;
    FittingStack *m_pages = nullptr;
    AppSwitchField *m_easySwitch = nullptr;
    QWidget *m_operatingSlot = nullptr;
    QVBoxLayout *m_operatingLayout = nullptr;
    // The rows are deleted and recreated as modes change, so these pointers turn null instead of
    // dangling.
    QList<QPointer<AppSwitchField>> m_operating;
    AppSwitchField *m_taxSwitch = nullptr;
    AppSelect *m_currency = nullptr;
    QLineEdit *m_branchName = nullptr;
    // Parallel to _SetupPaymentMethodOption::all(): chip i shows option i.
    QList<SetupChip *> m_chips;
    QList<_BusinessTypeCard *> m_cards;
    // Null until the business step is built, which refreshSeedAlert tests for.
    QVBoxLayout *m_seedSlot = nullptr;
    // Replaced when its title changes, so a pointer taken from seedAlert() should not be kept.
    AppAlert *m_seedAlert = nullptr;
    _SetupSummary *m_summary = nullptr;
    QPushButton *m_main = nullptr;
    ButtonBusyRing *m_mainRing = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_skip = nullptr;
};
