#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/widgets/common/cancel_kind.h"

class QButtonGroup;
class QPlainTextEdit;

// Asks why a document is being cancelled, in an entity sheet. Answers the reason, or nothing
// when the user backed out. `summary`, when given, builds what the cancellation does (shown above
// the reasons, before the user confirms).
QCoro::Task<std::optional<QString>>
showCancelReasonDialog(QWidget *context, CancelKind kind, const QString &title,
                       const QString &description, const QString &confirmLabel,
                       const QString &cancelLabel = QStringLiteral("Volver"),
                       std::function<QWidget *()> summary = {});

// The reasons of one kind as radio rows, "Otro" with its free text last.
class ReasonPicker final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReasonPicker)

public:
    explicit ReasonPicker(const QStringList &reasons, QWidget *parent = nullptr);

    QString reason() const { return m_reason; }
    // Null until "Otro" is chosen the first time.
    QPlainTextEdit *otherField() const { return m_other; }
    QButtonGroup *choices() const { return m_group; }

signals:
    void reasonChanged(const QString &reason);

private:
    void report();

    QStringList m_reasons;
    QButtonGroup *m_group;
    QWidget *m_otherBox;
    QPlainTextEdit *m_other = nullptr;
    class QLabel *m_counter = nullptr;
    QString m_reason;
};
