#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;

namespace corvalind {

class BusyIndicator;
class StoreBloc;

// Shown while the signed-in user's shop loads: the logo fades in, and the theme's busy indicator turns below it
// until the first screen replaces the splash. Once the first frame is drawn it tells
// the store state whether the window is narrow (mobile layout). A failed load opens the start-up error page.
class SplashScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFadeMs = 500;
    static constexpr int kMobileWidth = 600;

    // `showFailure` puts the error page up with the failure's message.
    SplashScreen(std::shared_ptr<StoreBloc> store, std::function<void(const QString &)> showFailure,
                 QWidget *parent = nullptr);

    QLabel *logo() const { return m_logo; }
    BusyIndicator *busyIndicator() const { return m_busy; }
    bool mobileModeSent() const { return m_mobileSent; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void sendMobileMode();

    std::shared_ptr<StoreBloc> m_store;
    std::function<void(const QString &)> m_showFailure;
    QLabel *m_logo;
    QGraphicsOpacityEffect *m_fade;
    QPropertyAnimation *m_animation;
    BusyIndicator *m_busy;
    bool m_mobileSent = false;
};

} // namespace corvalind
