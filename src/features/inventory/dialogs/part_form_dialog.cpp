/*
 * Runs a PartForm inside a dialog and hands back what was typed, once for the delivery entry and
 * once for the editor of a stored product. Both public functions do the same three things: adjust
 * the inputs, supply a callback that fills the form, and choose the wording. The shared coroutine
 * then builds the window, fills the form, waits for the dialog to end and returns the result or
 * none. Only the editor works on the result afterwards, because the form knows nothing of the
 * stored product's id or of devices that failed to load.
 */
#include "features/inventory/dialogs/part_form_dialog.h"
#include "components/theme.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/styles.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// The wording in which the two dialogs differ. Callers leave button.onPressed unset, since
// runFormDialog assigns the handler itself.
struct FormDialogTexts
{
    QString heading;
    QString explanation;
    ContainerIconButtonOptions button;
};

// The cross rejects the window, so leaving through it ends in the same branch of runFormDialog as
// a cancelled dialog.
QWidget *headingRow(const FormDialogTexts &texts, QDialog *window, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    auto *title = new QLabel(texts.heading);
    title->setObjectName(u"heading"_s);
    title->setFont(headingFont(box->font()));
    auto *close = new QToolButton;
    close->setObjectName(u"close"_s);
    close->setAutoRaise(true);
    close->setIcon(makeIcon(IconKind::Cancel));
    close->setToolTip(u"Schließen"_s);
    close->setAccessibleName(u"Schließen"_s);
    QObject::connect(close, &QToolButton::clicked, window, &QDialog::reject);
    top->addWidget(title, 1);
    top->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(top);
    auto *text = new QLabel(texts.explanation);
    text->setWordWrap(true);
    setMutedText(text);
    column->addWidget(text);
    return box;
}

// The form in the shared dialog frame, which scrolls it when it is taller than the screen, with its button
// below it, always in sight. The button takes the form's result when every field passes and closes the dialog.
QCoro::Task<std::optional<PartFormResult>> runFormDialog(QWidget *context, PartFormInputs inputs,
                                                         std::function<void(PartForm *)> fill, FormDialogTexts texts)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 0);
    auto *form = new PartForm(std::move(inputs));
    form->setObjectName(u"partForm"_s);
    auto *window = new DialogWindow(context, new CustomDialog(content), 760);
    column->addWidget(headingRow(texts, window, content));
    column->addWidget(form);
    // Shared between this coroutine and the button's handler: the handler writes it before
    // accepting the window, and the coroutine reads it after the wait.
    auto result = std::make_shared<std::optional<PartFormResult>>();
    QPointer<DialogWindow> guard(window);
    QPointer<PartForm> formGuard(form);
    texts.button.onPressed = [guard, formGuard, result] {
        if (!guard || !formGuard)
            return;
        *result = formGuard->result();
        // A failed check leaves the optional empty, so the dialog stays open with the form's
        // messages and the button can be pressed again.
        if (*result)
            guard->accept();
    };
    auto *footer = new QWidget;
    auto *row = new QVBoxLayout(footer);
    row->setContentsMargins(20, 20, 20, 20);
    // Built only now because the options must already carry the handler assigned above.
    auto *button = new ContainerIconButton(texts.button, footer);
    button->setObjectName(u"submit"_s);
    row->addWidget(button);
    window->setFooter(footer);
    fill(form);
    // The zero timer runs from the event loop rather than during this set-up, so the focus is set
    // after the form has been filled and the wait has begun.
    QTimer::singleShot(0, form, [formGuard] {
        if (formGuard)
            formGuard->nameField()->lineEdit()->setFocus();
    });
    const int code = co_await runDialog(window);
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    co_return *result;
}

} // namespace

QCoro::Task<std::optional<PartFormResult>> showPartInfoDialog(QWidget *context, PartFormInputs inputs,
                                                              std::optional<PartFormResult> entry)
{
    // A product with an id comes from the catalogue and is filled as existing; an empty id means
    // it was typed by hand and stays freely editable.
    auto fill = [entry](PartForm *form) {
        if (entry)
            form->fill(entry->part, entry->count, entry->devices, !entry->part.id.isEmpty());
        else
            form->startNew();
    };
    FormDialogTexts texts{.heading = u"Produkt hinzufügen"_s,
                          .explanation = u"Fügen Sie der Bestellung / dem Lieferschein ein Produkt hinzu"_s,
                          .button = {.label = u"Hinzufügen"_s,
                                     .tooltip = u"Das Produkt wird\nder Bestellung / dem Lieferschein\nhinzugefügt"_s}};
    inputs.withCount = true;
    co_return co_await runFormDialog(context, std::move(inputs), std::move(fill), std::move(texts));
}

QCoro::Task<std::optional<PartFormResult>> showEditPartDialog(QWidget *context, PartFormInputs inputs, Part part,
                                                              QList<Device> devices)
{
    // The count of 1 is only a filler, as the editor switches the count off below. The last
    // argument is false because here the stored product itself is being changed, so its values
    // must not be locked.
    auto fill = [part, devices](PartForm *form) { form->fill(part, 1, devices, false); };
    FormDialogTexts texts{.heading = u"Produkt bearbeiten"_s,
                          .explanation = u"Bearbeiten Sie ein bestehendes Produkt"_s,
                          .button = {.label = u"Produkt"_s,
                                     .tooltip = u"Das Produkt wird bearbeitet"_s,
                                     .saveSuffix = true,
                                     .showSaveIcon = true}};
    inputs.withCount = false;
    // Without a part repository the name is a plain field, so the user cannot swap in another
    // catalogue product while editing this one.
    inputs.parts = nullptr;
    inputs.storedUseSerial = part.useSerial;
    std::optional<PartFormResult> edited = co_await runFormDialog(context, std::move(inputs), std::move(fill),
                                                                  std::move(texts));
    if (edited) {
        // The id ties the typed values to the stored product again. Example for the loop below:
        // with stored links a, b, c and only a and c loaded, b alone is appended, so a link to c
        // that the user removed stays removed.
        edited->part.id = part.id;
        edited->part.hidden = false;
        // Devices that could not be loaded were never shown, so the user cannot have removed them: their links
        // stay.
        for (const QString &id : part.devices)
            if (std::none_of(devices.cbegin(), devices.cend(), [&id](const Device &device) { return device.id == id; }))
                edited->part.devices << id;
    }
    co_return edited;
}

} // namespace corvalind
