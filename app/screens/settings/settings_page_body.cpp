/*
 * Holds a column of widgets of limited width in an area that scrolls vertically. Callers add
 * widgets to the column, and each resize sets the margins around it again.
 */
#include "app/screens/settings/settings_page_body.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/widgets/ui/app_scaffold.h"

SettingsPageBody::SettingsPageBody(const int maxWidth, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    auto *across = new QHBoxLayout(m_content);
    across->setSpacing(0);
    auto *column = new QWidget(m_content);
    // Zero or a negative width means no limit.
    if (maxWidth > 0)
        column->setMaximumWidth(maxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    auto *stack = new QVBoxLayout;
    stack->addWidget(column);
    // Takes the spare height, so a short page keeps its cards at the top.
    stack->addStretch(1);
    across->addLayout(stack, 1000);
    // Once the column reaches its maximum width, the rest goes to this empty space, which keeps
    // the column at the left.
    across->addStretch(1);
    setWidget(m_content);
}

void SettingsPageBody::addWidget(QWidget *widget)
{
    m_column->addWidget(widget);
}

void SettingsPageBody::addSpacing(const int size)
{
    m_column->addSpacing(size);
}

void SettingsPageBody::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // The gutter depends on the width, so it is asked for again at each resize.
    const int gutter = AppScaffold::gutter(this);
    m_content->layout()->setContentsMargins(gutter, 16, gutter, 24);
}
