/*
 * Asks for the reason of a cancellation and returns it only when confirmed. ReasonPicker lists the
 * presets plus "Otro" with a free text, and reports the resulting reason after each change.
 * showCancelReasonDialog() puts the picker in an entity sheet and listens to it twice: once to
 * remember the latest reason, once to enable the confirm button. Both follow the same signal, so
 * the button and the remembered text agree.
 */
#include "app/widgets/common/cancel_reason_dialog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"

namespace {

// Counted in QString units (UTF-16), so a character outside the basic plane, such as many emoji,
// takes two.
constexpr int kMaxReasonLength = 280;

} // namespace

ReasonPicker::ReasonPicker(const QStringList &reasons, QWidget *parent)
    : QWidget(parent), m_reasons(reasons), m_group(new QButtonGroup(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new KitLabel(QStringLiteral("Motivo de la cancelación"),
                                   &AppTextTheme::labelLarge, nullptr, this));
    column->addSpacing(8);
    const QStringList rows = reasons + QStringList{QStringLiteral("Otro")};
    for (int i = 0; i < rows.size(); ++i) {
        auto *radio = new QRadioButton(rows.at(i), this);
        radio->setMinimumHeight(36);
        // The button id is the row index. "Otro" comes last and so gets the id reasons.size(), the
        // value pickedCancelReason() expects: with five presets the ids are 0 to 4 and "Otro" is
        // 5.
        m_group->addButton(radio, i);
        column->addWidget(radio);
    }
    m_otherBox = new QWidget(this);
    auto *otherColumn = new QVBoxLayout(m_otherBox);
    otherColumn->setContentsMargins(0, 8, 0, 0);
    otherColumn->setSpacing(4);
    otherColumn->addWidget(new KitLabel(QStringLiteral("Describe el motivo"),
                                        &AppTextTheme::bodyMedium, &AppColors::mutedForeground,
                                        m_otherBox));
    m_other = new QPlainTextEdit(m_otherBox);
    m_other->setAccessibleName(QStringLiteral("Describe el motivo"));
    // Room for two lines of text plus 26 px for what surrounds them.
    m_other->setFixedHeight(2 * m_other->fontMetrics().lineSpacing() + 26);
    otherColumn->addWidget(m_other);
    m_counter = new KitLabel(QStringLiteral("0/%1").arg(kMaxReasonLength), &AppTextTheme::bodySmall,
                             nullptr, m_otherBox);
    m_counter->setAlignment(Qt::AlignRight);
    otherColumn->addWidget(m_counter);
    m_otherBox->hide();
    column->addWidget(m_otherBox);

    // idClicked answers to clicks, not to a button checked from code. Choosing a preset hides the
    // free text but keeps it, so returning to "Otro" reports it again.
    connect(m_group, &QButtonGroup::idClicked, this, [this](const int id) {
        const bool otro = id == m_reasons.size();
        m_otherBox->setVisible(otro);
        if (otro)
            m_other->setFocus();
        report();
    });
    connect(m_other, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_other->toPlainText();
        if (text.size() > kMaxReasonLength) {
            // The free text is capped like the field's own counter says.
            const QSignalBlocker block(m_other);
            m_other->setPlainText(text.left(kMaxReasonLength));
            // Replacing the text puts the cursor at the start, so it is moved back to the end for
            // typing to go on. Pasting 300 units leaves 280 and the counter reads "280/280"; the
            // blocked signals keep the replacement from entering this handler again.
            m_other->moveCursor(QTextCursor::End);
        }
        m_counter->setText(
            QStringLiteral("%1/%2").arg(m_other->toPlainText().size()).arg(kMaxReasonLength));
        report();
    });
}

// Recomputes the reason from the checked button and the free text, stores it and emits it even if
// unchanged. An empty reason is emitted too, because that is what disables the confirm button
// again.
void ReasonPicker::report()
{
    // checkedId() is -1 while nothing is checked, which becomes "no selection" below.
    const int id = m_group->checkedId();
    const QString reason = pickedCancelReason(
        m_reasons, id < 0 ? std::nullopt : std::optional<int>(id), m_other->toPlainText());
    m_reason = reason;
    emit reasonChanged(reason);
}

// Opens the sheet and waits for its answer. The result holds a value only if the user confirmed
// with a non-empty reason. A given summary builder puts its widget above the picker.
QCoro::Task<std::optional<QString>>
showCancelReasonDialog(QWidget *context, const CancelKind kind, const QString &title,
                       const QString &description, const QString &confirmLabel,
                       const QString &cancelLabel, const std::function<QWidget *()> summary)
{
    // Shared with the picker's connection, so the text can still be read after the sheet and its
    // widgets are gone.
    auto current = std::make_shared<QString>();
    EntitySheetOptions options;
    options.description = description;
    options.guardFields = true;
    // Both builders below capture this variable by reference. It lives in the coroutine frame,
    // which stays alive during the co_await, so the sheet must not use the builders after its task
    // has ended.
    QPointer<ReasonPicker> picker;
    options.actions = [&picker, confirmLabel, cancelLabel](AppOverlay &overlay) -> QWidget * {
        auto *bar = new QWidget;
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto *back = kitButton(cancelLabel, KitButtonVariant::outlined, bar);
        auto *confirm = kitButton(confirmLabel, KitButtonVariant::destructive, bar);
        confirm->setObjectName(QStringLiteral("confirmReason"));
        back->setObjectName(QStringLiteral("cancelReason"));
        // Nothing is chosen at first; the button follows the picker from here on, and clearing the
        // free text below three characters disables it again.
        confirm->setEnabled(false);
        row->addWidget(back, 1);
        row->addWidget(confirm, 1);
        AppOverlay *host = &overlay;
        QObject::connect(back, &QPushButton::clicked, host, [host] { host->finish(false); });
        QObject::connect(confirm, &QPushButton::clicked, host, [host] { host->finish(true); });
        // Works only if the content builder has run before this one; otherwise the picker is still
        // null, no connection is made and the confirm button stays disabled.
        if (picker)
            QObject::connect(
                picker, &ReasonPicker::reasonChanged, confirm,
                [confirm](const QString &reason) { confirm->setEnabled(!reason.isEmpty()); });
        return bar;
    };
    const QStringList reasons = cancelKindReasons(kind);
    QCoro::Task<QVariant> asked = showEntitySheet(
        context, title,
        [&picker, reasons, current, summary](AppOverlay &) -> QWidget * {
            picker = new ReasonPicker(reasons);
            QObject::connect(picker, &ReasonPicker::reasonChanged, picker,
                             [current](const QString &reason) { *current = reason; });
            // Without a summary the picker itself is the content, with no wrapper around it.
            if (!summary)
                return picker;
            auto *content = new QWidget;
            auto *column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(16);
            column->addWidget(summary());
            column->addWidget(picker);
            return content;
        },
        options);
    const QVariant answer = co_await std::move(asked);
    // An answer without a value counts as not confirmed, just like false. The reason is checked
    // once more, so an empty one is not returned as a confirmed cancellation.
    if (answer.isValid() && answer.toBool() && !current->isEmpty())
        co_return std::optional<QString>(*current);
    co_return std::optional<QString>();
}
