/*
 * Builds the form for one extra job field and runs it as a dialog that yields the finished
 * definition. The form is filled from an existing definition or from defaults, and the chosen
 * category decides whether the options field is visible. Both the save button and Enter in the
 * name field go through save, which checks the name and then emits the definition.
 * showEditExtraFieldDialog turns that signal into the coroutine's result and closes the window;
 * cancelling gives an empty result.
 */
#include "features/settings/dialogs/extra_fields/edit_extra_field_dialog.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "features/settings/blocs/extra_fields/extra_field_bloc.h"
#include "features/settings/screens/page_pattern/settings_form_parts.h"
#include "widgets/icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

constexpr int kDialogWidth = 500;

struct CategoryText
{
    ExtraFieldCategory category;
    QString title;
    QString description;
};

const QList<CategoryText> &categoryTexts()
{
    // Built once, on first use. The order here is the order of the entries in the category box.
    static const QList<CategoryText> texts = {
        {ExtraFieldCategory::text, u"Text"_s,
         u"Ein einzeiliger Text, der für Notizen oder Beschreibungen verwendet werden kann."_s},
        {ExtraFieldCategory::multiline, u"Multiline"_s,
         u"Ein mehrzeiliger Text, der für Notizen oder Beschreibungen verwendet werden kann."_s},
        {ExtraFieldCategory::select, u"Select"_s,
         u"Ein Auswahlfeld bei dem aus vordefinierten Optionen gewählt werden kann."_s},
        {ExtraFieldCategory::toggle, u"Toggle"_s,
         u"Ein Feld welches zwischen zwei Zuständen (ja/nein) wechseln kann."_s},
    };
    return texts;
}

} // namespace

