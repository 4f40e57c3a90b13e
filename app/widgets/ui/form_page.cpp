/*
 * Builds a scrolling form page from the sections it is handed and runs its closing and saving as
 * coroutines. Edits in the fields are reported through changed(), and the owner answers with
 * setDirty and setSaving, which drive the unsaved mark and the save bar. Scrolling and resizing
 * both end in updateSideList, which marks the active section and adapts the margins. Closing
 * requests go through requestClose, and save() lifts the same leave guard while the owner's
 * callback runs. Both coroutines can outlive the page, so they check a QPointer after suspending.
 */
#include "app/widgets/ui/form_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoro/QCoroTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/services/app_log.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/enter_action.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/common/unsaved_changes.h"
#include "app/widgets/ui/app_spinner.h"
#include "app/widgets/ui/status_dot.h"

namespace {

// A side list entry that paints its own text, because QPushButton does not wrap a long title. The
// active entry gets a thicker bar, a heavier weight and the foreground colour.
class SideEntry final : public QPushButton
{
public:
    SideEntry(const QString &title, QWidget *parent) : QPushButton(title, parent)
    {
        setMinimumHeight(40);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    }
    void setActive(bool active)
    {
        m_active = active;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const AppColors &k = AppThemeContext::colors(this);
        painter.fillRect(QRect(0, 0, m_active ? 2 : 1, height()),
                         m_active ? k.foreground : k.border);
        const AppTextStyle style =
            AppThemeContext::text(this).bodyMedium.withWeight(m_active ? 500 : 400);
        painter.setFont(style.font());
        painter.setPen(m_active ? k.foreground : k.mutedForeground);
        painter.drawText(rect().adjusted(12, 8, -12, -8), Qt::AlignVCenter | Qt::TextWordWrap,
                         text());
        // Its own sheet draws no border, so the keyboard's focus is drawn here.
        if (hasFocus()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(k.ring, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -1, -1), 6, 6);
        }
    }

private:
    bool m_active = false;
};

// Fills its background and draws a 1 px line along the top edge, inside its own rectangle, so the
// layout on it has to leave room for that line.
class SaveBar final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const AppColors &k = AppThemeContext::colors(this);
        painter.fillRect(rect(), k.background);
        painter.fillRect(QRect(0, 0, width(), 1), k.border);
    }
};

} // namespace

