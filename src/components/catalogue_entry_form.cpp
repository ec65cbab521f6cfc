/*
 * Builds the form with an index and a name field, lays it out under the app bar and wires the
 * fields, the button and the save shortcut to the same submit action. Escape leaves through
 * askingLeave. The returned struct holds the widgets that fill and validate work on later.
 */
#include "components/catalogue_entry_form.h"

#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_text_field.h"
#include "components/leave_question.h"
#include "components/loading_overlay.h"
#include "widgets/page_closer.h"

#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// The field's check reads the field's own text, so it learns the field once it exists.
CustomTextField *entryField(CustomTextFieldOptions options, const TextProblem &problem)
{
    // The validator goes into the options before the field exists, so it holds a shared slot that
    // is filled after construction. While the slot is empty, or after the field is deleted, the
    // check reports no problem.
    auto field = std::make_shared<QPointer<CustomTextField>>();
    if (problem) {
        options.extraValidator = [field, problem]() -> std::optional<QString> {
            return *field ? problem((*field)->text()) : std::nullopt;
        };
    }
    *field = new CustomTextField(std::move(options));
    return *field;
}

} // namespace

CatalogueEntryForm buildCatalogueEntryForm(QWidget *page, CustomAppBar *appBar, CatalogueEntryFormOptions options)
{
    CatalogueEntryForm form;
    form.index = entryField({.label = u"Index"_s,
                             .keyboardType = CustomKeyboardType::integer,
                             .required = true,
                             .onSubmitted = options.submit},
                            options.indexProblem);
    form.name = entryField({.label = u"Bezeichnung"_s, .required = true, .onSubmitted = options.submit},
                           options.nameProblem);
    form.save = new ContainerIconButton(
        {.onPressed = options.submit, .label = options.saveLabel, .saveSuffix = true, .showSaveIcon = true});

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(appBar);
    auto *fields = new QVBoxLayout;
    fields->setContentsMargins(20, 20, 20, 20);
    fields->setSpacing(14);
    fields->addWidget(form.index);
    fields->addWidget(form.name);
    // Optional rows sit between the name and the save button; the layout takes ownership of them.
    if (options.extraRows)
        fields->addLayout(options.extraRows);
    fields->addWidget(form.save);
    fields->addStretch(1);
    layout->addLayout(fields, 1);
    QWidget::setTabOrder(form.index->input(), form.name->input());
    // Created after the layout has adopted the other widgets, so it is stacked above them.
    form.overlay = new LoadingOverlay(page);
    form.overlay->hide();

    leaveOnEscape(page, askingLeave(page, options.leave));
    // The page owns the shortcut and is the context of its connection, so both end with it.
    auto *saveKey = new QShortcut(QKeySequence::Save, page);
    QObject::connect(saveKey, &QShortcut::activated, page, options.submit);
    return form;
}

void CatalogueEntryForm::fill(qint64 storedIndex, const QString &storedName) const
{
    index->setText(QString::number(storedIndex));
    name->setText(storedName);
}

// Only the two fields built here are checked; the extra rows are not.
bool CatalogueEntryForm::validate() const { return CustomTextField::validateAll({index, name}); }

} // namespace corvalind
