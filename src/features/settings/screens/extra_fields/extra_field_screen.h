#pragma once

#include "features/settings/blocs/extra_fields/extra_field_bloc.h"
#include "features/settings/screens/page_pattern/settings_page_frame.h"

#include <memory>
#include <optional>

namespace corvalind {

// The page "Eigene Felder": one card per extra job field. Creating, changing and removing a field writes the list at
// once; there is no save button.
class GeneralSettingsExtraFieldScreen : public SettingsPageFrame
{
    Q_OBJECT
public:
    explicit GeneralSettingsExtraFieldScreen(std::shared_ptr<ExtraFieldBloc> bloc, QWidget *parent = nullptr);

    QList<QWidget *> cards() const { return m_cards; }
    QWidget *addButton() const { return m_add; }
    // Opens the dialog for the field at `position`, or for a new one; a saved definition is written at once.
    QCoro::Task<> editField(std::optional<int> position);
    // Asks, then removes the field at `position` and writes the list.
    QCoro::Task<> removeField(int position);

private:
    void render(const ExtraFieldState &state);
    QWidget *card(const ExtraField &field, int position);

    std::shared_ptr<ExtraFieldBloc> m_bloc;
    QVBoxLayout *m_list = nullptr;
    QWidget *m_add = nullptr;
    QList<QWidget *> m_cards;
    std::optional<QList<ExtraField>> m_shown;
};

// The category's identifier as the cards show it ("text", "multiline", "select", "toggle").
QString extraFieldCategoryName(ExtraFieldCategory category);

} // namespace corvalind
