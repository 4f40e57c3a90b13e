/*
 * Joins a row model, a selection and a canvas into one widget. A stack shows the spinner, the
 * empty state or the canvas, below an optional header and a selection line; the bulk bar floats
 * over them outside the layout. New inputs enter through apply and gestures come as canvas
 * signals; once they have changed the model or the selection, refreshState derives the page, texts
 * and bulk bar from the current state. The refresh is a coroutine that may outlive the widget, so
 * it checks for that before it touches members again.
 */
#include "app/widgets/ui/data_list_view.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/services/app_log.h"
#include "app/services/sync/sync_service.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/ui/app_spinner.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/empty_state_widget.h"

// Members are built in the order the class declares them, and some take an earlier one as parent:
// m_headerBox must precede m_headerLayout, and m_bulkBar must precede m_bulkRow, m_bulkCount and
// m_bulkOpacity. Keep that order in the header. `empty` must not be null.
DataListView::DataListView(EmptyStateWidget *empty, QWidget *parent)
    : QWidget(parent), m_column(new QVBoxLayout(this)), m_headerBox(new QWidget(this)),
      m_headerLayout(new QVBoxLayout(m_headerBox)), m_selectHeader(new QWidget(this)),
      m_selectText(new KitLabel(QString(), &AppTextTheme::bodySmall, nullptr, m_selectHeader)),
      m_selectButton(kitButton(QString(), KitButtonVariant::text, m_selectHeader)),
      m_stack(new QStackedLayout), m_spinnerPage(new QWidget(this)), m_empty(empty),
      m_canvas(new DataListCanvas(m_model, m_selection, this)),
      m_bulkBar(new KitSurface(
          KitSurface::Look{&AppColors::card, &AppColors::border, 1.0, 22, false, true}, this)),
      m_bulkRow(new QHBoxLayout(m_bulkBar)),
      m_bulkCount(new KitLabel(QString(), &AppTextTheme::labelLarge, nullptr, m_bulkBar)),
      m_bulkOpacity(new QGraphicsOpacityEffect(m_bulkBar))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_headerLayout->setContentsMargins(24, 0, 24, 12);
    m_headerBox->hide();
    m_column->addWidget(m_headerBox);

    auto *selectRow = new QHBoxLayout(m_selectHeader);
    selectRow->setContentsMargins(16, 0, 16, 4);
    selectRow->addWidget(m_selectText, 1);
    selectRow->addWidget(m_selectButton);
    connect(m_selectButton, &QPushButton::clicked, this, [this] {
        // The first press only enters selection mode, with nothing picked. Later presses pick
        // every row, or unpick them when all are picked; toggleAll leaves the mode flag alone, so
        // a mode entered here outlasts an emptied selection.
        if (!m_selection.selecting()) {
            m_selection.enterSelection();
        } else {
            const bool all = m_selection.checkedCount(m_model.rowKeys()) == m_model.rowCount();
            m_selection.toggleAll(!all, m_model.rowKeys());
        }
        refreshState();
    });
    m_selectHeader->hide();
    m_column->addWidget(m_selectHeader);

    auto *spinnerLayout = new QVBoxLayout(m_spinnerPage);
    spinnerLayout->setContentsMargins(40, 40, 40, 40);
    spinnerLayout->addWidget(new AppSpinner(24, 2, m_spinnerPage), 0,
                             Qt::AlignHCenter | Qt::AlignTop);
    spinnerLayout->addStretch();
    m_empty->setParent(this);
    // The page order matters: setEmptyState puts its replacement back at index 1, between spinner
    // and canvas.
    m_stack->addWidget(m_spinnerPage);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_canvas);
    m_column->addLayout(m_stack, 1);

    connect(m_canvas, &DataListCanvas::rowTapped, this, &DataListView::tapRow);
    connect(m_canvas, &DataListCanvas::rowLongPressed, this, &DataListView::longPressRow);
    connect(m_canvas, &DataListCanvas::checkPressed, this, &DataListView::toggle);
    connect(m_canvas, &DataListCanvas::selectAllPressed, this, [this] {
        m_selection.pressSelectAll(m_model.rowKeys());
        refreshState();
    });
    // The returned task is dropped on purpose: a QCoro task starts when called and goes on running
    // without its handle.
    connect(m_canvas, &DataListCanvas::refreshRequested, this, [this] { runRefresh(); });

    m_bulkRow->setContentsMargins(16, 4, 4, 4);
    m_bulkRow->setSpacing(0);
    m_bulkCount->setTabular(true);
    m_bulkRow->addWidget(m_bulkCount);
    m_bulkRow->addSpacing(8);
    auto *close = kitIconButton(AppIconName::close, 18, QStringLiteral("Quitar selección (Esc)"),
                                &AppColors::foreground, m_bulkBar);
    m_bulkClose = close;
    connect(close, &QToolButton::clicked, this, &DataListView::clearSelection);
    m_bulkRow->addWidget(close);
    m_bulkBar->setGraphicsEffect(m_bulkOpacity);
    // Transparent and hidden agree with m_bulkShown starting as false; rebuildBulkBar touches both
    // only when that flag changes.
    m_bulkOpacity->setOpacity(0);
    m_bulkBar->hide();

    refreshState();
}

