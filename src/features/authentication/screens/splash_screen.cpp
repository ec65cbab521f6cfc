/*
 * Draws the waiting page and links it to the shop's loading state. The constructor starts the fade
 * and queues sendMobileMode, while a listener on the store passes a failure's message to the
 * callback. Each resize fits the logo to the window again.
 */
#include "features/authentication/screens/splash_screen.h"

#include "bloc/bloc_connections.h"
#include "components/theme.h"
#include "features/shell/blocs/store_bloc.h"
#include "widgets/app_logo.h"
#include "widgets/busy_indicator.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

// The initialisers depend on the declaration order in the class: m_fade needs m_logo, and
// m_animation needs m_fade.
SplashScreen::SplashScreen(std::shared_ptr<StoreBloc> store, std::function<void(const QString &)> showFailure,
                           QWidget *parent)
    : QWidget(parent)
    , m_store(std::move(store))
    , m_showFailure(std::move(showFailure))
    , m_logo(new QLabel(this))
    , m_fade(new QGraphicsOpacityEffect(m_logo))
    , m_animation(new QPropertyAnimation(m_fade, "opacity", this))
    , m_busy(new BusyIndicator(BusyIndicator::Shape::Circular, this))
{
    setObjectName(u"splash"_s);
    m_logo->setAlignment(Qt::AlignCenter);
    m_logo->setGraphicsEffect(m_fade);
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(m_logo, 0, Qt::AlignCenter);
    // On a slow link the shop takes a while: the turning indicator shows the start is still under way.
    column->addSpacing(24);
    column->addWidget(m_busy, 0, Qt::AlignCenter);
    column->addStretch(1);

    m_animation->setDuration(kFadeMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // The cubic curve starts slowly: halfway through the fade the opacity is 0.5³ = 0.125.
    m_animation->setEasingCurve(QEasingCurve::InCubic);
    m_animation->start();

    // After the first frame: the window has its size by then.
    QTimer::singleShot(0, this, &SplashScreen::sendMobileMode);

    connectListener(this, m_store, [this](const StoreState &state) {
        if (state.status == StoreStatus::failure && m_showFailure)
            m_showFailure(state.message.value_or(QString()));
    });
}

void SplashScreen::sendMobileMode()
{
    // The mode is sent once; later changes of the window's width are not reported from here.
    if (m_mobileSent)
        return;
    m_mobileSent = true;
    const QWidget *frame = window();
    // The comparison is strict, so a window exactly kMobileWidth wide does not count as mobile.
    m_store->add(store::SetMobileMode{frame->width() < kMobileWidth});
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentScheme().surface);
}

void SplashScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The logo fits into half the window's width and height.
    const QWidget *frame = window();
    // Twice the indicator's height is taken off to leave room for it below the logo: an 800 x 600
    // window and a hint 40 high give 400 x 220. The lower bound of 1 keeps the box from becoming
    // empty or negative in a tiny window.
    const QSize box(std::max(1, frame->width() / 2),
                    std::max(1, frame->height() / 2 - 2 * m_busy->sizeHint().height()));
    m_logo->setPixmap(appLogo(box, QColor::fromRgba(kDefaultAppColor)));
}

} // namespace corvalind
