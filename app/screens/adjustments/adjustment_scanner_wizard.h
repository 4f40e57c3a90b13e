#pragma once

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/screens/adjustments/adjustment_rules.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ia/ia_pickers.h"

enum class IaSource;
class AdjustmentFormPage;
class AppScaffold;
class AppState;
class IaCaptureStep;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// "Importar ajuste con IA": a photo or a file of an adjustment sheet is read by the server,
// the user checks each line (its product, direction and quantity) and hands the result to the
// adjustment form, which replaces this page. It stores nothing itself.
class AdjustmentScannerWizard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AdjustmentScannerWizard)

public:
    enum Step { stepCapture = 0, stepReading = 1, stepVerification = 2 };

    explicit AdjustmentScannerWizard(AppState &state, QWidget *parent = nullptr);
    ~AdjustmentScannerWizard() override;

    static AdjustmentScannerWizard *open(QWidget *context, AppState &state);

    int step() const { return m_paso; }
    const std::optional<QString> &file() const { return m_archivo; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &motivo() const { return m_motivo; }
    const std::vector<adjustments::RenglonAjusteImportado> &lines() const { return m_renglones; }

    AppScaffold *scaffold() const { return m_scaffold; }
    QProgressBar *progress() const { return m_progress; }
    IaCaptureStep *captureStep() const { return m_capture; }
    QWidget *bottomBar() const { return m_bottomBar; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *passButton() const { return m_pass; }
    // The verification's header line; null without lines.
    KitLabel *headerLabel() const { return m_header; }
    // The card of line `index` while verifying.
    QWidget *lineCard(int index) const;

    // The user's edits of a line, as its card makes them.
    void setLineProduct(int index, const std::optional<QString> &uid);
    void setLineExit(int index, bool exit);
    void setLineQuantity(int index, const QString &text);

    QCoro::Task<void> _leer(QString file);
    QCoro::Task<void> _elegirFoto(bool camera);
    QCoro::Task<void> _elegirArchivo();
    QCoro::Task<void> _agregarComoNuevo(int index);
    AdjustmentFormPage *_pasarAlAjuste();
    void _atras();

private:
    void refresh();
    void rebuildVerification();
    QWidget *buildLineCard(int index);
    void replaceLineCard(int index);
    void refreshCounts();
    QCoro::Task<void> pick(IaSource source, QString failurePrefix);

    AppState &m_state;
    int m_paso = stepCapture;
    std::optional<QString> m_archivo;
    IaTakenPhoto m_photo;
    std::optional<QString> m_error;
    std::optional<QString> m_motivo;
    std::vector<adjustments::RenglonAjusteImportado> m_renglones;
    bool m_leaving = false;

    AppScaffold *m_scaffold = nullptr;
    QProgressBar *m_progress = nullptr;
    QStackedWidget *m_steps = nullptr;
    IaCaptureStep *m_capture = nullptr;
    QWidget *m_verification = nullptr;
    QVBoxLayout *m_verificationColumn = nullptr;
    QPointer<QWidget> m_verificationBody;
    QVBoxLayout *m_linesColumn = nullptr;
    QPointer<KitLabel> m_header;
    std::vector<QPointer<QWidget>> m_cards;
    QWidget *m_bottomBar = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_pass = nullptr;
};
