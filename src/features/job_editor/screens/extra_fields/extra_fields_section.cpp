/*
 * Builds one input per job field and keeps it in step with that field's controller. Edits flow
 * from an input's callback into the controller and end in changed(); refresh() carries texts and
 * values the other way. Inputs, toggles and marks are found by field name, so names have to be
 * unique within the section. A select field keeps typed text and chosen value apart: only choose()
 * sets a value, and typing clears it again.
 */
#include "features/job_editor/screens/extra_fields/extra_fields_section.h"
#include "components/theme.h"

#include "components/custom_text_field.h"
#include "widgets/icons.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace corvalind {
namespace {

// The next widget the Tab key would reach.
void focusNextField(QWidget *from)
{
    // The focus chain is a ring, so the search ends when it comes back to the start; if nothing
    // else can take the focus, it stays where it is.
    for (QWidget *next = from->nextInFocusChain(); next && next != from; next = next->nextInFocusChain()) {
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(from->window()) && next->isEnabled()) {
            // The Tab reason makes the target react as it would to the key; a line edit, for
            // instance, selects its text.
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

} // namespace

// The controllers are not owned and have to outlive the section, whose callbacks keep using the
// pointer. The fields are read once here, so a later change to the set of fields does not add or
// remove inputs.
ExtraFieldsSection::ExtraFieldsSection(ExtraFieldControllers *controllers, QWidget *parent)
    : QWidget(parent)
    , m_controllers(controllers)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    for (const ExtraField &field : m_controllers->jobFields()) {
        switch (field.category) {
        case ExtraFieldCategory::text:
        case ExtraFieldCategory::multiline:
            addTextField(field);
            break;
        case ExtraFieldCategory::select:
            addSelectField(field);
            break;
        case ExtraFieldCategory::toggle:
            addToggle(field);
            break;
        }
    }
    // Runs after all inputs exist and fills them with what the controllers already hold.
    refresh();
}

void ExtraFieldsSection::addTextField(const ExtraField &field)
{
    CustomTextFieldOptions options;
    options.label = field.fieldName;
    options.required = field.required;
    options.keyboardType = field.category == ExtraFieldCategory::multiline ? CustomKeyboardType::multiline
                                                                           : CustomKeyboardType::text;
    // The callback outlives the reference to the field, so it keeps its own copy of the name.
    const QString name = field.fieldName;
    options.onChanged = [this, name] {
        // The input is looked up when the callback runs, because it is constructed from these
        // options and does not exist yet. It has to be in m_texts before its first change.
        if (CustomFieldController *controller = m_controllers->controller(name))
            controller->text = m_texts.value(name)->text();
        Q_EMIT changed();
    };
    auto *input = new CustomTextField(options, this);
    m_texts.insert(name, input);
    m_layout->addWidget(input);
}

void ExtraFieldsSection::addSelectField(const ExtraField &field)
{
    CustomTextFieldOptions options;
    options.label = field.fieldName;
    options.required = field.required;
    options.suggestions = [field](QString typed) -> QCoro::Task<SuggestionResult> {
        const QStringList found = ExtraFieldControllers::matchingOptions(field, typed);
        QVariantList items;
        for (const QString &option : found)
            items.append(option);
        co_return SuggestionResult{int(items.size()), items};
    };
    const QString name = field.fieldName;
    options.onChanged = [this, name] {
        // Typing drops the choice; the text stays until an option is chosen.
        if (CustomFieldController *controller = m_controllers->controller(name)) {
            // If "Rot" was chosen and its last letter is deleted, the controller holds the text
            // "Ro" and no value, and the check mark disappears.
            controller->text = m_texts.value(name)->text();
            controller->value = std::monostate{};
        }
        m_texts.value(name)->setSelected(std::nullopt);
        m_marks.value(name)->setVisible(false);
        Q_EMIT changed();
    };
    options.onSelected = [this, field](std::optional<QVariant> item) {
        // An empty selection clears the field; the focus moves on in either case.
        choose(field, item ? std::optional(item->toString()) : std::nullopt);
        if (CustomTextField *input = m_texts.value(field.fieldName))
            focusNextField(input->input());
    };
    options.onFocusLost = [this, field](std::optional<SuggestionResult> shown, int highlighted) {
        // Without a shown list the typed text is left alone. The callback is asked only when there
        // is a list, and it must not be an empty std::function, as calling that throws.
        if (!shown || !m_applyOnLeave())
            return;
        // A highlight past the options, or no options at all, leaves the field empty.
        if (highlighted >= 0 && highlighted < shown->items.size())
            choose(field, shown->items.at(highlighted).toString());
        else
            choose(field, std::nullopt);
    };
    auto *mark = new QLabel;
    mark->setPixmap(makeIcon(IconKind::Check, QColor(0x43, 0xA0, 0x47)).pixmap(18, 18));
    mark->setToolTip(QStringLiteral("Es ist ein\n") + field.fieldName + QStringLiteral(" ausgewählt"));
    mark->setVisible(false);
    options.suffix = mark;
    auto *input = new CustomTextField(options, this);
    m_texts.insert(name, input);
    // Registered for select fields only; refresh() uses the presence of a mark to tell them from
    // plain text fields.
    m_marks.insert(name, mark);
    m_layout->addWidget(input);
}

// The one place where a choice is set or cleared as a whole: the controller's value and text, the
// input's text and selection and the mark change together. Without an option all of them become
// empty. If the controller or the input is missing, nothing changes and changed() is not emitted.
void ExtraFieldsSection::choose(const ExtraField &field, std::optional<QString> option)
{
    CustomFieldController *controller = m_controllers->controller(field.fieldName);
    CustomTextField *input = m_texts.value(field.fieldName);
    if (!controller || !input)
        return;
    controller->value = option ? ExtraFieldData(*option) : ExtraFieldData(std::monostate{});
    controller->text = option.value_or(QString());
    input->setText(controller->text);
    input->setSelected(option ? std::optional<QVariant>(*option) : std::nullopt);
    m_marks.value(field.fieldName)->setVisible(option.has_value());
    Q_EMIT changed();
}

void ExtraFieldsSection::addToggle(const ExtraField &field)
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 4);
    auto *check = new QCheckBox(field.fieldName, box);
    column->addWidget(check);
    // An unset description and an empty one are treated alike, so neither leaves a blank line
    // under the box.
    if (field.description && !field.description->isEmpty()) {
        auto *description = new QLabel(*field.description, box);
        description->setWordWrap(true);
        setMutedText(description);
        column->addWidget(description);
    }
    const QString name = field.fieldName;
    connect(check, &QCheckBox::toggled, this, [this, name](bool on) {
        // Only the value is written; the controller's text plays no part for a toggle.
        if (CustomFieldController *controller = m_controllers->controller(name))
            controller->value = on;
        Q_EMIT changed();
    });
    m_toggles.insert(name, check);
    m_layout->addWidget(box);
}

