/*
 * Shows the estimate of an outside workshop and collects the answer to it: accept, decline or
 * decide later. The widget changes no data; it reports the answer through decided or postponed,
 * and showExternalKVADialog() turns these into a closed window and an optional bool. E-mail and
 * phone are clickable only when a valid link could be made from them, and they open through the
 * replaceable openUrl function.
 */
#include "features/job_editor/dialogs/kva/external_kva_dialog.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/notifications.h"
#include "components/price_box.h"
#include "components/theme.h"
#include "features/job_editor/blocs/kva/external_kva_contact.h"
#include "features/job_editor/dialogs/kva/kva_dialog_parts.h"
#include "widgets/icons.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalind {
namespace {
constexpr int kDialogWidth = 700;
} // namespace

ExternalKVADialog::ExternalKVADialog(ExternalKVADialogInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    // The default is filled in once here, so the click handler in contactLine() can call openUrl
    // without testing it.
    if (!m_inputs.openUrl)
        m_inputs.openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    // This has to refer to the member: the parameter has already been moved from.
    const ExternalKVA &kva = m_inputs.kva;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(5);
    QToolButton *close = kva_ui::addTitleRow(column, this, QStringLiteral("Kostenvoranschlag der Fremdwerkstatt"));
    // The close icon gives the same answer as the button for deciding later.
    connect(close, &QToolButton::clicked, this, &ExternalKVADialog::postponed);
    kva_ui::addGreyText(column, this,
                        QStringLiteral("Die Werkstatt, der Sie das Gerät gesendet haben, hat einen Kostenvoranschlag "
                                       "erstellt und bittet um eine Rückmeldung."));
    column->addSpacing(20);
    kva_ui::addHeading(column, this, QStringLiteral("Reparaturpreis:"));
    auto *priceRow = new QHBoxLayout;
    priceRow->addWidget(priceBox(kva.price, {}, this));
    priceRow->addSpacing(20);
    auto *note = new QLabel(externalKvaPriceNote(kva.netto), this);
    note->setObjectName(QStringLiteral("priceNote"));
    note->setWordWrap(true);
    priceRow->addWidget(note, 1);
    column->addLayout(priceRow);
    column->addSpacing(20);

    auto *descriptionRow = new QHBoxLayout;
    auto *heading = new QLabel(QStringLiteral("Beschreibung:"), this);
    heading->setFont(QFont(font().family(), font().pointSize(), QFont::Bold));
    descriptionRow->addWidget(heading);
    descriptionRow->addSpacing(10);
    auto *copy = new QToolButton(this);
    copy->setObjectName(QStringLiteral("copyDescription"));
    copy->setIcon(makeIcon(IconKind::Copy, currentScheme().onSurface));
    copy->setIconSize(QSize(15, 15));
    copy->setAutoRaise(true);
    copy->setToolTip(QStringLiteral("Beschreibung kopieren"));
    // The handler reads the description from m_inputs when clicked, since the local reference kva
    // ends with the constructor. The clipboard gets the whole text as received, without the line
    // breaks added by wrapping.
    connect(copy, &QToolButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(m_inputs.kva.description);
        showNotice(this, QStringLiteral("Kopiert"),
                   QStringLiteral("Die Beschreibung wurde in die Zwischenablage kopiert"));
    });
    descriptionRow->addWidget(copy);
    descriptionRow->addStretch(1);
    column->addLayout(descriptionRow);
    auto *description = new QLabel(kva.description, this);
    description->setObjectName(QStringLiteral("description"));
    // The text comes from the workshop. By default a QLabel guesses the format and would render
    // text that looks like HTML; this way each character appears as written.
    description->setTextFormat(Qt::PlainText);
    description->setWordWrap(true);
    // Lets staff select a part of the text, next to the button that copies all of it.
    description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(description);
    column->addSpacing(20);

    kva_ui::addHeading(column, this, QStringLiteral("Kontakt:"));
    // The e-mail line is added even when no link can be made from the address; it then shows the
    // text with the hint as its tooltip.
    m_email = contactLine(QStringLiteral("E-Mail: ") + kva.email, mailtoLink(kva.email),
                          QStringLiteral("Keine gültige E-Mail-Adresse"));
    m_email->setObjectName(QStringLiteral("emailLink"));
    column->addWidget(m_email, 0, Qt::AlignLeft);
    // A missing and an empty number are treated alike: no line is added and m_phone stays null, so
    // callers of phoneLink() have to expect null.
    if (kva.phonenNumber && !kva.phonenNumber->isEmpty()) {
        m_phone = contactLine(QStringLiteral("Telefon: ") + *kva.phonenNumber, telephoneLink(*kva.phonenNumber),
                              QStringLiteral("Keine gültige Telefonnummer"));
        m_phone->setObjectName(QStringLiteral("phoneLink"));
        column->addWidget(m_phone, 0, Qt::AlignLeft);
    }
    column->addSpacing(40);

    auto *accept = new ContainerIconButton({.label = QStringLiteral("KVA akzeptieren"),
                                            .icon = kva_ui::kvaIcon(kva_ui::KvaIcon::Build, Qt::white),
                                            .color = QColor::fromRgba(kva_ui::kGreen),
                                            .textColor = QColor(Qt::white)},
                                           this);
    accept->setObjectName(QStringLiteral("acceptButton"));
    // The button only reports the decision. Closing the window is left to the connection made in
    // showExternalKVADialog(), so the widget also works without a window.
    connect(accept, &ContainerIconButton::activated, this, [this] { Q_EMIT decided(true); });
    auto *decline = new ContainerIconButton({.label = QStringLiteral("KVA ablehnen"),
                                             .icon = makeIcon(IconKind::Cancel, Qt::white),
                                             .color = QColor::fromRgba(kMaterialRed),
                                             .textColor = QColor(Qt::white)},
                                            this);
    decline->setObjectName(QStringLiteral("declineButton"));
    connect(decline, &ContainerIconButton::activated, this, [this] { Q_EMIT decided(false); });
    // The tooltip tells the user what putting it off means; the signal carries no decision, in
    // contrast to the two buttons before it.
    auto *later = new ContainerIconButton(
        {.label = QStringLiteral("Später entscheiden"),
         .tooltip = QStringLiteral("Der Kostenvoranschlag wird beim nächsten\nÖffnen des Auftrags wieder angezeigt"),
         .icon = kva_ui::kvaIcon(kva_ui::KvaIcon::Clock, currentScheme().onSurface),
         .color = currentScheme().onPrimaryContainer,
         .textColor = currentScheme().onSurface},
        this);
    later->setObjectName(QStringLiteral("laterButton"));
    connect(later, &ContainerIconButton::activated, this, &ExternalKVADialog::postponed);
    for (ContainerIconButton *button : {accept, decline, later}) {
        column->addWidget(button);
        column->addSpacing(10);
    }
}

