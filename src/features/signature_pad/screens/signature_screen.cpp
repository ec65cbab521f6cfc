/*
 * Shows the customer-facing page for the state of a SignatureBloc and turns taps into events for
 * it. build() picks one page of a stack: the confirmation, the offers or a view for the first
 * waiting request; react() shows error notices and times the confirmation. The queue is never
 * changed here: cancelling, signing, sending a code and skipping the animation are added to the
 * bloc as events. The corner buttons, the loading overlay and the exit overlay lie outside the
 * stack, so the blur on the stack leaves them sharp.
 */
#include "features/signature_pad/screens/signature_screen.h"

#include "bloc/bloc_connections.h"
#include "components/container_icon_button.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/offer_card.h"
#include "components/theme.h"
#include "components/waiting_sign.h"
#include "features/signature_pad/dialogs/code_dialogs.h"
#include "features/signature_pad/screens/code_pad.h"
#include "features/signature_pad/screens/signature_view.h"
#include "widgets/carousel.h"
#include "widgets/icons.h"

#include <QGraphicsBlurEffect>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalind {

using namespace Qt::StringLiterals;
using namespace signature_pad;

namespace {

bool isSignature(const JobToSign &request) { return request.type != SignatureType::codeRequest; }

// Keeps a child over the whole of its parent.
class Cover : public QObject
{
public:
    // The cover is a child of the widget it resizes and is deleted with it, so callers need not
    // keep the pointer. The widget must already have a parent, which is dereferenced here.
    Cover(QWidget *child)
        : QObject(child)
        , m_child(child)
    {
        child->parentWidget()->installEventFilter(this);
        child->setGeometry(child->parentWidget()->rect());
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == m_child->parentWidget())
            m_child->setGeometry(m_child->parentWidget()->rect());
        return false;
    }

private:
    QWidget *m_child;
};

QToolButton *cornerButton(IconKind icon, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(makeIcon(icon, Qt::gray));
    button->setIconSize({28, 28});
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    button->resize(button->sizeHint());
    return button;
}

} // namespace

SignatureScreen::SignatureScreen(std::shared_ptr<SignatureBloc> bloc, SignaturePadSettings settings,
                                 std::function<void()> leave, ScreenMotion motion, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_settings(std::move(settings))
    , m_leave(std::move(leave))
    , m_motion(motion.orDefaults())
{
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 40, 0, 0);
    m_content = new QStackedWidget(this);
    layout->addWidget(m_content);
    // The page blurs behind the exit PIN.
    auto *blur = new QGraphicsBlurEffect(m_content);
    blur->setBlurRadius(10);
    blur->setEnabled(false);
    m_content->setGraphicsEffect(blur);
    m_confirmation = buildConfirmation();
    m_content->addWidget(m_confirmation);
    m_carousel = new Carousel(m_motion.clock, m_content);
    m_carousel->setTiming({.interval = std::chrono::seconds(10), .transition = std::chrono::milliseconds(800)});
    m_carousel->setLook({.viewportFraction = 0.8, .aspectRatio = 40.0 / 17.0, .centreEnlargement = 0.2});
    // A shop without offers shows the customer whose pad this is and what it is for.
    m_waiting = new WaitingSign(u"Hier unterschreiben Sie Ihren Auftrag. Sobald er bereitliegt, erscheint er auf "
                                u"diesem Bildschirm."_s);
    m_waiting->setShopName(m_settings.shopName);
    m_carousel->setEmptyPage(m_waiting);
    m_content->addWidget(m_carousel);

    m_loading = new LoadingOverlay(this);
    m_back = cornerButton(IconKind::ArrowBack, u"Unterschriftenpad verlassen"_s, this);
    m_back->move(8, 4);
    connect(m_back, &QToolButton::clicked, this, &SignatureScreen::askExitPin);
    m_close = cornerButton(IconKind::Close, u"Codeanfrage abbrechen"_s, this);
    // The queue is read at the click, not when the button was shown, so the event names the
    // request that is first now; an empty queue or a signature at its head sends nothing.
    connect(m_close, &QToolButton::clicked, this, [this] {
        const QList<JobToSign> &queue = m_bloc->state().jobsToSign;
        if (!queue.isEmpty() && !isSignature(queue.first()))
            m_bloc->add(CancelSignatureRequest{.request = queue.first()});
    });
    m_exitOverlay = buildExitOverlay();

    connectBuilder(this, m_bloc, [this](const SignatureState &state) { build(state); });
    connectListener(this, m_bloc, [this](const SignatureState &state) { react(state); });
}

void SignatureScreen::setSettings(const SignaturePadSettings &settings)
{
    m_settings = settings;
    // Forgetting the id makes showRequest() replace the open view, because the settings were
    // passed to it when it was created. A drawing begun in the old view goes with it.
    m_requestShown.clear();
    m_waiting->setShopName(settings.shopName);
    build(m_bloc->state());
}

