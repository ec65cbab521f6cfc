#pragma once

#include "features/settings/blocs/smtp/smtp_bloc.h"
#include "features/settings/screens/settings_icons.h"
#include "repositories/common/store_scope.h"
#include "repositories/store_repository/models/store.h"
#include "repositories/store_repository/store_repo.h"
#include "repositories/worker_repository/models/worker.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace corvalind {

// What a settings page is opened with: the store repository the shop's state holder uses, the store as it is at
// that moment, and the backend for the page's other repositories.
struct SettingsPageInputs
{
    std::shared_ptr<StoreRepository> stores{};
    Store store{};
    ScopePtr scope{};
    // The test mail of the shop's own mail server, through the installation's mail settings.
    SmtpTestMail smtpTestMail{};
    // The installation's published web address, ending in "/" (the web kiosk's link); empty when there is none.
    QString webAddress{};
    // Asks for one file (the letter paper, the logo); none when cancelled.
    std::function<std::optional<QString>(QWidget *parent, QString filter)> pickFile{};
    // The shop's staff as the shop's state holds them (the statistics name them).
    std::function<QList<Worker>()> workers{};
    // Opens the data migration dialog over the caller.
    std::function<void(QWidget *caller)> openMigration{};
};

// One entry of the general settings: its text and icon, its group (a gap lies between two groups) and how its page
// is made, with a state holder of its own that the page closes when it goes.
struct GeneralSettingsEntry
{
    QString text;
    SettingsIcon icon;
    int group = 1;
    std::function<QWidget *(const SettingsPageInputs &)> open;
    // An entry that opens a dialog over the list instead of a page.
    std::function<void(QWidget *caller, const SettingsPageInputs &)> run{};
    // A page that writes administrators' keys of the store, which the server refuses from any other member.
    bool administratorsOnly = false;
};

// The entries in the order shown. A page joins with one line here.
QList<GeneralSettingsEntry> generalSettingsEntries();

} // namespace corvalind
