#pragma once

#include "bloc/bloc.h"
#include "core/utils/email_category.h"
#include "features/settings/blocs/page_pattern/store_settings_bloc.h"
#include "repositories/store_repository/models/email_template.h"
#include "repositories/store_repository/models/store.h"
#include "repositories/store_repository/store_repo.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

using EmailTextStatus = SettingsPageStatus;

// The e-mail texts page: which kinds use the shop's own template (a bit per kind), and the templates as they were
// when the page opened (the page's fields start from them and keep what is typed).
struct EmailTextState
{
    EmailTextStatus status = EmailTextStatus::initial;
    Store store{};
    qint64 customEmailEnable = 0;
    QList<EmailTemplate> templates{}; // one per kind, in index order
    std::optional<QString> message{};
    bool messageOverride = false;

    bool usesTemplate(EmailCategory kind) const;
    bool operator==(const EmailTextState &) const = default;
};

namespace email_texts {

struct SetCustomEmailEnable
{
    bool on = false;
    EmailCategory kind = EmailCategory::job;
};
// What the page's fields hold.
struct EditEmailText
{
    QString jobEmail;
    QString kvaEmail;
    QString invoiceEmail;
    QString signature;
    QString bccEmail; // empty: none
    QList<EmailTemplate> templates; // one per kind, in index order
};

} // namespace email_texts

using EmailTextEvent = std::variant<email_texts::SetCustomEmailEnable, email_texts::EditEmailText>;

class EmailTextBloc : public Bloc<EmailTextEvent, EmailTextState>
{
public:
    // The templates start from the cache of the loaded store ("emailTemplates"); a kind without one starts empty.
    EmailTextBloc(std::shared_ptr<StoreRepository> stores, Store store);

private:
    void onSwitch(const email_texts::SetCustomEmailEnable &event);
    QCoro::Task<> onSave(email_texts::EditEmailText event);

    std::shared_ptr<StoreRepository> m_stores;
};

// The seven kinds in index order.
QList<EmailCategory> emailKinds();

} // namespace corvalind