// Builds one contact line as a flat text button. With a link it gets the hand cursor, the target
// as its tooltip and a click handler; without one it has no handler, so a click has no effect.
QToolButton *ExternalKVADialog::contactLine(const QString &text, const std::optional<QUrl> &link,
                                            const QString &invalidHint)
{
    auto *line = new QToolButton(this);
    line->setText(text);
    line->setToolButtonStyle(Qt::ToolButtonTextOnly);
    line->setAutoRaise(true);
    if (link) {
        line->setCursor(Qt::PointingHandCursor);
        line->setToolTip(link->toString());
        // The URL is copied into the handler because the link parameter is only valid during this
        // call.
        connect(line, &QToolButton::clicked, this, [this, url = *link] { m_inputs.openUrl(url); });
    } else {
        // Shown as written, so staff can still read it, but nothing is handed to another program.
        line->setToolTip(invalidHint);
    }
    return line;
}

// Three results are possible: true for accepted, false for declined and an empty optional for no
// decision. Test has_value() first, since a plain test of the optional does not tell accepted from
// declined.
QCoro::Task<std::optional<bool>> showExternalKVADialog(QWidget *parent, ExternalKVADialogInputs inputs)
{
    auto *content = new ExternalKVADialog(std::move(inputs));
    auto *window = new DialogWindow(parent, new CustomDialog(content), kDialogWidth);
    // Starts empty and is shared by the lambda and the coroutine, so it can be read after the
    // window has closed.
    auto decision = std::make_shared<std::optional<bool>>();
    QObject::connect(content, &ExternalKVADialog::decided, window, [window, decision](bool accepted) {
        *decision = accepted;
        // Comes after the assignment, because accept() ends the wait and the decision is returned
        // right after it.
        window->accept();
    });
    // Rejecting leaves the decision empty, so postponing needs no value of its own.
    QObject::connect(content, &ExternalKVADialog::postponed, window, &QDialog::reject);
    co_await runDialog(window);
    co_return *decision;
}

} // namespace corvalind
