/*
 * Asks for a new PIN, typed twice, and hands it to the awaiting caller, or nothing when the dialog
 * is dismissed. The form knows nothing of the window around it: it only emits signals, and
 * showExitPinDialog ties them to rejecting the window or to checking the fields and accepting it.
 * The PIN travels in a shared optional, which the save handler fills before the window closes and
 * the coroutine reads afterwards. Storing the PIN is not done here.
 */
#include "features/kiosk/dialogs/exit_pin_dialog.h"
#include "components/theme.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/styles.h"
#include "repositories/store_repository/models/store_rules.h"
#include "widgets/accessible_name.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace corvalind {

ExitPinDialog::ExitPinDialog(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"exitPinDialog"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 16, 24);
    column->setSpacing(12);
    // Created without a parent: the row and its widgets come under this form when addLayout puts
    // it into the column.
    auto *top = new QHBoxLayout;
    auto *title = new QLabel(u"Kiosk-Pin festlegen"_s);
    title->setFont(headingFont(font()));
    auto *close = new QToolButton;
    close->setAutoRaise(true);
    close->setIcon(makeIcon(IconKind::Close));
    close->setToolTip(u"Schließen"_s);
    nameAfterTooltip(close);
    connect(close, &QToolButton::clicked, this, &ExitPinDialog::closeRequested);
    top->addWidget(title, 1);
    top->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(top);
    auto *text = new QLabel(u"Kunden-Modi wie der Kioskmodus lassen sich nur mit dem Pin Ihres Geschäfts wieder "
                            u"verlassen. Legen Sie ihn jetzt fest; ändern können Sie ihn später unter "
                            u"Einstellungen, Kioskmodus."_s);
    text->setWordWrap(true);
    setMutedText(text);
    column->addWidget(text);
    // The validator reads m_pin when it runs, and the member is assigned only after the field is
    // constructed, so it must not run before that.
    m_pin = new CustomTextField({.label = u"Kioskmodus Pin"_s,
                                 .keyboardType = CustomKeyboardType::integer,
                                 .required = true,
                                 .obscureText = true,
                                 .extraValidator = [this] { return checkKioskPin(m_pin->text()); }});
    // Submitting this field emits the same signal as the save button, so both take the same
    // checked path.
    m_repeat = new CustomTextField({.label = u"Pin wiederholen"_s,
                                    .keyboardType = CustomKeyboardType::integer,
                                    .required = true,
                                    .obscureText = true,
                                    .onSubmitted = [this] { Q_EMIT saveRequested(); },
                                    .extraValidator = [this]() -> std::optional<QString> {
                                        // Compares with the first field's text at the time of the
                                        // check, so changing the first PIN afterwards makes a
                                        // repeat that matched before fail.
                                        if (m_repeat->text() != m_pin->text())
                                            return u"Die beiden Pins stimmen nicht überein"_s;
                                        return std::nullopt;
                                    }});
    column->addWidget(m_pin);
    column->addWidget(m_repeat);
    auto *save = new ContainerIconButton(
        {.onPressed = [this] { Q_EMIT saveRequested(); }, .label = u"Pin"_s, .saveSuffix = true, .showSaveIcon = true});
    save->setObjectName(u"saveExitPin"_s);
    column->addWidget(save);
}

std::optional<QString> ExitPinDialog::chosenPin()
{
    // Both fields go through one check, so a PIN is returned only when it passes its own rule and
    // the repeat matches.
    if (!CustomTextField::validateAll({m_pin, m_repeat}))
        return std::nullopt;
    return m_pin->text();
}

QCoro::Task<std::optional<QString>> showExitPinDialog(QWidget *context)
{
    auto *content = new ExitPinDialog;
    auto *window = new DialogWindow(context, new CustomDialog(content), 480);
    // Held by the coroutine and the save handler together, so the result can be read after the
    // dialog ends without touching the form or the window.
    auto chosen = std::make_shared<std::optional<QString>>();
    QPointer<DialogWindow> guard(window);
    QObject::connect(content, &ExitPinDialog::closeRequested, window, &QDialog::reject);
    // The result is written before accept(), because closing the window lets the coroutine go on
    // to read it. A failed check writes an empty result and leaves the window open for another
    // try.
    QObject::connect(content, &ExitPinDialog::saveRequested, window, [guard, content, chosen] {
        *chosen = content->chosenPin();
        if (*chosen && guard)
            guard->accept();
    });
    co_await runDialog(window);
    // After a dismissal this is still empty, even if a save was tried and failed before.
    co_return *chosen;
}

} // namespace corvalind