void ExtraFieldsSection::refresh()
{
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it) {
        const CustomFieldController *controller = m_controllers->controller(it.key());
        // A field without a controller keeps what it shows.
        if (!controller)
            continue;
        it.value()->setText(controller->text);
        if (QLabel *mark = m_marks.value(it.key())) {
            // Anything but a string in the value, including the empty state, counts as no choice:
            // the text is still shown, but without selection or mark.
            const QString *chosen = std::get_if<QString>(&controller->value);
            it.value()->setSelected(chosen ? std::optional<QVariant>(*chosen) : std::nullopt);
            mark->setVisible(chosen != nullptr);
        }
    }
    for (auto it = m_toggles.cbegin(); it != m_toggles.cend(); ++it) {
        const CustomFieldController *controller = m_controllers->controller(it.key());
        const bool *on = controller ? std::get_if<bool>(&controller->value) : nullptr;
        // Keeps setChecked() from reaching the toggled callback. Otherwise unchecking a box for a
        // controller with no value would store false in it and emit changed(), although the user
        // did nothing.
        const QSignalBlocker quiet(it.value());
        // A missing controller, an unset value and a value of another type all show as unchecked.
        it.value()->setChecked(on && *on);
    }
}

std::optional<QString> ExtraFieldsSection::validate()
{
    // Goes through the field list rather than m_texts, because a QHash has no fixed order and the
    // first message should belong to the topmost field. Toggles are not in m_texts and are passed
    // over.
    for (const ExtraField &field : m_controllers->jobFields()) {
        if (CustomTextField *input = m_texts.value(field.fieldName)) {
            // The first message ends the search, so the fields after it are not validated in this
            // call.
            if (std::optional<QString> message = input->validate())
                return message;
        }
    }
    return std::nullopt;
}

} // namespace corvalind
