/*
 * Lays out the page on which the customer signs one request: the declaration with its notices in a
 * scrolling column, and the drawing field with its buttons beside it. The view keeps its own copy
 * of the request and passes that copy back with the cancel and confirm actions. Each action is an
 * optional callback; an unset one makes its button do nothing. The view sends nothing itself and
 * does not close itself: what follows a press is up to the owner.
 */
#include "features/signature_pad/screens/signature_view.h"

#include "components/container_icon_button.h"
#include "components/theme.h"
#include "features/signature_pad/blocs/signature_bloc.h"
#include "widgets/icons.h"
#include "widgets/signature_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalind {

using namespace Qt::StringLiterals;

namespace {

QLabel *whiteText(const QString &text, QWidget *parent, double scale = 1.0, bool bold = false)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    // The declaration texts pass through here, and plain text keeps characters such as < in them
    // from being read as markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(u"color: white;"_s);
    return label;
}

ContainerIconButton *actionButton(const QString &label, IconKind icon, QRgb colour, std::function<void()> pressed)
{
    auto *button = new ContainerIconButton({.onPressed = std::move(pressed),
                                            .label = label,
                                            .icon = makeIcon(icon, Qt::white),
                                            .color = QColor(colour),
                                            .textColor = QColor(Qt::white),
                                            .expand = false});
    // The visible label is also the object name, so changing the wording changes the name under
    // which the button is found.
    button->setObjectName(label);
    return button;
}

} // namespace

SignatureView::SignatureView(JobToSign request, const SignaturePadSettings &settings, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_request(std::move(request))
    , m_actions(std::move(actions))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(20);
    // Stretch 1 to 2: at a width of 920, the margins and the gap leave 880, shared as about 293
    // and 587 unless a minimum width prevents it.
    row->addWidget(buildDeclaration(settings), 1);
    row->addWidget(buildSigning(), 2);
}

QWidget *SignatureView::buildDeclaration(const SignaturePadSettings &settings)
{
    auto *scroll = new QScrollArea(this);
    // The column follows the width of the viewport, so the labels wrap to it and long declarations
    // scroll downwards.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(u"background: transparent;"_s);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *back = new QToolButton(column);
    back->setIcon(makeIcon(IconKind::ArrowBack, Qt::white));
    back->setToolTip(u"Unterschriftenpad verlassen"_s);
    back->setAccessibleName(back->toolTip());
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, [this] {
        if (m_actions.leave)
            m_actions.leave();
    });
    header->addWidget(back);
    header->addWidget(whiteText(u"Unterschrift"_s, column, 1.3, true), 1);
    layout->addLayout(header);

    // The text is worked out once from the settings given at construction; the settings are not
    // kept, so changed ones need a new view.
    const SignatureDeclaration declaration = signatureDeclaration(m_request, settings);
    auto *heading = whiteText(declaration.heading, column);
    heading->setObjectName(u"declarationHeading"_s);
    layout->addWidget(heading);
    for (const QString &item : declaration.items)
        layout->addWidget(whiteText(item, column));
    auto *notices = whiteText(u"Hinweise:"_s, column);
    QFont underlined = notices->font();
    underlined.setUnderline(true);
    notices->setFont(underlined);
    layout->addSpacing(12);
    layout->addWidget(notices);
    for (const QString &notice : declaration.notices)
        layout->addWidget(whiteText(notice, column));
    layout->addStretch(1);
    scroll->setWidget(column);
    return scroll;
}

QWidget *SignatureView::buildSigning()
{
    auto *column = new QWidget(this);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    m_field = new SignatureField(column);
    m_field->setBackground(QColor(0xFF, 0xE0, 0xB2));
    layout->addWidget(m_field, 1);
    m_hint = whiteText(QString(), column);
    m_hint->setObjectName(u"signatureHint"_s);
    m_hint->setStyleSheet(u"color: #FFC107;"_s);
    m_hint->hide();
    layout->addWidget(m_hint);
    // The hint goes as soon as the field reports a change, so it stands only until the customer
    // reacts.
    connect(m_field, &SignatureField::changed, m_hint, &QLabel::hide);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(actionButton(u"Abbrechen"_s, IconKind::Cancel, kMaterialRed, [this] {
        if (m_actions.cancel)
            m_actions.cancel(m_request);
    }));
    buttons->addWidget(actionButton(u"Feld leeren"_s, IconKind::Remove, kMaterialAmber, [this] { m_field->clear(); }));
    buttons->addWidget(actionButton(u"Bestätigen"_s, IconKind::Check, 0xFF4CAF50, [this] { confirm(); }));
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return column;
}

void SignatureView::confirm()
{
    // An empty field is no signature: the customer is asked to sign, and nothing is sent.
    if (m_field->isEmpty()) {
        m_hint->setText(signature_pad::kEmptySignature);
        m_hint->show();
        return;
    }
    // The image is made at the moment of confirming and goes out with the view's own request, not
    // with whatever heads the queue by then.
    if (m_actions.confirm)
        m_actions.confirm(m_request, m_field->toPng());
}

} // namespace corvalind
