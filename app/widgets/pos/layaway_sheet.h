#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "platform/core/date_time.h"

class AppOverlay;
class AppSelect;
class AppState;
class DetailRow;
class QLineEdit;
class QPushButton;

// "Apartar": turns the open ticket into a layaway on the server, with its down payment, method
// and due date. True when a layaway was created (the ticket is then empty); false otherwise,
// including when a check refused to open the sheet. `context` is the ticket sheet.
QCoro::Task<bool> showLayawaySheet(QWidget *context);

// The sheet's content: the values of one opening.
class LayawayForm final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LayawayForm)

public:
    LayawayForm(AppOverlay &overlay, AppState &state, QWidget *ticketSheet,
                QWidget *parent = nullptr);

    // The primary action: checks the amount and sends the layaway.
    QCoro::Task<bool> submit();

    double total() const { return m_total; }
    double minimumPercent() const { return m_minimumPct; }
    double minimumDownPayment() const { return m_minimum; }
    const DateTime &dueDate() const { return m_dueDate; }
    void setDueDate(const DateTime &date);
    const QString &methodKey() const { return m_methodKey; }
    const QString &layawayUid() const { return m_layawayUid; }
    const QString &downPaymentUid() const { return m_downPaymentUid; }
    bool created() const { return m_result; }

    QLineEdit *amountField() const { return m_amount; }
    AppSelect *methodSelect() const { return m_method; }
    QPushButton *dueDateButton() const { return m_dueButton; }
    QString balanceText() const;

private:
    QCoro::Task<void> pickDueDate();
    void refresh();

    QPointer<AppOverlay> m_overlay;
    AppState &m_state;
    QPointer<QWidget> m_ticketSheet;
    double m_total = 0;
    double m_minimumPct = 20;
    double m_minimum = 0;
    QString m_methodKey;
    DateTime m_today;
    DateTime m_dueDate;
    QString m_layawayUid;
    QString m_downPaymentUid;
    bool m_result = false;
    QLineEdit *m_amount = nullptr;
    AppSelect *m_method = nullptr;
    QPushButton *m_dueButton = nullptr;
    DetailRow *m_balance = nullptr;
};
