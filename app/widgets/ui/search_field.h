#pragma once

#include <chrono>
#include <functional>

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLineEdit;
class QToolButton;

// The search box of the list screens: reports its whole text after a pause in typing (at once
// with a zero debounce), and at once when cleared.
class SearchField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchField)

public:
    // `edit`: the screen's own line edit (the screen keeps it; the field only lays it out);
    // null makes one of its own.
    SearchField(std::function<void(const QString &)> onChanged, const QString &hint,
                std::chrono::milliseconds debounce = std::chrono::milliseconds(250),
                QLineEdit *edit = nullptr, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QToolButton *clearButton() const { return m_clear; }
    QString text() const;
    // A change is waiting for the pause in typing to end.
    bool isWaiting() const { return m_debounceTimer.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void changed(const QString &text);
    void clear();

    std::function<void(const QString &)> m_onChanged;
    std::chrono::milliseconds m_debounce;
    QLineEdit *m_edit;
    QToolButton *m_clear;
    QTimer m_debounceTimer;
    QString m_pendingText;
};
