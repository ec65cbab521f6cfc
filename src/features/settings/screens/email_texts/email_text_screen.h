#pragma once

#include "features/settings/blocs/email_texts/email_text_bloc.h"
#include "features/settings/screens/page_pattern/settings_page_frame.h"

#include <QHash>

namespace corvalind {

// "E-Mail-Einstellungen": the blind copy address, the signature, and per e-mail kind either its short text or, with
// the kind's switch on, the shop's own subject and content, both required then.
class EmailTextScreen : public SettingsPageFrame
{
    Q_OBJECT
public:
    explicit EmailTextScreen(std::shared_ptr<EmailTextBloc> bloc, QWidget *parent = nullptr);

private:
    // The fields of one kind.
    struct KindFields
    {
        CustomTextField *subject = nullptr;
        CustomTextField *content = nullptr;
        CustomTextField *shortText = nullptr; // none for kinds without a short text
    };
    QWidget *kindBlock(EmailCategory kind);
    void render(const EmailTextState &state);
    bool kindFieldsPass();
    void save();

    std::shared_ptr<EmailTextBloc> m_bloc;
    CustomTextField *m_bcc = nullptr;
    CustomTextField *m_signature = nullptr;
    QHash<int, KindFields> m_kinds;
};

} // namespace corvalind
