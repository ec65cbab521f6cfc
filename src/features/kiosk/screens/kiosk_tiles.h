#pragma once

#include "features/kiosk/blocs/kiosk_summary.h"

#include <QList>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QLayout;
class QVariantAnimation;
class QVBoxLayout;

namespace corvalind {

class TappableCard;

// Tiles laid out in as many columns as the width gives room for, `itemWidth` each, but never more than there
// are tiles; at least one. The columns follow the window as it is resized.
class KioskTileGrid : public QWidget
{
    Q_OBJECT
public:
    KioskTileGrid(int itemWidth, QWidget *parent = nullptr);

    void addTile(QWidget *tile);
    int columns() const { return m_columns; }
    static int columnsFor(int width, int itemWidth, int count);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout(int columns);

    int m_itemWidth;
    int m_columns = 0;
    QGridLayout *m_grid;
    QList<QWidget *> m_tiles;
};

// How far the customer is: one bar per step, the steps done and the current one in the shop's colour.
class KioskProgress : public QWidget
{
    Q_OBJECT
public:
    explicit KioskProgress(QWidget *parent = nullptr);

    void setStep(int step); // 0 hides every mark
    int step() const { return m_step; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_step = 0;
};

// A large tile to tap: its text in large type, a frame in the shop's colour while it is the chosen one.
TappableCard *kioskChoiceTile(const QString &text, bool chosen, std::function<void()> onTap, QWidget *parent);

// A fault to tick: a check mark while ticked, the name, and at the right end the price when the shop shows
// one (for a business customer the net price with "zzgl. MwSt" under it).
struct KioskFaultPrice
{
    double amount = 0;
    bool net = false;
};
TappableCard *kioskFaultTile(const QString &name, bool chosen, std::optional<KioskFaultPrice> price,
                             std::function<void()> onTap, QWidget *parent);

// A card of the summary. With a way back (`onTap`) it is tapped to change what it shows and wears an edit mark;
// without one it is plain.
QWidget *kioskSummaryTile(const KioskSummaryCard &card, std::function<void()> onTap, QWidget *parent);

// The mark of a job taken in: a disc of the shop's colour grows and the check is drawn into it, once, over
// two seconds from the moment it is first shown; it then stays.
class KioskDoneMark : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDurationMs = 2000;

    explicit KioskDoneMark(int size, QWidget *parent = nullptr);

    qreal progress() const { return m_progress; } // 0 before it starts, 1 once it is drawn whole
    bool isRunning() const;
    // Drawn whole at once: the mark of a confirmation shown again is not played a second time.
    void finish();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *m_animation;
    qreal m_progress = 0;
};

// The panel under the steps with what the customer chose so far. Its head row opens and shuts it; open, it
// shows the summary's cards, in as many columns as the width gives room for (at most three), each leading back
// to its step.
class KioskSummaryPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCardWidth = 350;

    explicit KioskSummaryPanel(QWidget *parent = nullptr);

    void setCards(const QList<KioskSummaryCard> &cards, std::function<void(KioskStatus)> jump);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

private:
    void rebuild();

    QLabel *m_arrow;
    QVBoxLayout *m_body;
    QList<KioskSummaryCard> m_cards;
    std::function<void(KioskStatus)> m_jump;
    bool m_expanded = false;
};

// The most room the shop's logo takes on the start page of a window of that size: a fifth of a wide window's
// width (above 1000), half of a narrower one's, and a fifth of its height.
QSize kioskLogoBounds(QSize window);

// Takes everything out of the layout, inner layouts included: the widgets leave the page at once and are
// deleted once their events are done.
void kioskClearLayout(QLayout *layout);

// A label in `factor` times the normal size, optionally bold, wrapping.
QLabel *kioskText(const QString &text, qreal factor, bool bold, QWidget *parent);

} // namespace corvalind
