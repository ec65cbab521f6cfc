#pragma once

#include "features/signature_pad/blocs/signature_bloc.h"
#include "features/signature_pad/blocs/signature_texts.h"
#include "widgets/animation_player.h"
#include "widgets/widget_clock.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace corvalind {

class Carousel;
class CodePad;
class LoadingOverlay;
class SignatureView;
class WaitingSign;

// The customer-facing pad: the shop's offers while nothing waits, else the first waiting request (the signature
// view, or the choice of a lock code). Only the shop's exit PIN leaves it.
class SignatureScreen : public QWidget
{
    Q_OBJECT
public:
    // How long the confirmation stays before it gives way by itself.
    static constexpr std::chrono::milliseconds kConfirmationTime{5000};

    SignatureScreen(std::shared_ptr<SignatureBloc> bloc, SignaturePadSettings settings, std::function<void()> leave,
                    ScreenMotion motion = {}, QWidget *parent = nullptr);

    void setSettings(const SignaturePadSettings &settings);
    void setLeave(std::function<void()> leave) { m_leave = std::move(leave); }

    // What is on the page now, for the tests and the screenshots.
    SignatureView *signatureView() const;
    CodePad *codePad() const;
    Carousel *carousel() const { return m_carousel; }
    WaitingSign *waitingSign() const { return m_waiting; }
    QWidget *confirmation() const { return m_confirmation; }
    QWidget *currentContent() const;
    QWidget *exitOverlay() const { return m_exitOverlay; }
    QLineEdit *exitPinField() const { return m_exitPin; }
    QToolButton *closeButton() const { return m_close; }
    // Opens the exit overlay, as the back arrow does.
    void askExitPin();

private:
    void build(const SignatureState &state);
    void react(const SignatureState &state);
    void showOffers(const SignatureState &state);
    void showRequest(const JobToSign &head);
    QWidget *buildConfirmation();
    QWidget *buildExitOverlay();
    void confirmExit();
    void hideExitOverlay();
    QCoro::Task<> chooseCode(int choice, JobToSign request);

    std::shared_ptr<SignatureBloc> m_bloc;
    SignaturePadSettings m_settings;
    std::function<void()> m_leave;
    ScreenMotion m_motion;
    QStackedWidget *m_content;
    QWidget *m_confirmation;
    AnimationPlayer *m_check = nullptr;
    Carousel *m_carousel;
    WaitingSign *m_waiting;
    QPointer<QWidget> m_request; // the view of the request on screen
    QString m_requestShown; // its id
    QList<OfferCardContent> m_cardsShown;
    LoadingOverlay *m_loading;
    QToolButton *m_back;
    QToolButton *m_close;
    QWidget *m_exitOverlay;
    QLineEdit *m_exitPin;
    int m_skipPending = 0;
};

} // namespace corvalind