// Creates the widgets from top to bottom. showOptions needs both m_category and m_options, so it
// must not run before the two exist.
EditExtraFieldDialog::EditExtraFieldDialog(std::optional<ExtraField> definition, QList<ExtraField> fields,
                                           std::optional<int> position, QWidget *parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
    , m_position(position)
{
    const bool isNew = !definition.has_value();
    // A new field starts from the default values of ExtraField, so the code below fills the
    // widgets the same way in both cases.
    const ExtraField shown = definition.value_or(ExtraField{});
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto *top = new QHBoxLayout;
    top->addWidget(settingsHeading(u"Eigenes Feld "_s + (isNew ? u"erstellen"_s : u"bearbeiten"_s)), 1);
    auto *close = new QToolButton;
    close->setIcon(makeIcon(IconKind::Close));
    close->setAutoRaise(true);
    close->setToolTip(u"Schließen"_s);
    close->setAccessibleName(u"Schließen"_s);
    connect(close, &QToolButton::clicked, this, &EditExtraFieldDialog::cancelled);
    top->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(top);
    column->addWidget(settingsHint((isNew ? u"Erstellen"_s : u"Bearbeiten"_s) +
                                   u" Sie ein eigenes Feld und passen Sie es an Ihre Bedürfnisse an."_s));

    m_category = new QComboBox;
    m_category->setAccessibleName(u"Kategorie auswählen"_s);
    m_category->setPlaceholderText(u"Kategorie auswählen"_s);
    for (const CategoryText &text : categoryTexts()) {
        // The category is kept as the item's data, so showOptions and save read it back without
        // depending on the title or the row number.
        m_category->addItem(text.title, int(text.category));
        m_category->setItemData(m_category->count() - 1, text.description, Qt::ToolTipRole);
    }
    // findData gives -1 for a category that is not in the list; nothing is selected then and the
    // placeholder shows.
    m_category->setCurrentIndex(m_category->findData(int(shown.category)));
    // Connected only after the starting index is set: a change signalled earlier would call
    // showOptions while m_options is still null.
    connect(m_category, &QComboBox::currentIndexChanged, this, [this] { showOptions(); });
    column->addWidget(m_category);

    // The validator reads m_name at the time it is called, so it checks the current text. It also
    // gets the position of the edited definition, which lets that one keep its own name.
    m_name = new CustomTextField(
        {.label = u"Bezeichnung"_s,
         .required = true,
         .onSubmitted = [this] { save(); },
         .description = u"Wird die Bezeichnung des Feldes geändert, kann es vorkommen, dass Daten verloren gehen."_s,
         .extraValidator = [this] { return extra_fields::nameProblem(m_name->text(), m_fields, m_position); }});
    m_name->setText(shown.fieldName);
    column->addWidget(m_name);
    m_description = new CustomTextField({.label = u"Beschreibung"_s, .keyboardType = CustomKeyboardType::multiline});
    m_description->setText(shown.description.value_or(QString()));
    column->addWidget(m_description);
    m_options = new CustomTextField(
        {.label = u"Optionen (optional)"_s,
         .description = u"Geben Sie die Optionen für das Feld an, getrennt durch Kommas."_s});
    // The options "A" and "B" appear as "A, B", matching the comma-separated form the user is
    // asked to type; a definition without options gives an empty field.
    m_options->setText(shown.options.value_or(QStringList()).join(u", "_s));
    column->addWidget(m_options);
    m_required = new QCheckBox(u"Pflichtfeld"_s);
    m_required->setChecked(shown.required);
    column->addWidget(m_required);
    column->addWidget(settingsHint(
        u"Wenn aktiviert, muss dieses Feld ausgefüllt werden, damit ein Auftrag gespeichert werden kann."_s));

    auto *buttons = new QHBoxLayout;
    m_save = new ContainerIconButton({.onPressed = [this] { save(); },
                                      .label = QString(),
                                      .saveSuffix = true,
                                      .showSaveIcon = true,
                                      .expand = false});
    m_save->setObjectName(u"extraFieldSave"_s);
    buttons->addWidget(m_save);
    auto *cancel = new ContainerIconButton({.onPressed = [this] { Q_EMIT cancelled(); },
                                            .label = u"Abbrechen"_s,
                                            .icon = makeIcon(IconKind::Cancel, Qt::white),
                                            .color = QColor(Qt::red),
                                            .textColor = QColor(Qt::white),
                                            .expand = false});
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // Sets the first visibility of the options, because the starting index was chosen before the
    // box was connected.
    showOptions();
}

void EditExtraFieldDialog::showOptions()
{
    // A choice that changes away from "Select" keeps the options typed, so they return when it is chosen again.
    m_options->setVisible(ExtraFieldCategory(m_category->currentData().toInt()) == ExtraFieldCategory::select);
}

bool EditExtraFieldDialog::save()
{
    // validate returns something that tests true when there is a problem, so this branch is the
    // refused name: nothing is emitted and the dialog stays open.
    if (m_name->validate())
        return false;
    // The options text is passed on even while its field is hidden, together with the category it
    // was typed for or left behind by.
    Q_EMIT saved(extra_fields::definitionFromInput(m_name->text(), m_description->text(),
                                                   ExtraFieldCategory(m_category->currentData().toInt()),
                                                   m_required->isChecked(), m_options->text()));
    return true;
}

QCoro::Task<std::optional<ExtraField>> showEditExtraFieldDialog(QWidget *context, std::optional<ExtraField> definition,
                                                                QList<ExtraField> fields, std::optional<int> position)
{
    auto *content = new EditExtraFieldDialog(std::move(definition), std::move(fields), position);
    auto *dialog = new DialogWindow(context, new CustomDialog(content), kDialogWidth);
    // Shared between the saved handler and this coroutine, so the value stays alive for as long as
    // either of them needs it.
    auto result = std::make_shared<std::optional<ExtraField>>();
    // A saved definition ends the dialog: a second press cannot add the same definition twice.
    QObject::connect(content, &EditExtraFieldDialog::saved, dialog, [dialog, result](const ExtraField &field) {
        *result = field;
        // The result is stored before this call, since closing the dialog can let the coroutine
        // waiting in runDialog continue and read it.
        dialog->accept();
    });
    QObject::connect(content, &EditExtraFieldDialog::cancelled, dialog, &QDialog::reject);
    // A guarded pointer, because the input may already be destroyed when the timer fires; it then
    // reads as null.
    QPointer<QWidget> input = content->nameField()->input();
    // A zero timer fires once control is back in the event loop, so the focus is set after
    // runDialog has been started. With the dialog as context object, the call is dropped if the
    // dialog is destroyed first.
    QTimer::singleShot(0, dialog, [input] {
        if (input)
            input->setFocus(Qt::OtherFocusReason);
    });
    co_await runDialog(dialog);
    co_return *result;
}

} // namespace corvalind