// Side entries, section widgets and m_inputs.sections share one index, so the loops that fill them
// must keep the same order. The two update calls come last because they use the scroll area, the
// entries and the save bar's widgets.
FormPage::FormPage(Inputs inputs, QWidget *parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Top bar: title, unsaved mark, the screen's actions.
    auto *topBar = new QWidget(this);
    topBar->setFixedHeight(56);
    auto *top = new QHBoxLayout(topBar);
    top->setContentsMargins(16, 0, 8, 0);
    auto *back = kitIconButton(AppIconName::arrowBack, 20, QStringLiteral("Volver"),
                               &AppColors::foreground, topBar);
    // The returned task is dropped; a QCoro coroutine starts at once and carries on without anyone
    // awaiting it.
    connect(back, &QAbstractButton::clicked, this, [this] { requestClose(); });
    top->addWidget(back);
    auto *title = new KitLabel(m_inputs.title, &AppTextTheme::titleLarge, nullptr, topBar);
    title->setMinimumWidth(40);
    top->addWidget(title, 0);
    auto *dot = new StatusDot(&AppColors::warning, 8, topBar);
    dot->setToolTip(QStringLiteral("Cambios sin guardar"));
    dot->hide();
    m_dirtyDot = dot;
    top->addSpacing(8);
    top->addWidget(dot);
    top->addStretch(1);
    for (QWidget *action : std::as_const(m_inputs.actions))
        top->addWidget(action);
    top->addSpacing(8);
    page->addWidget(topBar);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_sideList = new QWidget(this);
    // 176 px for the entries plus the column's left and right margins.
    m_sideList->setFixedWidth(176 + 24 + 16);
    auto *sideColumn = new QVBoxLayout(m_sideList);
    sideColumn->setContentsMargins(24, 24, 16, 0);
    sideColumn->setSpacing(0);
    for (int i = 0; i < m_inputs.sections.size(); ++i) {
        auto *entry = new SideEntry(m_inputs.sections.at(i).title, m_sideList);
        // The section widgets are created further down, so the click looks its section up by index
        // instead of capturing a pointer.
        connect(entry, &QPushButton::clicked, this, [this, i] {
            // Scrolls the section to the top; the tracking marks it.
            QWidget *section = m_sectionWidgets.value(i);
            if (!section)
                return;
            auto *animation = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
            animation->setDuration(200);
            animation->setEasingCurve(QEasingCurve::OutCubic);
            // section->y() is measured inside the form, which starts 24 px down the content, so
            // the section comes to rest 24 px below the viewport's top. A section near the end is
            // limited by the scroll range: at y 900 with a maximum of 700 the target is 700.
            animation->setEndValue(
                std::min(section->y(), m_scroll->verticalScrollBar()->maximum()));
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        });
        sideColumn->addWidget(entry);
        m_sideEntries.append(entry);
    }
    sideColumn->addStretch();
    body->addWidget(m_sideList);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    auto *contentRow = new QHBoxLayout(content);
    contentRow->setContentsMargins(0, 24, 0, 40);
    auto *form = new QWidget(content);
    form->setMaximumWidth(768);
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(40);
    for (const FormSection &section : std::as_const(m_inputs.sections)) {
        auto *box = new QWidget(form);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new KitLabel(section.title, &AppTextTheme::titleMedium, nullptr, box));
        if (!section.description.isEmpty()) {
            column->addSpacing(4);
            auto *description = new KitLabel(section.description, &AppTextTheme::bodyMedium,
                                             &AppColors::mutedForeground, box);
            description->setWordWrap(true);
            column->addWidget(description);
        }
        column->addSpacing(20);
        for (int f = 0; f < section.fields.size(); ++f) {
            if (f > 0)
                column->addSpacing(20);
            column->addWidget(section.fields.at(f));
            // Connects the widgets that exist now; children a field creates later are not watched.
            watchFields(section.fields.at(f));
        }
        formColumn->addWidget(box);
        m_sectionWidgets.append(box);
    }
    contentRow->addWidget(form, 1);
    contentRow->addStretch(0);
    m_scroll->setWidget(content);
    body->addWidget(m_scroll, 1);
    page->addLayout(body, 1);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &FormPage::trackSection);

    auto *saveBar = new SaveBar(this);
    auto *bar = new QHBoxLayout(saveBar);
    // The extra pixel at the top makes room for the line SaveBar paints.
    bar->setContentsMargins(16, 13, 16, 12);
    bar->setSpacing(8);
    bar->addStretch();
    m_cancel = kitButton(m_inputs.cancelLabel, KitButtonVariant::outlined, saveBar);
    m_save = kitButton(m_inputs.saveLabel, KitButtonVariant::filled, saveBar);
    m_save->setIcon(AppIcons::icon(AppIconName::check, &AppColors::primaryForeground));
    m_save->setIconSize(QSize(18, 18));
    // A layout on the button itself keeps the spinner at its left edge, vertically centred, while
    // the button goes on drawing its label.
    auto *spinnerRow = new QHBoxLayout(m_save);
    spinnerRow->setContentsMargins(16, 0, 0, 0);
    m_saveSpinner = new AppSpinner(16, 2, m_save, &AppColors::primaryForeground);
    m_saveSpinner->hide();
    spinnerRow->addWidget(m_saveSpinner, 0, Qt::AlignLeft | Qt::AlignVCenter);
    bar->addWidget(m_cancel);
    bar->addWidget(m_save);
    page->addWidget(saveBar);
    connect(m_cancel, &QPushButton::clicked, this, [this] { requestClose(); });
    if (m_inputs.enterSaves)
        new EnterAction(this, [this] { return m_save; });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });

    updateSideList();
    updateSaveBar();
}

