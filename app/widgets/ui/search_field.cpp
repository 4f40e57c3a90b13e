/*
 * Lays a search icon and a clear button over a line edit and reports its text through a callback.
 * With a debounce, a change restarts a single-shot timer, so only the last text is reported once
 * typing pauses. Clearing skips the timer.
 */
#include "app/widgets/ui/search_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_icon_view.h"

SearchField::SearchField(std::function<void(const QString &)> onChanged, const QString &hint,
                         const std::chrono::milliseconds debounce, QLineEdit *edit, QWidget *parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)), m_debounce(debounce),
      m_edit(edit ? edit : new QLineEdit(this))
{
    setFixedHeight(44);
    m_edit->setParent(this);
    m_edit->setPlaceholderText(hint);
    m_edit->setAccessibleName(hint);
    m_edit->setFocusPolicy(Qt::ClickFocus);
    m_edit->setTextMargins(28, 0, 28, 0);
    m_edit->setFixedHeight(44);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);

    auto *icon = new KitIconView(AppIconName::search, 20, &AppColors::mutedForeground, m_edit);
    icon->move(12, 12);
    m_clear = kitIconButton(AppIconName::close, 18, QStringLiteral("Borrar búsqueda"),
                            &AppColors::mutedForeground, m_edit);
    m_clear->setFixedSize(32, 32);
    m_clear->setFocusPolicy(Qt::NoFocus);
    // An edit handed in by the caller may already hold text.
    m_clear->setVisible(!m_edit->text().isEmpty());

    m_debounceTimer.setSingleShot(true);
    connect(&m_debounceTimer, &QTimer::timeout, this, [this] {
        if (m_onChanged)
            m_onChanged(m_pendingText);
    });
    connect(m_edit, &QLineEdit::textChanged, this, &SearchField::changed);
    connect(m_clear, &QToolButton::clicked, this, &SearchField::clear);
}

QString SearchField::text() const
{
    return m_edit->text();
}

void SearchField::changed(const QString &text)
{
    m_clear->setVisible(!text.isEmpty());
    // In an edit 300 wide, the button of 32 lands at x = 262 and y = 6, leaving 6 free at the end.
    m_clear->move(m_edit->width() - 12 - m_clear->width() + 6, (44 - m_clear->height()) / 2);
    m_debounceTimer.stop();
    if (m_debounce.count() > 0) {
        m_pendingText = text;
        m_debounceTimer.start(m_debounce);
        return;
    }
    if (m_onChanged)
        m_onChanged(text);
}

void SearchField::clear()
{
    {
        // Keeps changed() from running, which would report the empty text again or start the timer
        // for it. Other listeners to the edit's textChanged miss this clear too, and the button
        // has to be hidden by hand below.
        const QSignalBlocker block(m_edit);
        m_edit->clear();
    }
    // A text still waiting would otherwise be reported after the empty one and bring the old
    // search back.
    m_debounceTimer.stop();
    m_clear->hide();
    if (m_onChanged)
        m_onChanged(QString());
}

void SearchField::paintEvent(QPaintEvent *event)
{
    // Keeps the clear button at the end as the field resizes.
    m_clear->move(m_edit->width() - 12 - m_clear->width() + 6, (44 - m_clear->height()) / 2);
    QWidget::paintEvent(event);
}
