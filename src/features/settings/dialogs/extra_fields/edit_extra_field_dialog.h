#pragma once

#include "repositories/store_repository/models/extra_field.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QCheckBox;
class QComboBox;

namespace corvalind {

class ContainerIconButton;
class CustomTextField;

// The content of the dialog that creates or changes one extra job field.
class EditExtraFieldDialog : public QWidget
{
    Q_OBJECT
public:
    // `definition`: the one changed, none for a new one; `fields`: every definition of the shop, and `position` the
    // place of the changed one among them, so its name may stay while no other definition may have it.
    EditExtraFieldDialog(std::optional<ExtraField> definition, QList<ExtraField> fields, std::optional<int> position,
                         QWidget *parent = nullptr);

    CustomTextField *nameField() const { return m_name; }
    CustomTextField *descriptionField() const { return m_description; }
    CustomTextField *optionsField() const { return m_options; }
    QComboBox *categoryBox() const { return m_category; }
    QCheckBox *requiredBox() const { return m_required; }
    ContainerIconButton *saveButton() const { return m_save; }
    // Checks the name and, when it passes, reports the definition.
    bool save();

Q_SIGNALS:
    void saved(corvalind::ExtraField field);
    void cancelled();

private:
    void showOptions();

    QList<ExtraField> m_fields;
    std::optional<int> m_position;
    QComboBox *m_category = nullptr;
    CustomTextField *m_name = nullptr;
    CustomTextField *m_description = nullptr;
    CustomTextField *m_options = nullptr;
    QCheckBox *m_required = nullptr;
    ContainerIconButton *m_save = nullptr;
};

// Opens the dialog; completes with the definition saved, or none when it was closed without one.
QCoro::Task<std::optional<ExtraField>> showEditExtraFieldDialog(QWidget *context, std::optional<ExtraField> definition,
                                                                QList<ExtraField> fields, std::optional<int> position);

} // namespace corvalind
