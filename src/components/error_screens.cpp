/*
 * Draws two full-page messages, one for a failed start and one for an unknown address. Both centre
 * a column of labels between two equal stretches and share the label helper. ErrorScreen decides
 * nothing itself: its buttons pass the click to callbacks given at construction, and the optional
 * parts are settled there once. Its texts and buttons take their colours from the scheme at that
 * moment.
 */
#include "components/error_screens.h"

#include "components/styles.h"
#include "components/theme.h"
#include "widgets/icons.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

QLabel *centredLabel(const QString &text, QWidget *parent, const QString &name)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    // Long texts wrap inside the side margins: a label 400 wide leaves 360 for the text.
    label->setWordWrap(true);
    label->setContentsMargins(20, 0, 20, 0);
    return label;
}

// Keeps the alpha value, written first as #AARRGGBB, a form that Qt style sheets read. Opaque red
// becomes #ffff0000.
QString cssColor(const QColor &color) { return color.name(QColor::HexArgb); }

// The screen's buttons: 200 wide, bold white text on `background`, rounded, lifted by a shadow.
QPushButton *raisedButton(const QString &text, const QColor &background, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedWidth(200);
    button->setStyleSheet(u"QPushButton { background-color: %1; color: white; font-weight: 600;"
                          u" border-radius: 10px; padding: 10px; }"_s.arg(cssColor(background)));
    // A widget holds one graphics effect and owns it, so the shadow goes away with its button.
    auto *shadow = new QGraphicsDropShadowEffect(button);
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 80));
    button->setGraphicsEffect(shadow);
    return button;
}

} // namespace

// The sign-in button is created in the initializer list, since m_login has no default, but it
// joins the column last, below the retry button. The callbacks are stored as members because the
// clicks come long after construction.
ErrorScreen::ErrorScreen(std::optional<QString> message, std::function<void()> onSignOut, std::function<void()> onRetry,
                         QWidget *parent)
    : QWidget(parent)
    , m_message(std::move(message))
    , m_onSignOut(std::move(onSignOut))
    , m_onRetry(std::move(onRetry))
    , m_login(raisedButton(u"Zur Anmeldung"_s, currentScheme().primary, this))
{
    const ColorScheme &scheme = currentScheme();
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    auto *icon = new QLabel(this);
    icon->setPixmap(makeIcon(IconKind::Error, scheme.error).pixmap(100, 100));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addSpacing(20);
    auto *title = centredLabel(u"Oh Nein!"_s, this, u"title"_s);
    title->setFont(scaledFont(font(), 2.0, true));
    column->addWidget(title);
    column->addWidget(centredLabel(u"Beim Start der App ist ein Fehler aufgetreten"_s, this, u"explanation"_s));
    // A missing message leaves out the label and also its spacing, so no gap remains. A message
    // that is present but empty still adds both.
    if (m_message) {
        column->addSpacing(20);
        auto *text = centredLabel(*m_message, this, u"message"_s);
        text->setStyleSheet(u"color: %1;"_s.arg(cssColor(scheme.error)));
        column->addWidget(text);
    }
    column->addSpacing(20);
    m_login->setObjectName(u"toLogin"_s);
    connect(m_login, &QPushButton::clicked, this, [this] {
        // This button is shown even when no callback was given, so the callback is tested at the
        // click.
        if (m_onSignOut)
            m_onSignOut();
    });
    // The retry button exists only with a callback, so its handler can call without a test.
    // Otherwise m_retry stays null, and users of retryButton() must expect that.
    if (m_onRetry) {
        m_retry = raisedButton(u"Erneut versuchen"_s, scheme.primary, this);
        m_retry->setObjectName(u"retry"_s);
        connect(m_retry, &QPushButton::clicked, this, [this] { m_onRetry(); });
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
        column->addSpacing(12);
    }
    column->addWidget(m_login, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void ErrorScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The scheme is read at each paint, so the background follows a changed scheme at the next
    // repaint, while the colours set in the constructor stay as they were.
    painter.fillRect(rect(), currentScheme().surface);
}

NotFound::NotFound(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->addStretch(1);
    auto *icon = new QLabel(this);
    icon->setObjectName(u"appIcon"_s);
    icon->setPixmap(QApplication::windowIcon().pixmap(150, 150));
    // The pixmap can come out smaller than asked for, or empty when the application has no icon.
    // The fixed size keeps the place at 150 by 150, so the text below does not move.
    icon->setFixedSize(150, 150);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(40);
    auto *code = centredLabel(u"404"_s, this, u"code"_s);
    code->setFont(scaledFont(font(), 4.0, true));
    column->addWidget(code);
    column->addSpacing(20);
    auto *hint = centredLabel(u"Die von Ihnen aufgerufene Seite scheint nicht verfügbar zu sein.\n"
                              u"Überprüfen Sie die eingegebene URL auf Korrektheit."_s,
                              this, u"hint"_s);
    setMutedText(hint);
    column->addWidget(hint);
    column->addStretch(1);
}

} // namespace corvalind
