#pragma once

#include "features/support/blocs/support_bloc.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace corvalind {

class ContainerIconButton;
class CustomListTileList;
class CustomTextField;
class LoadingOverlay;

// The support page: the kind of request, a title, an address for the answer and a description, sent as an
// e-mail with the application's log. The texts stay after sending, so the same request can go again.
class SupportScreen : public QWidget
{
    Q_OBJECT
public:
    // `back` returns to the settings hub. The screen owns the state holder and closes it when it goes.
    SupportScreen(std::shared_ptr<SupportBloc> bloc, std::function<void()> back, QWidget *parent = nullptr);
    ~SupportScreen() override;

    CustomTextField *titleField() const { return m_title; }
    CustomTextField *emailField() const { return m_email; }
    CustomTextField *descriptionField() const { return m_description; }
    CustomListTileList *categories() const { return m_categories; }
    ContainerIconButton *sendButton() const { return m_send; }

    // The send button: false when a field refused.
    bool send();

private:
    CustomListTileList *categoryList(int selected);
    void render(const SupportState &state);
    void listen(const SupportState &state);

    std::shared_ptr<SupportBloc> m_bloc;
    CustomListTileList *m_categories = nullptr;
    CustomTextField *m_title = nullptr;
    CustomTextField *m_email = nullptr;
    CustomTextField *m_description = nullptr;
    ContainerIconButton *m_send = nullptr;
    LoadingOverlay *m_overlay = nullptr;
};

} // namespace corvalind