// Null when no request view exists or when it is a code pad. It can be non-null while the
// confirmation is on screen, because build() keeps the view until the queue is empty.
SignatureView *SignatureScreen::signatureView() const { return qobject_cast<SignatureView *>(m_request.data()); }

CodePad *SignatureScreen::codePad() const { return qobject_cast<CodePad *>(m_request.data()); }

QWidget *SignatureScreen::currentContent() const { return m_content->currentWidget(); }

QWidget *SignatureScreen::buildConfirmation()
{
    auto *page = new QWidget(m_content);
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    m_check = m_motion.animations(u":/assets/check_animation.json"_s, std::chrono::seconds(3), page);
    m_check->setFixedSize(300, 300);
    column->addWidget(m_check, 0, Qt::AlignHCenter);
    auto *text = new QLabel(u"Ihre Unterschrift wurde gesendet"_s, page);
    QFont font = text->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    font.setBold(true);
    text->setFont(font);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto *okay = new ContainerIconButton(
        {.onPressed = [this] { m_bloc->add(SkipAnimation{}); }, .label = u"Okay"_s, .expand = false});
    okay->setObjectName(u"Okay"_s);
    column->addWidget(okay, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// The overlay is a child of the screen, not of m_content, because the blur effect there would
// otherwise blur the PIN card too.
QWidget *SignatureScreen::buildExitOverlay()
{
    auto *overlay = new QWidget(this);
    overlay->setObjectName(u"exitOverlay"_s);
    overlay->setAttribute(Qt::WA_StyledBackground);
    overlay->setStyleSheet(u"#exitOverlay { background: rgba(0, 0, 0, 150); }"_s);
    new Cover(overlay);
    auto *centre = new QVBoxLayout(overlay);
    auto *card = new QWidget(overlay);
    card->setObjectName(u"exitCard"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(u"#exitCard { background: palette(window); border-radius: 10px; }"_s);
    card->setFixedWidth(360);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    auto *label = new QLabel(u"Pin"_s, card);
    m_exitPin = new QLineEdit(card);
    m_exitPin->setObjectName(u"exitPin"_s);
    m_exitPin->setEchoMode(QLineEdit::Password);
    // Only digits can be typed, so a configured PIN has to consist of digits to be matched.
    m_exitPin->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), m_exitPin));
    m_exitPin->setAccessibleName(u"Pin"_s);
    label->setBuddy(m_exitPin);
    connect(m_exitPin, &QLineEdit::returnPressed, this, &SignatureScreen::confirmExit);
    column->addWidget(label);
    column->addWidget(m_exitPin);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new ContainerIconButton({.onPressed = [this] { hideExitOverlay(); },
                                            .label = u"Abbrechen"_s,
                                            .color = QColor(kMaterialRed),
                                            .textColor = QColor(Qt::white)});
    cancel->setObjectName(u"exitCancel"_s);
    auto *confirm = new ContainerIconButton(
        {.onPressed = [this] { confirmExit(); }, .label = u"Bestätigen"_s, .textColor = QColor(Qt::white)});
    confirm->setObjectName(u"exitConfirm"_s);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    centre->addWidget(card, 0, Qt::AlignCenter);
    overlay->hide();
    return overlay;
}

void SignatureScreen::askExitPin()
{
    m_content->graphicsEffect()->setEnabled(true);
    m_exitOverlay->show();
    m_exitOverlay->raise();
    m_exitPin->setFocus();
}

void SignatureScreen::hideExitOverlay()
{
    m_exitPin->clear();
    m_exitOverlay->hide();
    m_content->graphicsEffect()->setEnabled(false);
}

void SignatureScreen::confirmExit()
{
    // Compared before hideExitOverlay() clears the field. With no PIN configured, an empty entry
    // equals the setting but the second condition still refuses it, so nothing typed leaves the
    // pad. A wrong PIN just closes the overlay.
    const bool right = m_exitPin->text() == m_settings.exitPin && !m_settings.exitPin.isEmpty();
    hideExitOverlay();
    if (right && m_leave)
        m_leave();
}

void SignatureScreen::showOffers(const SignatureState &state)
{
    QList<OfferCardContent> cards;
    for (const Offer &offer : state.offers)
        cards << offer.cardContent(state.offerImages);
    // build() can come here many times with the same offers, so the pages are replaced only when
    // the card contents or their number differ; otherwise the carousel keeps its current pages.
    if (cards != m_cardsShown || m_carousel->pageCount() != cards.size()) {
        m_cardsShown = cards;
        QList<QWidget *> pages;
        for (const OfferCardContent &card : cards)
            pages << new OfferCard(card, 1);
        m_carousel->setPages(pages);
    }
    m_content->setCurrentWidget(m_carousel);
}

