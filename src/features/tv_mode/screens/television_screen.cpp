/*
 * Fills a black widget with a carousel of offers, a job counter near the lower edge and, while the
 * bloc reports the animation status, a celebration laid over the offers. The constructor builds
 * the widgets and then connects the bloc: build() copies a state into them, while celebrate()
 * starts the animations and schedules their end. That end goes back to the bloc as AnimationEnd,
 * and the next state without the animation status lets build() hide the overlay. Sizes and
 * positions are set in placeOverlays(), on each resize.
 */
#include "features/tv_mode/screens/television_screen.h"

#include "bloc/bloc_connections.h"
#include "components/offer_card.h"
#include "components/waiting_sign.h"
#include "widgets/carousel.h"
#include "widgets/flip_counter.h"
#include "widgets/icons.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalind {

using namespace Qt::StringLiterals;
using namespace television;

TelevisionScreen::TelevisionScreen(std::shared_ptr<TelevisionBloc> bloc, std::function<void()> leave,
                                   ScreenMotion motion, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_leave(std::move(leave))
    , m_motion(motion.orDefaults())
{
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    setPalette(dark);

    m_carousel = new Carousel(m_motion.clock, this);
    m_carousel->setTiming({.interval = std::chrono::seconds(10), .transition = std::chrono::seconds(1)});
    // The offers blur behind a celebration.
    auto *blur = new QGraphicsBlurEffect(m_carousel);
    blur->setBlurRadius(12);
    // Off until build() sees the animation status, so the offers stay sharp the rest of the time.
    blur->setEnabled(false);
    m_carousel->setGraphicsEffect(blur);
    // A shop without offers shows whose window this is and what will appear in it.
    m_waiting = new WaitingSign(u"Hier erscheinen in Kürze unsere aktuellen Angebote."_s);
    m_waiting->setShopName(m_bloc->shopName());
    QPalette light = m_waiting->palette();
    light.setColor(QPalette::WindowText, Qt::white);
    m_waiting->setPalette(light);
    m_carousel->setEmptyPage(m_waiting);
    connect(m_carousel, &Carousel::pageChanged, this, [this](int index) {
        // An index outside m_offersShown, as when there are no offers, leaves the counter in its
        // last colour.
        if (index >= 0 && index < m_offersShown.size())
            setCounterColour(m_offersShown[index].textColor);
    });

    // The celebration: the page behind darkened, confetti over the window and a document in its middle.
    m_celebration = new QWidget(this);
    m_celebration->setObjectName(u"celebration"_s);
    m_celebration->setAttribute(Qt::WA_StyledBackground);
    // The celebration is raised above the back button, so mouse events have to pass through it for
    // the button to keep working.
    m_celebration->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_celebration->setStyleSheet(u"#celebration { background: rgba(0, 0, 0, 40); }"_s);
    m_confetti = m_motion.animations(u":/assets/confetti.json"_s, kCelebration, m_celebration);
    m_document = m_motion.animations(u":/assets/document.json"_s, kCelebration, m_celebration);
    m_celebration->hide();

    m_counterBox = new QWidget(this);
    m_counterBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(m_counterBox);
    m_counterTitle = new QLabel(u"Anzahl unserer Aufträge"_s, m_counterBox);
    QFont bold = m_counterTitle->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.6);
    m_counterTitle->setFont(bold);
    m_counterTitle->setAlignment(Qt::AlignCenter);
    m_counter = new FlipCounter(m_counterBox);
    column->addWidget(m_counterTitle);
    column->addWidget(m_counter, 0, Qt::AlignHCenter);
    m_counterOpacity = new QGraphicsOpacityEffect(m_counterBox);
    // One effect on the box dims the title and the digits together.
    m_counterBox->setGraphicsEffect(m_counterOpacity);
    setCounterColour(Qt::white);

    auto *back = new QToolButton(this);
    back->setIcon(makeIcon(IconKind::ArrowBack, Qt::white));
    back->setIconSize({32, 32});
    back->setToolTip(u"Fernseher-Modus verlassen"_s);
    back->setAccessibleName(back->toolTip());
    back->setAutoRaise(true);
    back->move(12, 12);
    connect(back, &QToolButton::clicked, this, [this] {
        if (m_leave)
            m_leave();
    });

    // The bloc is connected last because build() and celebrate() use the widgets created above.
    connectBuilder(this, m_bloc, [this](const TelevisionState &state) { build(state); });
    connectListener(
        this, m_bloc, [this](const TelevisionState &) { celebrate(); },
        [](const TelevisionState &, const TelevisionState &next) {
            return next.status == TelevisionStatus::animation;
        });
}

