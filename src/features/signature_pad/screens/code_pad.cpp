/*
 * Lets the customer choose which kind of lock code to enter: PIN, text, pattern or, if the shop
 * allows it, none. The constructor lays out one card per kind, built by card(), and the optional
 * button below them. A click only passes the Choice to the m_chosen callback; the pad neither
 * changes its own view nor remembers the selection, so what follows is up to the owner.
 */
#include "features/signature_pad/screens/code_pad.h"

#include "components/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvalind {

using namespace Qt::StringLiterals;

namespace {

// The scale is relative to the font the label starts with, so 2.0 turns 10 pt into 20 pt and the
// sizes follow the application font. An empty style leaves the label's style sheet untouched.
QLabel *centredLabel(const QString &text, QWidget *parent, double scale, bool bold, const QString &style = {})
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

} // namespace

CodePad::CodePad(bool enableNoCode, std::function<void(Choice)> chosen, QWidget *parent)
    : QWidget(parent)
    , m_chosen(std::move(chosen))
{
    auto *outer = new QVBoxLayout(this);
    // This stretch and the one at the end share the spare height equally, which centres the
    // content vertically.
    outer->addStretch(1);
    outer->addWidget(centredLabel(u"Sperrcode Typ"_s, this, 2.0, true));
    outer->addWidget(centredLabel(u"wählen Sie den Typ Ihres Sperrcodes aus"_s, this, 1.4, false, u"color: grey;"_s));
    auto *cards = new QHBoxLayout;
    cards->setSpacing(20);
    // Side margins and cards share the width as 1:3:3:3:1, until the cards reach the maximum width
    // set in card().
    cards->addStretch(1);
    cards->addWidget(card(u"Pin"_s, u"Ein Sperrcode welcher nur Zahlen enthält"_s, u"123"_s, Choice::pin), 3);
    cards->addWidget(
        card(u"Text"_s, u"Ein Sperrcode welcher sowohl Zahlen als auch Buchstaben enthält"_s, u"Abc"_s, Choice::text),
        3);
    cards->addWidget(card(u"Muster"_s, u"Ein Wischmuster auf einem 3 x 3 Gitter"_s, u"⁘"_s, Choice::pattern), 3);
    cards->addStretch(1);
    outer->addSpacing(20);
    outer->addLayout(cards);
    if (enableNoCode) {
        // Two lines of text, which the shared button would cut.
        auto *none = new QPushButton(u"Ich möchte meinen\nSperrcode nicht angeben"_s, this);
        none->setObjectName(u"noCode"_s);
        none->setMaximumWidth(350);
        none->setMinimumWidth(260);
        none->setCursor(Qt::PointingHandCursor);
        none->setStyleSheet(
            u"QPushButton { background: %1; color: %2; border-radius: 10px; padding: 10px 24px; "
            u"font-weight: bold; }"_s.arg(currentScheme().primary.name(), currentScheme().onPrimary.name()));
        connect(none, &QPushButton::clicked, this, [this] { m_chosen(Choice::none); });
        outer->addSpacing(20);
        outer->addWidget(none, 0, Qt::AlignHCenter);
    }
    outer->addStretch(1);
}

// The button has no text of its own: its face is a column of three labels, so the accessible name
// and description are set explicitly. The labels do not handle mouse presses, so a press on one
// still reaches the button.
QWidget *CodePad::card(const QString &title, const QString &description, const QString &symbol, Choice choice)
{
    const ColorScheme &scheme = currentScheme();
    auto *button = new QPushButton(this);
    button->setObjectName(title);
    button->setAccessibleName(title);
    button->setAccessibleDescription(description);
    button->setMaximumWidth(320);
    // A QPushButton takes its size hint from its own text and icon, both absent here, so the
    // minimum height makes room for the labels.
    button->setMinimumHeight(220);
    button->setCursor(Qt::PointingHandCursor);
    // An invalid QColor would be named "#000000" and paint the card black, hence the fallback to
    // onPrimary when the scheme sets no container colour.
    const QColor fill = scheme.onPrimaryContainer.isValid() ? scheme.onPrimaryContainer : scheme.onPrimary;
    button->setStyleSheet(u"QPushButton { background: %1; border-radius: 10px; }"_s.arg(fill.name()));
    auto *column = new QVBoxLayout(button);
    auto *icon = centredLabel(symbol, button, 3.0, true, u"color: %1;"_s.arg(scheme.primary.name()));
    column->addWidget(icon);
    column->addWidget(centredLabel(title, button, 1.4, true, u"color: %1;"_s.arg(scheme.onSurface.name())));
    column->addWidget(centredLabel(description, button, 1.0, false, u"color: grey;"_s));
    // The choice is captured by value, as the parameter is gone by the time of the click.
    connect(button, &QPushButton::clicked, this, [this, choice] { m_chosen(choice); });
    return button;
}

} // namespace corvalind