// Connects a field and its descendants to changed(). Line edits and combos use signals that fire
// for the user's input alone, so filling them from code reports nothing. textChanged and toggled
// also fire when code sets the value, so such a change after construction does count as an edit.
void FormPage::watchFields(QWidget *root)
{
    const auto report = [this] { emit changed(); };
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // findChildren leaves out the root, which is often the input itself.
    widgets.prepend(root);
    for (QWidget *widget : widgets) {
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            connect(edit, &QLineEdit::textEdited, this, report);
        else if (auto *text = qobject_cast<QPlainTextEdit *>(widget))
            connect(text, &QPlainTextEdit::textChanged, this, report);
        else if (auto *combo = qobject_cast<QComboBox *>(widget))
            connect(combo, &QComboBox::activated, this, report);
        else if (auto *button = qobject_cast<QAbstractButton *>(widget);
                 button && button->isCheckable())
            connect(button, &QAbstractButton::toggled, this, report);
    }
}

void FormPage::setSaving(const bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    updateSaveBar();
}

void FormPage::setDirty(const bool dirty)
{
    if (m_dirty == dirty)
        return;
    m_dirty = dirty;
    m_dirtyDot->setVisible(dirty);
}

// isVisible also depends on the ancestors, so this answers null for a dirty page that is not on
// screen.
QWidget *FormPage::dirtyMark() const
{
    return m_dirtyDot->isVisible() ? m_dirtyDot : nullptr;
}

void FormPage::updateSaveBar()
{
    // Disabling both buttons blocks a second save and a cancel from the bar; the spinner takes the
    // place of the check icon meanwhile.
    m_save->setEnabled(!m_saving);
    m_cancel->setEnabled(!m_saving);
    m_saveSpinner->setVisible(m_saving);
    m_save->setIcon(m_saving ? QIcon()
                             : AppIcons::icon(AppIconName::check, &AppColors::primaryForeground));
}

bool FormPage::showsSideList() const
{
    // isHidden reads the widget's own flag, so the answer is right even before the page is shown.
    return !m_sideList->isHidden();
}

void FormPage::updateSideList()
{
    // The window's width decides, not the room left for the form, so showing the list cannot undo
    // its own condition. Three sections in a 1024 px window show it; two sections, or 1023 px,
    // hide it.
    const QWidget *window = this->window();
    const bool show =
        window && window->width() >= kSideListMinWidth && m_inputs.sections.size() > 2;
    m_sideList->setVisible(show);
    for (int i = 0; i < m_sideEntries.size(); ++i)
        static_cast<SideEntry *>(m_sideEntries.at(i))->setActive(i == m_activeSection);
    // Replaces the content margins set in the constructor, which have no side gutters.
    const int gutter = window && window->width() >= 600 ? 24 : 16;
    if (QWidget *content = m_scroll->widget())
        content->layout()->setContentsMargins(gutter, 24, gutter, 40);
}

// Sections are searched in order, so when the first has nothing usable the search goes on to the
// next. Read-only line edits are passed over, and null means no field qualifies.
QWidget *FormPage::firstField() const
{
    for (QWidget *section : m_sectionWidgets) {
        for (QWidget *w : section->findChildren<QWidget *>()) {
            const bool field = (qobject_cast<QLineEdit *>(w) &&
                                !static_cast<QLineEdit *>(w)->isReadOnly()) ||
                               qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QComboBox *>(w);
            // isVisibleTo ignores whether the page itself is shown yet, so the search also works
            // before it appears. The focus test rejects fields that can be reached by click alone.
            if (field && w->isVisibleTo(this) && w->isEnabled() &&
                (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
                return w;
        }
    }
    return nullptr;
}

void FormPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_focused)
        return;
    // Set before the checks below, so showing the page again later never moves the focus.
    m_focused = true;
    // Once, when the page first shows; a field the screen focused itself is kept.
    QWidget *focused = QApplication::focusWidget();
    if (focused && isAncestorOf(focused))
        return;
    if (QWidget *field = firstField())
        field->setFocus(Qt::OtherFocusReason);
}

