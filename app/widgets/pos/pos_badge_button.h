#pragma once

#include <QAbstractButton>

// A square outlined icon button with a count badge in its top right corner, shown above 0.
class PosBadgeButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PosBadgeButton)

public:
    PosBadgeButton(const QString &glyph, const QString &tooltip, QWidget *parent = nullptr);

    int count() const { return m_count; }
    void setCount(int count);
    void setSide(int side);

    QSize sizeHint() const override { return QSize(m_side, m_side); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_glyph;
    int m_count = 0;
    int m_side = 44;
};

// The branch and register button: a storefront icon, the label (cut beyond 220 pixels) and a
// drop-down arrow, outlined.
class BranchRegisterButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BranchRegisterButton)

public:
    static constexpr int kMaxLabelWidth = 220;

    explicit BranchRegisterButton(QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const { return text(); }
    QSize sizeHint() const override;
    // It may shrink, cutting its label, so narrow windows keep their layout.
    QSize minimumSizeHint() const override { return QSize(120, 44); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
};
