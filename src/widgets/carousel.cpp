/*
 * Shows pages side by side and turns to the next one after each interval, starting over after the
 * last. scheduleTurn waits out the interval, then frame reschedules itself until the transition is
 * done, makes the next page current and calls scheduleTurn again. The current page and the
 * progress of the turn are the whole state, from which place works out each page's rectangle. At
 * most one clock call is pending at a time.
 */
#include "widgets/carousel.h"

#include <algorithm>
#include <cmath>

namespace corvalind {

namespace {
constexpr std::chrono::milliseconds kFrame{16};
} // namespace

Carousel::Carousel(std::shared_ptr<WidgetClock> clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock ? std::move(clock) : std::make_shared<TimerClock>())
{ }

// The pending call holds this object's pointer, so it must not outlive the carousel.
Carousel::~Carousel() { stopTiming(); }

void Carousel::setTiming(const Timing &timing)
{
    m_timing = timing;
    scheduleTurn();
}

void Carousel::setLook(const Look &look)
{
    m_look = look;
    place();
}

void Carousel::setPages(const QList<QWidget *> &pages)
{
    stopTiming();
    // The carousel owns its pages and deletes the old ones here, so the new list must not contain
    // any of them. A page deleted elsewhere has become null and does no harm.
    for (const QPointer<QWidget> &old : m_pages)
        delete old.data();
    m_pages.clear();
    for (QWidget *page : pages) {
        page->setParent(this);
        page->show();
        m_pages << page;
    }
    m_current = 0;
    m_progress = 0.0;
    place();
    if (!m_pages.isEmpty())
        Q_EMIT pageChanged(0);
    scheduleTurn();
}

void Carousel::setEmptyPage(QWidget *page)
{
    delete m_emptyPage.data();
    m_emptyPage = page;
    if (page)
        page->setParent(this);
    place();
}

QWidget *Carousel::page(int index) const
{
    return index >= 0 && index < m_pages.size() ? m_pages[index].data() : nullptr;
}

void Carousel::stopTiming()
{
    if (m_pending != 0)
        m_clock->cancel(std::exchange(m_pending, 0));
}

void Carousel::scheduleTurn()
{
    stopTiming();
    if (m_pages.size() < 2)
        return;
    m_pending = m_clock->schedule(m_timing.interval, [this] {
        // This call has fired, so its id must not be cancelled later.
        m_pending = 0;
        frame(m_clock->nowMs());
    });
}

void Carousel::frame(qint64 startedMs)
{
    // At least 1, so a transition of zero length does not divide by zero.
    const qint64 duration = std::max<qint64>(1, m_timing.transition.count());
    const qint64 elapsed = m_clock->nowMs() - startedMs;
    m_progress = std::clamp(double(elapsed) / double(duration), 0.0, 1.0);
    if (m_progress >= 1.0) {
        // Moving on by one page while progress falls from 1 to 0 leaves every offset as it was, so
        // the picture does not jump.
        m_current = (m_current + 1) % int(m_pages.size());
        m_progress = 0.0;
        place();
        Q_EMIT pageChanged(m_current);
        scheduleTurn();
        return;
    }
    place();
    // The last frame falls on the transition's end.
    const std::chrono::milliseconds next(std::min<qint64>(kFrame.count(), duration - elapsed));
    m_pending = m_clock->schedule(next, [this, startedMs] {
        m_pending = 0;
        frame(startedMs);
    });
}

QRect Carousel::pageRect(double offset, double scale) const
{
    const double pageWidth = width() * m_look.viewportFraction;
    double w = pageWidth;
    double h = m_look.aspectRatio > 0 ? pageWidth / m_look.aspectRatio : height();
    h = std::min<double>(h, height());
    w *= scale;
    h *= scale;
    // Centres are spaced by the unscaled width, so shrinking a page does not move its neighbours.
    const double centreX = width() / 2.0 + offset * pageWidth;
    return QRect(int(std::lround(centreX - w / 2)), int(std::lround((height() - h) / 2)), int(std::lround(w)),
                 int(std::lround(h)));
}

void Carousel::place()
{
    const int count = int(m_pages.size());
    if (m_emptyPage) {
        m_emptyPage->setGeometry(rect());
        m_emptyPage->setVisible(count == 0);
    }
    if (count == 0)
        return;
    // An enlargement of 0.25 gives side pages the scale 0.8; halfway to the centre a page has 0.9.
    const double small = 1.0 / (1.0 + m_look.centreEnlargement);
    for (int i = 0; i < count; ++i) {
        QWidget *page = m_pages[i];
        if (!page)
            continue;
        // The distance in pages from the centre, the shortest way round.
        int distance = (i - m_current + count) % count;
        if (distance > count / 2 && count > 2)
            distance -= count;
        const double offset = distance - m_progress;
        if (std::abs(offset) > 1.5) {
            page->hide();
            continue;
        }
        const double nearness = std::max(0.0, 1.0 - std::abs(offset));
        page->setGeometry(pageRect(offset, small + (1.0 - small) * nearness));
        page->show();
    }
}

void Carousel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

} // namespace corvalind
