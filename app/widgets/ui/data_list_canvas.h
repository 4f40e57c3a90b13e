#pragma once

#include <functional>
#include <optional>

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QStaticText>
#include <QTimer>

#include "app/widgets/ui/app_action.h"
#include "app/widgets/ui/data_list_model.h"
#include "app/widgets/ui/data_list_selection.h"

// The rows of a data list, painted only where they are visible: a table with a header that
// stays in view on wide windows, cards on compact ones. Hands taps, long presses and check
// boxes to its owner; pulling down from the top asks for a refresh.
class DataListCanvas final : public QAbstractScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataListCanvas)

public:
    enum class Zone { none, row, check, trailing, selectAll };
    struct Hit
    {
        Zone zone = Zone::none;
        int row = -1;
    };

    static constexpr int kHeaderHeight = 44;
    static constexpr int kBottomInset = 96;
    static constexpr int kPullThreshold = 100;
    static constexpr int kRefreshSpace = 60;
    static constexpr int kLongPressMs = 500;

    DataListCanvas(const DataListModel &model, const DataListSelection &selection,
                   QWidget *parent = nullptr);

    void setCompact(bool compact);
    bool compact() const { return m_compact; }
    void setTopInset(int inset);
    void setTappable(bool tappable) { m_tappable = tappable; }
    void setTrailing(std::function<std::optional<AppAction>(int row)> trailing);
    bool hasTrailing() const { return bool(m_trailing); }
    // Restarts the staggered entrance of the cards.
    void restartEntrance();
    void setRefreshing(bool refreshing);
    bool refreshing() const { return m_refreshing; }
    void modelChanged();

    int gutter() const { return m_compact ? 16 : 24; }
    int rowPitch() const;
    // The row's box in viewport coordinates (it may lie outside the viewport).
    QRect rowRect(int row) const;
    QRect checkRect(int row) const;
    QRect trailingRect(int row) const;
    QRect selectAllRect() const;
    Hit hitTest(const QPoint &pos) const;
    // The rows painted by the last paint.
    std::pair<int, int> paintedRows() const { return m_painted; }

signals:
    void rowTapped(int row);
    void rowLongPressed(int row);
    void checkPressed(int row);
    void selectAllPressed();
    void refreshRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    static constexpr int kRowPadding = 12;
    static constexpr int kCheckWidth = 40;
    static constexpr int kTrailingWidth = 48;
    static constexpr int kDetailGap = 6;
    static constexpr int kEntranceMs = 400;
    static constexpr int kThumbSize = 32;

    int contentTop() const;
    int contentHeight() const;
    int lineHeight() const;
    int detailLineHeight(int column) const;
    int compactDetailsHeight() const;
    QList<int> columnWidths(int tableWidth) const;
    void updateScrollRange();
    void paintTable(QPainter &painter);
    void paintCards(QPainter &painter);
    void paintCheck(QPainter &painter, const QRect &box, DataListSelection::CheckState state);
    void paintTrailing(QPainter &painter, const QRect &box, int row);
    void paintPull(QPainter &painter);
    // One cell: its picture, icon, text (or badge or runs) and subtitle inside `area`.
    void paintCell(QPainter &painter, const QRect &area, int row, int column, bool title,
                   Qt::Alignment align);
    // The height of the first line of a card (the title and its subtitle or picture).
    int cardTitleHeight() const;
    // `text` in the painter's font, cut with an ellipsis to the box's width, centred on its
    // height; answers the width drawn.
    double drawElided(QPainter &painter, const QRect &box, Qt::Alignment align,
                      const QString &text);

    // Laying a text out is most of a row's paint: texts seen again (a branch, a method, the rows
    // that stay after a scroll) keep their layout.
    struct ShapedKey
    {
        QString font;
        QString text;
        int width = 0;
        bool operator==(const ShapedKey &other) const = default;
        friend size_t qHash(const ShapedKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.font, key.text, key.width);
        }
    };
    QHash<ShapedKey, QStaticText> m_shaped;

    const DataListModel &m_model;
    const DataListSelection &m_selection;
    std::function<std::optional<AppAction>(int)> m_trailing;
    bool m_compact = false;
    bool m_tappable = false;
    int m_topInset = 0;
    QElapsedTimer m_entrance;
    QTimer m_entranceTick;
    QTimer m_longPress;
    std::optional<QPoint> m_pressPos;
    Hit m_pressHit;
    bool m_longPressFired = false;
    int m_pull = 0;
    bool m_refreshing = false;
    QTimer m_spin;
    int m_spinAngle = 0;
    std::pair<int, int> m_painted{0, -1};
};
