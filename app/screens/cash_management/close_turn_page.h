#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/models/cash_register.h"
#include "app/screens/cash_management/close_turn_figures.h"

class AppField;
class AppState;
class FormPage;
class KitLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// The close of a turn: the count page, the result page with the server's figures, the local
// close and the done dialog with the printed ticket. Completes when all of it is over.
QCoro::Task<void> showCloseTurnPage(QWidget *context, CashRegister cashRegister);

// What a page of the flow answers when it goes: the close, or none. A page that goes away
// unanswered (back, a company switch) answers none.
class CloseTurnAnswer final
{
public:
    CloseTurnAnswer();
    ~CloseTurnAnswer();
    CloseTurnAnswer(const CloseTurnAnswer &) = delete;
    CloseTurnAnswer &operator=(const CloseTurnAnswer &) = delete;

    void give(std::optional<CierreTurno> cierre);
    // Awaitable after the page is gone.
    QCoro::Task<std::optional<CierreTurno>> wait() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// "Paso 1 de 2": the cash counted by bills and coins, or typed as one total.
class CloseTurnCountPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CloseTurnCountPage)

public:
    CloseTurnCountPage(AppState &state, CashRegister cashRegister, QWidget *parent = nullptr);

    const CloseTurnAnswer &answer() const { return m_answer; }

    // `_contado` and `_desglose` of what is typed now.
    double counted() const;
    std::vector<CashCount> breakdown() const;
    bool typedTotalMode() const { return m_typedMode; }
    void setTypedTotalMode(bool typed);

    FormPage *page() const { return m_page; }
    QLineEdit *countEdit(double denomination) const;
    QString countError(double denomination) const;
    QLineEdit *totalEdit() const { return m_totalEdit; }
    AppField *totalField() const { return m_totalField; }
    QPushButton *modeButton() const { return m_modeButton; }
    QString countedText() const;
    QString descriptionText() const;

private:
    struct Row
    {
        QLineEdit *edit = nullptr;
        KitLabel *subtotal = nullptr;
        KitLabel *error = nullptr;
    };

    QWidget *buildBody();
    bool validate();
    void refreshTotals();
    QCoro::Task<void> verResultado();

    QPointer<AppState> m_state;
    CashRegister m_register;
    CloseTurnAnswer m_answer;
    bool m_typedMode = false;
    FormPage *m_page = nullptr;
    KitLabel *m_description = nullptr;
    QStackedWidget *m_modes = nullptr;
    std::map<double, Row> m_rows;
    QLineEdit *m_totalEdit = nullptr;
    AppField *m_totalField = nullptr;
    KitLabel *m_counted = nullptr;
    QPushButton *m_modeButton = nullptr;
};