void SignatureScreen::showRequest(const JobToSign &head)
{
    // The same request keeps its view, so a half-finished drawing survives state changes such as
    // loading. The view goes on using the copy of the request it was created with. m_request is a
    // QPointer and turns null if the view is destroyed elsewhere.
    if (m_request && m_requestShown == head.id) {
        m_content->setCurrentWidget(m_request);
        return;
    }
    // A new view for every request, so a drawing never reaches another request than its own.
    if (m_request)
        m_request->deleteLater();
    m_requestShown = head.id;
    if (isSignature(head)) {
        m_request = new SignatureView(
            head, m_settings,
            {.cancel = [this](const JobToSign &request) { m_bloc->add(CancelSignatureRequest{.request = request}); },
             .confirm =
                 [this](const JobToSign &request, const QByteArray &png) {
                     m_bloc->add(ProcessSignatureRequest{request, png});
                 },
             .leave = [this] { askExitPin(); }},
            m_content);
    } else {
        m_request = new CodePad(
            m_settings.enableNoCode, [this, head](CodePad::Choice choice) { chooseCode(int(choice), head); },
            m_content);
    }
    m_content->addWidget(m_request);
    m_content->setCurrentWidget(m_request);
}

void SignatureScreen::build(const SignatureState &state)
{
    const QList<JobToSign> &queue = state.jobsToSign;
    // One signature anywhere in the queue is enough: with a code request first and a signature
    // second, the code pad is shown on the black palette.
    const bool signing = std::any_of(queue.begin(), queue.end(), isSignature);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, signing ? QColor(Qt::black) : currentScheme().surface);
    palette.setColor(QPalette::WindowText, signing ? QColor(Qt::white) : currentScheme().onSurface);
    setPalette(palette);
    if (state.status == SignatureStatus::confirmed)
        m_content->setCurrentWidget(m_confirmation);
    else if (queue.isEmpty())
        showOffers(state);
    else
        showRequest(queue.first());
    // An emptied queue drops the view after another page has become current. deleteLater() leaves
    // the object alive until the event loop runs, so the pointer and the id are cleared at once,
    // and the same id gets a new view if it returns.
    if (queue.isEmpty() && m_request) {
        m_request->deleteLater();
        m_request = nullptr;
        m_requestShown.clear();
    }
    m_loading->setLoading(state.status == SignatureStatus::loading);
    m_close->setVisible(!queue.isEmpty() && !isSignature(queue.first()));
    m_close->move(width() - m_close->sizeHint().width() - 8, 4);
    m_back->raise();
    m_close->raise();
    // An open exit overlay goes back on top, or the two buttons just raised would be clickable
    // over it.
    if (m_exitOverlay->isVisible())
        m_exitOverlay->raise();
}

void SignatureScreen::react(const SignatureState &state)
{
    if (state.status == SignatureStatus::error) {
        QString text = u"es ist ein Fehler aufgetreten "_s;
        if (state.message)
            text += u"("_s + *state.message + u")"_s;
        showNotice(this, u"Fehler"_s, text);
    }
    if (state.status == SignatureStatus::confirmed) {
        m_check->restart();
        // A second confirmation gets its full time: with confirmations at 0 s and 3 s, the first
        // timer would end the second after 2 s, while the new one runs to 8 s. An id of 0 means no
        // timer is pending.
        if (m_skipPending != 0)
            m_motion.clock->cancel(m_skipPending);
        // Weak pointers, so the pending timer neither keeps the bloc alive nor touches a destroyed
        // screen.
        const std::weak_ptr<SignatureBloc> weak = m_bloc;
        const QPointer<SignatureScreen> self(this);
        // The status is checked again when the time is up, because Okay may already have ended the
        // confirmation. The event is sent even if the screen is gone but the bloc lives.
        m_skipPending = m_motion.clock->schedule(kConfirmationTime, [self, weak] {
            if (self)
                self->m_skipPending = 0;
            if (const auto bloc = weak.lock(); bloc && bloc->state().status == SignatureStatus::confirmed)
                bloc->add(SkipAnimation{});
        });
    }
}

// Runs the dialog for the chosen kind and sends its code. The choice travels as an int because the
// header only forward-declares CodePad and cannot name its nested enum; the request is taken by
// value so that it outlives the wait.
QCoro::Task<> SignatureScreen::chooseCode(int choice, JobToSign request)
{
    const auto kind = CodePad::Choice(choice);
    if (kind == CodePad::Choice::none) {
        m_bloc->add(CancelSignatureRequest{.request = request});
        co_return;
    }
    // While the dialog is awaited, the screen and the bloc can both be destroyed, so neither may
    // be used afterwards without a check.
    QPointer<SignatureScreen> self(this);
    const std::weak_ptr<SignatureBloc> weak = m_bloc;
    CodeAnswer answer;
    if (kind == CodePad::Choice::pattern)
        answer = co_await showGestureDialog(this);
    else
        answer = co_await showPasswordDialog(this, kind == CodePad::Choice::pin);
    // The code goes to the request the dialog was opened for; the state holder drops it when that one is gone.
    const auto bloc = weak.lock();
    // A dialog that is not confirmed sends no event at all, unlike choosing none, which cancels
    // the request.
    if (!self || !bloc || answer.kind != CodeAnswer::Kind::confirmed)
        co_return;
    bloc->add(ProcessCodeRequest{.request = request, .code = answer.code});
}

} // namespace corvalind
