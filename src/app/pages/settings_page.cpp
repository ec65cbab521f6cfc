#include "app/pages/settings_page.h"

#include "app/installation.h"
#include "app/mail/job_mail.h"
#include "app/pages/home_page_factory.h"
#include "features/settings/screens/general_settings/general_settings_screen.h"
#include "features/settings/screens/settings_hub/settings_screen.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "mail/support_mails.h"

#include <QFileDialog>

namespace corvalind {

namespace {

std::function<void(HomeStatus)> changeMenu(const HomePageContext &context)
{
    std::weak_ptr<HomeBloc> home = context.home;
    return [home](HomeStatus status) {
        if (const auto bloc = home.lock())
            bloc->add(home::HomeChangeMenu{.status = status});
    };
}

QCoro::Task<void> smtpTestMail(QString senderName, QString recipient, CustomSMTP smtp)
{
    co_await mail::sendTestEmail(installationMailSettings(), std::move(senderName), std::move(recipient),
                                 std::move(smtp));
}

std::optional<QString> pickFile(QWidget *parent, QString filter)
{
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

} // namespace

QWidget *createSettingsPage(const HomePageContext &context, QWidget *parent)
{
    SettingsHubInputs inputs{.store = context.store,
                             .myUser = context.myUser,
                             .pageBuilt = homePageBuilt,
                             .changeMenu = changeMenu(context)};
    return new SettingsScreen(std::move(inputs), parent);
}

QWidget *createGeneralSettingsPage(const HomePageContext &context, QWidget *parent)
{
    std::weak_ptr<StoreBloc> store = context.store;
    const ScopePtr scope = context.scope;
    GeneralSettingsInputs inputs{.pageInputs =
                                     [store, scope] {
                                         const auto bloc = store.lock();
                                         SettingsPageInputs in{.scope = scope,
                                                               .smtpTestMail = smtpTestMail,
                                                               .webAddress = customerFrontendUrl(),
                                                               .pickFile = pickFile};
                                         if (bloc) {
                                             in.stores = bloc->storeRepository();
                                             in.store = bloc->state().store.value_or(Store());
                                         }
                                         return in;
                                     },
                                 .changeMenu = changeMenu(context)};
    return new GeneralSettingsScreen(std::move(inputs), parent);
}

} // namespace corvalind