void FormPage::keyPressEvent(QKeyEvent *event)
{
    // Escape leaves the page the way its back button does, through the leave guard.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Reached when the focused child did not use the key itself, for instance to close a
        // popup.
        requestClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FormPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateSideList();
}

bool FormPage::eventFilter(QObject *watched, QEvent *event)
{
    return QWidget::eventFilter(watched, event);
}

// Finds the lowest visible section whose top lies above a line kActiveLine px down the window.
// Going from last to first, the first match wins: with tops at -300, 150 and 480 the second
// section becomes active. When no top is above the line, the previous section stays marked.
void FormPage::trackSection()
{
    const QWidget *window = this->window();
    const int windowTop = window ? window->mapToGlobal(QPoint(0, 0)).y() : 0;
    for (int i = int(m_sectionWidgets.size()) - 1; i >= 0; --i) {
        QWidget *section = m_sectionWidgets.at(i);
        if (!section->isVisible())
            continue;
        const int top = section->mapToGlobal(QPoint(0, 0)).y() - windowTop;
        if (top < kActiveLine) {
            if (m_activeSection != i) {
                m_activeSection = i;
                updateSideList();
            }
            return;
        }
    }
}

// Without unsaved changes, or with the guard lifted, this finishes without suspending. Otherwise
// it waits for the answer to the question, and the page may be destroyed in the meantime.
QCoro::Task<bool> FormPage::requestClose()
{
    if (mayClose()) {
        emit closeAccepted();
        co_return true;
    }
    QPointer<FormPage> self(this);
    QCoro::Task<bool> asked = confirmDiscardChanges(this);
    const bool discard = co_await std::move(asked);
    // self is tested first, because after the wait no member may be touched if the page is gone.
    if (!self || !discard)
        co_return false;
    // Lifted before the signal, so an owner that checks mayClose() while closing gets true
    // although the page is still dirty.
    m_leaveAllowed = true;
    emit closeAccepted();
    co_return true;
}

QCoro::Task<void> FormPage::save()
{
    // A second press before the screen has raised its saving flag is ignored too.
    if (m_saving || m_saveRunning)
        co_return;
    // Runs before any flag changes, so a failed validation leaves the leave guard armed and the
    // next press free to try again.
    if (m_inputs.validate && !m_inputs.validate())
        co_return;
    QPointer<FormPage> self(this);
    // Both flags are raised before the first suspension. m_saveRunning stops a press that arrives
    // during the wait below, and m_leaveAllowed lets the callback close a page that is still
    // marked dirty.
    m_saveRunning = true;
    m_leaveAllowed = true;
    // The page is drawn with the guard lifted before the save runs.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self)
        co_return;
    // Clears the flag on each way out from here, exceptions included. It holds the QPointer rather
    // than the page, which may already be destroyed.
    const auto done = qScopeGuard([self] {
        if (self)
            self->m_saveRunning = false;
    });
    try {
        // A local copy: the callback may close the page while it runs.
        const std::function<QCoro::Task<void>()> onSave = m_inputs.onSave;
        if (onSave) {
            // If the callback is a lambda coroutine, its captures live in the function object, so
            // onSave has to stay in scope until the await ends.
            QCoro::Task<void> saving = onSave();
            co_await std::move(saving);
        }
    } catch (...) {
        // The edits were not stored, so leaving has to ask again. The exception stops in this
        // handler, and whoever awaits save() sees it finish normally.
        if (self)
            m_leaveAllowed = false;
        AppLog::noAtrapadoActual();
        co_return;
    }
    // A page still open after the callback gets its guard back, which also covers a callback that
    // dealt with its own failure and returned.
    if (self)
        m_leaveAllowed = false;
}