double TelevisionScreen::counterOpacity() const { return m_counterOpacity->opacity(); }

void TelevisionScreen::setCounterColour(const QColor &colour)
{
    // An offer without a valid text colour gets white, which stays readable on the black
    // background.
    m_counterColour = colour.isValid() ? colour : QColor(Qt::white);
    m_counterTitle->setStyleSheet(u"color: %1;"_s.arg(m_counterColour.name(QColor::HexArgb)));
    m_counter->setColour(m_counterColour);
}

void TelevisionScreen::build(const TelevisionState &state)
{
    // Pages are rebuilt only when offers or images differ; a state that changes just the count or
    // the status leaves the carousel as it is.
    if (state.offers != m_offersShown || state.offerImages != m_imagesShown) {
        // Stored before setPages(), so that a pageChanged raised by the new pages looks up its
        // colour in the matching list.
        m_offersShown = state.offers;
        m_imagesShown = state.offerImages;
        QList<QWidget *> pages;
        for (const Offer &offer : state.offers)
            pages << new OfferCard(offer.cardContent(state.offerImages), 1, OfferCard::Frame::fullPage);
        m_carousel->setPages(pages);
    }
    m_counter->setValue(state.count);
    const bool celebrating = state.status == TelevisionStatus::animation;
    m_counterOpacity->setOpacity(celebrating ? 1.0 : 0.7);
    m_celebration->setVisible(celebrating);
    m_carousel->graphicsEffect()->setEnabled(celebrating);
    if (!celebrating) {
        m_confetti->stop();
        m_document->stop();
    }
    m_counterBox->raise();
}

// Each new job starts the celebration from its beginning, also while one is running.
void TelevisionScreen::celebrate()
{
    m_celebration->show();
    m_celebration->raise();
    m_counterBox->raise();
    m_confetti->restart();
    m_document->restart();
    // A pending end belongs to the previous run and would cut this one short: with runs starting
    // at 0 s and 4 s, the old end would fire at 6 s, but after the cancel the end comes at 10 s.
    if (m_celebrationEnd != 0)
        m_motion.clock->cancel(m_celebrationEnd);
    const QPointer<TelevisionScreen> self(this);
    const std::weak_ptr<TelevisionBloc> weak = m_bloc;
    // The clock can outlive the screen, hence the guarded pointer; the weak pointer keeps a
    // waiting callback from holding the bloc alive.
    m_celebrationEnd = m_motion.clock->schedule(kCelebration, [self, weak] {
        if (!self)
            return;
        // Zero means that no end is pending, so the next celebrate() does not cancel an id that
        // has already fired.
        self->m_celebrationEnd = 0;
        if (const auto bloc = weak.lock())
            bloc->add(AnimationEnd{});
    });
}

void TelevisionScreen::placeOverlays()
{
    m_carousel->setGeometry(rect());
    m_carousel->setLook({.viewportFraction = 1.0, .aspectRatio = 0.0, .centreEnlargement = 0.0});
    m_celebration->setGeometry(rect());
    m_confetti->setGeometry(m_celebration->rect());
    // Half the size, starting a quarter in, centres the document: 1920 x 1080 gives 960 x 540 at
    // (480, 270).
    m_document->setGeometry(width() / 4, height() / 4, width() / 2, height() / 2);
    // Set before the size hint is read below, since the digits determine the height of the box. A
    // height of 1080 gives 135 pixels, while 160 would give 20 and is lifted to 24.
    m_counter->setPixelSize(std::max(24, height() / 8));
    const QSize box(width(), m_counterBox->sizeHint().height());
    m_counterBox->setGeometry(0, height() - box.height() - height() / 30, box.width(), box.height());
}

void TelevisionScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

} // namespace corvalind
