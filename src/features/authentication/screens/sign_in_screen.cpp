#include "features/authentication/screens/sign_in_screen.h"

#include "bloc/bloc_connections.h"
#include "components/custom_text_field.h"
#include "components/notifications.h"
#include "components/styles.h"
#include "components/theme.h"
#include "features/authentication/blocs/authentication_bloc.h"
#include "features/authentication/blocs/sign_in_bloc.h"
#include "widgets/accessible_name.h"
#include "widgets/busy_indicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// An eye, crossed out while the password is shown.
QIcon eyeIcon(bool crossed)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(currentScheme().onSurface, 3.5));
    QPainterPath lid;
    lid.moveTo(6, 24);
    lid.quadTo(24, 6, 42, 24);
    lid.quadTo(24, 42, 6, 24);
    painter.drawPath(lid);
    painter.setBrush(currentScheme().onSurface);
    painter.drawEllipse(QPointF(24, 24), 5, 5);
    if (crossed)
        painter.drawLine(QPointF(8, 40), QPointF(40, 8));
    return QIcon(pixmap);
}

} // namespace

SignInScreen::SignInScreen(std::shared_ptr<SignInBloc> bloc, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_visibility(new QToolButton)
    , m_submit(new QPushButton(u"Einloggen"_s))
    , m_indicator(new BusyIndicator(BusyIndicator::Shape::Circular, m_submit))
{
    setMaximumWidth(kMaxWidth);
    m_email = new CustomTextField({.label = u"E-Mail"_s,
                                   .keyboardType = CustomKeyboardType::email,
                                   .required = true,
                                   .onSubmitted = [this] { submit(); },
                                   .labelAsHint = true,
                                   .reserveMessageSpace = true},
                                  this);
    m_email->setObjectName(u"email"_s);
    m_visibility->setAutoRaise(true);
    m_visibility->setToolTip(u"Passwort anzeigen"_s);
    m_password = new CustomTextField({.label = u"Passwort"_s,
                                      .keyboardType = CustomKeyboardType::password,
                                      .required = true,
                                      .obscureText = true,
                                      .onSubmitted = [this] { submit(); },
                                      .labelAsHint = true,
                                      .suffix = m_visibility,
                                      .reserveMessageSpace = true},
                                     this);
    m_password->setObjectName(u"password"_s);
    setPasswordHidden(true);
    connect(m_visibility, &QToolButton::clicked, this, [this] { setPasswordHidden(!m_hidden); });

    m_submit->setObjectName(u"signIn"_s);
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setMinimumHeight(44);
    // Its colours come from the application's theme, so it follows a change of shop or lightness.
    connect(m_submit, &QPushButton::clicked, this, &SignInScreen::submit);
    // The indicator takes the label's place in the button, in the colour of the label.
    QPalette indicatorColours = m_indicator->palette();
    indicatorColours.setColor(QPalette::Highlight, currentScheme().onPrimary);
    m_indicator->setPalette(indicatorColours);
    m_indicator->setFixedSize(26, 26);
    m_indicator->hide();
    auto *inButton = new QHBoxLayout(m_submit);
    inButton->setContentsMargins(0, 0, 0, 0);
    inButton->addWidget(m_indicator, 0, Qt::AlignCenter);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_email);
    column->addSpacing(10);
    column->addWidget(m_password);
    column->addSpacing(20);
    column->addWidget(m_submit);

    // A failure is shown while the form is; the texts typed stay as they are.
    connectListener(this, m_bloc, [this](const SignInState &state) {
        setBusy(state.kind == SignInKind::process);
        if (state.kind == SignInKind::failure && isVisible())
            showErrorNotice(this, state.message);
    });
}

void SignInScreen::setPasswordHidden(bool hidden)
{
    m_hidden = hidden;
    m_password->lineEdit()->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    m_visibility->setIcon(eyeIcon(!hidden));
    m_visibility->setToolTip(hidden ? u"Passwort anzeigen"_s : u"Passwort verbergen"_s);
    nameAfterTooltip(m_visibility);
}

void SignInScreen::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    m_submit->setText(busy ? QString() : u"Einloggen"_s);
    m_submit->setAccessibleName(busy ? u"Anmeldung läuft"_s : QString());
    m_submit->setCursor(busy ? Qt::BusyCursor : Qt::PointingHandCursor);
    m_indicator->setVisible(busy);
}

void SignInScreen::submit()
{
    // Enter in a field and the button both land here: while a sign-in runs, a further press must not open
    // a second session.
    if (m_busy || !CustomTextField::validateAll({m_email, m_password}))
        return;
    // Busy at once, not when the state arrives: a second Enter may come before that delivery.
    setBusy(true);
    m_bloc->add(sign_in::SignInRequired{m_email->text(), m_password->text()});
}

WelcomeScreen::WelcomeScreen(std::shared_ptr<AuthenticationBloc> authentication, QWidget *parent)
    : QWidget(parent)
    , m_signIn(std::make_shared<SignInBloc>(authentication, authentication->userRepository()))
{
    setObjectName(u"welcome"_s);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is placed while still empty and filled afterwards: placing a filled one measures it, and a
    // widget measured before the screen joins its window is styled twice, once here and once in the window.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    scroll->setWidget(content);
    // Clear all through, so the screen's own fill shows.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    auto *heading = new QLabel(u"Willkommen"_s, content);
    heading->setFont(scaledFont(font(), 3.0, true));
    heading->setAlignment(Qt::AlignCenter);
    auto *subline = new QLabel(u"bei Corvalind"_s, content);
    subline->setFont(scaledFont(font(), 1.6));
    subline->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    column->addWidget(subline);
    column->addSpacing(40);
    m_form = new SignInScreen(m_signIn, content);
    column->addWidget(m_form, 0, Qt::AlignHCenter);
    m_form->setMinimumWidth(std::min(SignInScreen::kMaxWidth, 420));
    column->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

void WelcomeScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentScheme().surface);
}

} // namespace corvalind
