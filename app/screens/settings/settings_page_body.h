#pragma once

#include <QScrollArea>

class QVBoxLayout;

// The scrolling body of a settings-like page: a column of cards at most `maxWidth` wide with
// the page gutter around it (16 on a narrow window, 24 from 600).
class SettingsPageBody final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsPageBody)

public:
    explicit SettingsPageBody(int maxWidth, QWidget *parent = nullptr);

    void addWidget(QWidget *widget);
    void addSpacing(int size);
    QVBoxLayout *column() const { return m_column; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
};
