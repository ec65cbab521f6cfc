#pragma once

#include "widgets/widget_clock.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>

namespace corvalind {

// Pages that turn by themselves, one after the other and round again: after each `interval` the next page
// slides in within `transition`. With a viewport fraction below 1 the neighbours show at the sides, and the
// centre page can stand larger than them.
class Carousel : public QWidget
{
    Q_OBJECT
public:
    struct Timing
    {
        std::chrono::milliseconds interval{10000};
        std::chrono::milliseconds transition{1000};
    };
    struct Look
    {
        double viewportFraction = 1.0; // a page's share of the width
        double aspectRatio = 0.0; // width ÷ height of a page; 0 fills the height
        double centreEnlargement = 0.0; // how much larger the centre page stands than its neighbours
    };

    // Without a clock the carousel runs on the event loop's time.
    explicit Carousel(std::shared_ptr<WidgetClock> clock = {}, QWidget *parent = nullptr);
    ~Carousel() override;

    void setTiming(const Timing &timing);
    void setLook(const Look &look);
    // Takes the pages over; starts again at the first.
    void setPages(const QList<QWidget *> &pages);

    int currentIndex() const { return m_current; }
    int pageCount() const { return int(m_pages.size()); }
    // What stands over the whole carousel while it has no pages; the carousel takes it over. None by default.
    void setEmptyPage(QWidget *page);
    QWidget *emptyPage() const { return m_emptyPage; }
    QWidget *page(int index) const;
    // 0 while a page stands still, rising to 1 while the next one slides in.
    double transitionProgress() const { return m_progress; }

Q_SIGNALS:
    // A page has arrived (also the first one when pages are set).
    void pageChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleTurn();
    void frame(qint64 startedMs);
    void stopTiming();
    void place();
    QRect pageRect(double offset, double scale) const;

    std::shared_ptr<WidgetClock> m_clock;
    Timing m_timing;
    Look m_look;
    QList<QPointer<QWidget>> m_pages;
    QPointer<QWidget> m_emptyPage;
    int m_current = 0;
    double m_progress = 0.0;
    int m_pending = 0; // the scheduled turn or frame, 0 when none
};

} // namespace corvalind