DataListView::~DataListView() = default;

void DataListView::setEmptyState(EmptyStateWidget *empty)
{
    // Passing the current widget again must stop here, or it would be deleted below while still in
    // use.
    if (!empty || empty == m_empty)
        return;
    // Read before the removal, which makes the stack move on to another page.
    const bool shown = m_stack->currentWidget() == m_empty;
    m_stack->removeWidget(m_empty);
    m_empty->hide();
    // Deferred, so that a call coming from the old state's own button does not destroy the button
    // while its click is still being handled.
    m_empty->deleteLater();
    m_empty = empty;
    m_empty->setParent(this);
    m_stack->insertWidget(1, m_empty);
    if (shown)
        m_stack->setCurrentWidget(m_empty);
    refreshState();
}

void DataListView::setHeader(QWidget *header)
{
    // takeAt hands over the layout item but not the widget inside it, so each is disposed of
    // separately.
    while (QLayoutItem *item = m_headerLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    if (header)
        m_headerLayout->addWidget(header);
    m_headerBox->setVisible(header != nullptr);
    refreshState();
}

void DataListView::apply(DataListModel model, Callbacks callbacks, const bool loading)
{
    // Taken from the old model and flag before they are overwritten. The entrance runs when rows
    // appear after loading or after an empty list: going from 0 to 5 rows starts it, going from 5
    // to 6 does not.
    const bool wasEmpty = m_loading || m_model.rowCount() == 0;
    // hasKeys must be asked before the model is moved from.
    const bool selectable = model.hasKeys() && bool(callbacks.bulk);
    m_model = std::move(model);
    m_callbacks = std::move(callbacks);
    m_loading = loading;
    m_selection.setSelectable(selectable);
    // Needs the new model and the new selectable flag in place: retain compares with the new rows
    // and does nothing on a list that is not selectable.
    m_selection.retain(m_model.rowKeys());
    m_canvas->setTappable(bool(m_callbacks.onTap));
    m_canvas->setTrailing(m_callbacks.trailing);
    if (wasEmpty && !m_loading && m_model.rowCount() > 0)
        m_canvas->restartEntrance();
    m_canvas->modelChanged();
    refreshState();
}

void DataListView::setCardsBelow(const int width)
{
    m_cardsBelow = width;
    refreshState();
}

bool DataListView::showsCards() const
{
    // With m_cardsBelow at 600, a list 480 wide shows cards even in a wide window; at 0 the second
    // test is off.
    return AppThemeContext::isCompact(this) || (m_cardsBelow > 0 && width() < m_cardsBelow);
}

// Safe to repeat: everything is worked out anew from the model, the selection, the loading flag
// and the width, so callers change state first and then call this once.
void DataListView::refreshState()
{
    const bool compact = showsCards();
    const int gutter = compact ? 16 : 24;
    m_canvas->setCompact(compact);
    m_headerLayout->setContentsMargins(gutter, compact ? 12 : 0, gutter, 12);
    // isHidden tells whether the header was hidden explicitly, so the answer is also right before
    // the window is first shown, when isVisible would be false for every child.
    m_canvas->setTopInset(compact && m_headerBox->isHidden() ? 16 : 0);

    const bool hasRows = m_model.rowCount() > 0;
    if (m_loading)
        m_stack->setCurrentWidget(m_spinnerPage);
    else if (!hasRows)
        m_stack->setCurrentWidget(m_empty);
    else
        m_stack->setCurrentWidget(m_canvas);

    // Both tests are needed, because keys can stay stored after the list stops being selectable.
    const bool selecting = m_selection.selectable() && m_selection.selecting();
    const bool showSelectHeader = compact && m_selection.selectable() && !m_loading && hasRows;
    m_selectHeader->setVisible(showSelectHeader);
    m_selectHeader->layout()->setContentsMargins(gutter, 0, gutter, 4);
    if (selecting) {
        m_selectText->setText(QStringLiteral("Toca los renglones para elegirlos"));
        const bool all = m_selection.checkedCount(m_model.rowKeys()) == m_model.rowCount();
        m_selectButton->setText(all ? QStringLiteral("Ninguno") : QStringLiteral("Todos"));
        m_selectButton->setIcon(QIcon());
    } else {
        m_selectText->setText(QString::number(m_model.rowCount()) + QStringLiteral(" en la lista"));
        m_selectButton->setText(QStringLiteral("Seleccionar"));
        m_selectButton->setIcon(AppIcons::icon(AppIconName::checklist));
    }
    // Runs on every refresh, so the action buttons always belong to the rows picked now.
    rebuildBulkBar();
    m_canvas->viewport()->update();
}

void DataListView::rebuildBulkBar()
{
    const bool show = m_selection.selectable() && m_selection.selecting();
    // Hidden at once: a button of the previous selection must not be pressed before it goes.
    for (const QPointer<QWidget> &old : std::as_const(m_bulkActions)) {
        if (old) {
            old->hide();
            // Deferred because the click being handled may come from one of these very buttons.
            old->deleteLater();
        }
    }
    m_bulkActions.clear();
    // The fixed items are the count, a space and the close button. Two actions add a widget and a
    // space each, making 7 items; taking index 2 four times leaves the fixed three, with the close
    // button last. Deleting an item does not delete its widget.
    while (m_bulkRow->count() > 3) {
        QLayoutItem *item = m_bulkRow->takeAt(2);
        delete item;
    }
    const int count = m_selection.checkedCount(m_model.rowKeys());
    if (count == 0)
        m_bulkCount->setText(QStringLiteral("Toca para elegir"));
    else
        m_bulkCount->setText(
            QString::number(count) + u' ' +
            (count == 1 ? QStringLiteral("seleccionado") : QStringLiteral("seleccionados")));
    if (show && count > 0 && m_callbacks.bulk) {
        // An action may keep the callback and call it after the view is gone; the guarded pointer
        // then makes it do nothing.
        QPointer<DataListView> self(this);
        const QList<QWidget *> actions =
            m_callbacks.bulk(m_model.rowsWithKeys(m_selection.selectedKeys()), [self] {
                if (self)
                    self->clearSelection();
            });
        // Inserting from index 2 puts the actions after the count and its space, and pushes the
        // close button to the end.
        int at = 2;
        for (QWidget *action : actions) {
            action->setParent(m_bulkBar);
            m_bulkRow->insertWidget(at++, action);
            m_bulkRow->insertSpacing(at++, 4);
            m_bulkActions.append(action);
        }
    }
    if (show != m_bulkShown) {
        m_bulkShown = show;
        m_bulkOpacity->setOpacity(show ? 1.0 : 0.0);
        m_bulkBar->setVisible(show);
    }
    m_bulkBar->setAttribute(Qt::WA_TransparentForMouseEvents, !show);
    placeBulkBar();
}

void DataListView::placeBulkBar()
{
    const int gutter = AppThemeContext::isCompact(this) ? 16 : 24;
    m_bulkBar->adjustSize();
    // The bar takes the width it asks for, up to the view less both gutters. In a compact view 320
    // wide, a bar asking for 400 gets 320 - 32 = 288 and starts at x = 16.
    const int width = std::min(m_bulkBar->sizeHint().width(), this->width() - 2 * gutter);
    const int height = m_bulkBar->sizeHint().height();
    m_bulkBar->setGeometry((this->width() - width) / 2, this->height() - 24 - height, width,
                           height);
    // The bar overlaps the pages as a sibling, so it has to be lifted above them.
    m_bulkBar->raise();
}

void DataListView::toggle(const int row)
{
    m_selection.toggle(m_model.rowKeys().value(row));
    refreshState();
}

void DataListView::tapRow(const int row)
{
    const QString key = m_model.rowKeys().value(row);
    // A true answer implies that onTap is set, since tapOutcome gives `open` only with a handler.
    // The selection has not changed then, so no refresh is needed, and the view is not touched
    // after the handler returns.
    if (m_selection.tap(key, bool(m_callbacks.onTap))) {
        m_callbacks.onTap(row);
        return;
    }
    refreshState();
}

void DataListView::longPressRow(const int row)
{
    if (!m_selection.longPressToggles())
        return;
    m_selection.longPress(m_model.rowKeys().value(row));
    refreshState();
}

void DataListView::clearSelection()
{
    // Unlike toggleAll(false), this leaves selection mode too, so the bulk bar goes away.
    m_selection.clear();
    refreshState();
}

bool DataListView::showsSpinner() const
{
    return m_stack->currentWidget() == m_spinnerPage;
}

bool DataListView::showsEmpty() const
{
    return m_stack->currentWidget() == m_empty;
}

bool DataListView::showsRows() const
{
    return m_stack->currentWidget() == m_canvas;
}

QString DataListView::selectHeaderText() const
{
    return m_selectText->text();
}

QString DataListView::bulkCountText() const
{
    return m_bulkCount->text();
}

void DataListView::keyPressEvent(QKeyEvent *event)
{
    // A selectable list consumes Escape even with nothing picked; otherwise the key takes the
    // usual path.
    if (event->key() == Qt::Key_Escape && m_selection.selectable()) {
        clearSelection();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DataListView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The full refresh is only for crossing between table and cards. The bulk bar is in no layout,
    // so it is placed again on every resize.
    if (m_canvas->compact() != showsCards())
        refreshState();
    placeBulkBar();
}

void DataListView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        m_canvas->viewport()->update();
}

QCoro::Task<void> DataListView::refresh()
{
    QCoro::Task<void> running = runRefresh();
    co_await std::move(running);
}

QCoro::Task<void> DataListView::runRefresh()
{
    // A second request ends at once; the first one keeps the indicator and closes it.
    if (m_refreshRunning)
        co_return;
    // The view can be destroyed while the work is awaited, and `this` would then dangle.
    QPointer<DataListView> self(this);
    m_refreshRunning = true;
    m_canvas->setRefreshing(true);
    try {
        // A local copy: new inputs may replace the callbacks while the refresh runs.
        const std::function<QCoro::Task<void>()> onRefresh = m_callbacks.onRefresh;
        if (onRefresh) {
            QCoro::Task<void> work = onRefresh();
            co_await std::move(work);
        } else if (AppState *state = AppScope::of(this)) {
            // Answers at once offline and joins a run already under way.
            QCoro::Task<void> work = state->sync().sincronizarTodo();
            co_await std::move(work);
        }
    } catch (...) {
        // The refresh reports its own failures; the indicator only closes.
        AppLog::noAtrapadoActual();
    }
    if (!self)
        co_return;
    // Reached after a failure as well, because the catch swallows it; otherwise the flag would
    // stay set and block later refreshes.
    m_refreshRunning = false;
    m_canvas->setRefreshing(false);
}
