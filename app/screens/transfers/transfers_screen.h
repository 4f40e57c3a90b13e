#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/models/transfer.h"
#include "app/widgets/common/queued_call.h"

class AppScaffold;
class AppState;
class DataListView;
class EmptyStateWidget;
class TransferFormPage;
class TransferReceivePage;

// "/transfers": every transfer on the device with its state, one transfer's detail with the
// actions its state allows (the sheet, edit or send a draft, receive, cancel), and new ones.
class TransfersScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransfersScreen)

public:
    explicit TransfersScreen(AppState &state, QWidget *parent = nullptr);

    static QString subtitleFor(std::size_t count);

    AppScaffold *scaffold() const { return m_scaffold; }
    DataListView *list() const { return m_list; }
    QString subtitle() const { return m_subtitle; }

    TransferFormPage *_openTransferForm(std::optional<Transfer> transfer = std::nullopt);
    TransferReceivePage *_openReceipt(Transfer transfer);
    QCoro::Task<void> _showTransferDetails(Transfer transfer);
    QCoro::Task<void> _confirmCancelTransfer(Transfer transfer);

private:
    void rebuild();
    bool mayAct() const;

    AppState &m_state;
    QString m_subtitle;
    AppScaffold *m_scaffold = nullptr;
    DataListView *m_list = nullptr;
    EmptyStateWidget *m_empty = nullptr;
    QueuedCall m_rebuildQueue{this, [this] { rebuild(); }};
};
