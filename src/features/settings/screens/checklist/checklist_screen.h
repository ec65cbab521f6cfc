#pragma once

#include "features/settings/blocs/checklist/checklist_bloc.h"
#include "features/settings/screens/page_pattern/settings_page_frame.h"

#include <memory>

namespace corvalind {

// The page "Checklisten-Template": one field per criterion, a row to add one, and the save of the whole list.
class GeneralSettingsChecklistScreen : public SettingsPageFrame
{
    Q_OBJECT
public:
    explicit GeneralSettingsChecklistScreen(std::shared_ptr<ChecklistBloc> bloc, QWidget *parent = nullptr);

    QList<CustomTextField *> criterionFields() const { return m_fields; }
    QWidget *addButton() const { return m_add; }

private:
    void render(const ChecklistState &state);
    QStringList typedNames() const;
    void commitNames();

    std::shared_ptr<ChecklistBloc> m_bloc;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_add = nullptr;
    QList<CustomTextField *> m_fields;
};

} // namespace corvalind
