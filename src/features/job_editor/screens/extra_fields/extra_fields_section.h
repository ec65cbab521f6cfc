#pragma once

#include "features/job_editor/blocs/extra_fields/custom_field_controller.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace corvalind {

class CustomTextField;

// The store's job fields in the editor form: text and multi-line fields, select fields searching their
// options, and toggles. Every input writes straight into its controller.
class ExtraFieldsSection : public QWidget
{
    Q_OBJECT
public:
    ExtraFieldsSection(ExtraFieldControllers *controllers, QWidget *parent = nullptr);

    // Leaving a select field with its list open applies the highlighted row unless this says no (while the
    // editor waits for a signature).
    void setApplyOnLeave(std::function<bool()> allowed) { m_applyOnLeave = std::move(allowed); }
    // Shows the controllers' current texts and values (after a job was taken over).
    void refresh();
    // The German message of the first field that is not filled as required, or none.
    std::optional<QString> validate();

    CustomTextField *textField(const QString &fieldName) const { return m_texts.value(fieldName); }
    QCheckBox *toggle(const QString &fieldName) const { return m_toggles.value(fieldName); }
    QLabel *choiceMark(const QString &fieldName) const { return m_marks.value(fieldName); }

Q_SIGNALS:
    void changed();

private:
    void addTextField(const ExtraField &field);
    void addSelectField(const ExtraField &field);
    void addToggle(const ExtraField &field);
    void choose(const ExtraField &field, std::optional<QString> option);

    ExtraFieldControllers *m_controllers;
    QVBoxLayout *m_layout;
    std::function<bool()> m_applyOnLeave = [] { return true; };
    QHash<QString, CustomTextField *> m_texts;
    QHash<QString, QCheckBox *> m_toggles;
    QHash<QString, QLabel *> m_marks;
};

} // namespace corvalind
