#pragma once

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/screens/cash_management/close_turn_page.h"
#include "app/widgets/common/kit_surface.h"

class AppAlert;
class AppOverlay;
class AppState;
class FormPage;
class KitLabel;
class QLineEdit;
class QPushButton;

// Starts a synchronisation that nobody waits for (the closed turn on its way to the server).
void startCloseTurnSync(AppState &state);

// "Paso 2 de 2": the server's figures when this user may see them, then the local close.
class CloseTurnResultPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CloseTurnResultPage)

public:
    CloseTurnResultPage(AppState &state, CashRegister cashRegister, double counted,
                        std::vector<CashCount> breakdown, std::optional<Json> answer,
                        QWidget *parent = nullptr);

    const CloseTurnAnswer &answer() const { return m_answer; }
    std::optional<double> expected() const { return m_expected; }

    FormPage *page() const { return m_page; }
    QString title() const;
    AppAlert *alert() const { return m_alert; }
    // Null when the count matches.
    QLineEdit *notesEdit() const { return m_notes; }
    // The label and value of every row shown, top to bottom.
    QList<std::pair<QString, QString>> rows() const;

    QCoro::Task<void> cerrar();

private:
    QWidget *buildBody(const std::optional<Json> &answer);

    QPointer<AppState> m_state;
    CashRegister m_register;
    double m_counted;
    std::vector<CashCount> m_breakdown;
    std::optional<double> m_expected;
    // The rows under the result, printed with the close as they are shown.
    std::vector<TurnFigureGroup> m_figures;
    CloseTurnAnswer m_answer;
    FormPage *m_page = nullptr;
    AppAlert *m_alert = nullptr;
    QLineEdit *m_notes = nullptr;
    QWidget *m_body = nullptr;
};

// "Turno cerrado": what was counted and how it came out, with the printed ticket on request.
class CloseTurnDoneDialog final : public KitSurface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CloseTurnDoneDialog)

public:
    CloseTurnDoneDialog(AppOverlay &overlay, AppState &state, CierreTurno cierre);

    QString text() const;
    QPushButton *printButton() const { return m_print; }
    QPushButton *doneButton() const { return m_done; }

    // Prints the ticket and says how it went; the dialog stays.
    QCoro::Task<void> imprimir();

private:
    QPointer<AppState> m_state;
    CierreTurno m_cierre;
    KitLabel *m_text = nullptr;
    QPushButton *m_print = nullptr;
    QPushButton *m_done = nullptr;
    bool m_printing = false;
};

QCoro::Task<void> showCloseTurnDoneDialog(QWidget *context, AppState &state, CierreTurno cierre);
