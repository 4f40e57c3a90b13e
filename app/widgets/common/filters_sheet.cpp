/*
 * Builds a filters sheet on top of showEntitySheet, with its own bar of two buttons and content
 * that can be rebuilt in place. The caller's builder receives a refresh function; calling it
 * applies a change and runs the builder again, so the controls can show the new state. Both
 * buttons finish the overlay with true, and a dismissed sheet's invalid value becomes false.
 */
#include "app/widgets/common/filters_sheet.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"

QCoro::Task<bool> showFiltersSheet(QWidget *context,
                                   std::function<QWidget *(const FiltersRefresh &refresh)> builder,
                                   std::function<void()> onReset)
{
    EntitySheetOptions options;
    options.actions = [onReset](AppOverlay &overlay) -> QWidget * {
        auto *bar = new QWidget;
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto *reset = kitButton(QStringLiteral("Restablecer"), KitButtonVariant::outlined, bar);
        auto *apply = kitButton(QStringLiteral("Aplicar"), KitButtonVariant::filled, bar);
        row->addWidget(reset, 1);
        row->addWidget(apply, 1);
        AppOverlay *host = &overlay;
        // The reset runs before the overlay finishes, so the awaiting screen resumes with its
        // filters already reset.
        QObject::connect(reset, &QPushButton::clicked, host, [host, onReset] {
            if (onReset)
                onReset();
            host->finish(true);
        });
        QObject::connect(apply, &QPushButton::clicked, host, [host] { host->finish(true); });
        return bar;
    };
    // The holder keeps the content's place; each refresh replaces the content inside it.
    auto build = [builder](AppOverlay &) -> QWidget * {
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        auto rebuild = std::make_shared<std::function<void()>>();
        QPointer<QWidget> guard(holder);
        *rebuild = [guard, column, builder, rebuild]() {
            if (!guard)
                return;
            while (QLayoutItem *item = column->takeAt(0)) {
                // A refresh can come from a signal of a widget in the old content, which must
                // outlive its own handler, hence deleteLater. The layout item is a separate object
                // and goes at once.
                if (QWidget *old = item->widget())
                    old->deleteLater();
                delete item;
            }
            // Weak, because the builder's widgets may store the refresh function, and a strong
            // copy there would keep the rebuild function alive.
            std::weak_ptr<std::function<void()>> weak = rebuild;
            // The change goes first, so that builder reads the new values.
            FiltersRefresh refresh = [weak](const std::function<void()> &change) {
                if (change)
                    change();
                if (auto again = weak.lock())
                    (*again)();
            };
            column->addWidget(builder(refresh));
        };
        (*rebuild)();
        // The function holds itself; clearing it with the holder breaks that cycle.
        QObject::connect(holder, &QObject::destroyed, holder,
                         [rebuild]() mutable { *rebuild = nullptr; });
        return holder;
    };
    QCoro::Task<QVariant> asked =
        showEntitySheet(context, QStringLiteral("Filtros"), build, options);
    const QVariant answer = co_await std::move(asked);
    co_return bool(answer.isValid() && answer.toBool());
}
