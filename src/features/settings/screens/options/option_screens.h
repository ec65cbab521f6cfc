#pragma once

#include "features/settings/blocs/options/option_pages.h"
#include "features/settings/screens/page_pattern/settings_page_frame.h"

#include <functional>

namespace corvalind {

// "Kostenvoranschlag-Einstellungen": the note under every cost estimate, the fee for a declined estimate and
// extended estimates. Switching keeps what was typed.
class KvaSettingsScreen : public SettingsPageFrame
{
    Q_OBJECT
public:
    explicit KvaSettingsScreen(std::shared_ptr<KvaBloc> bloc, QWidget *parent = nullptr);

private:
    std::shared_ptr<KvaBloc> m_bloc;
};

// "Rechnungs-Einstellungen": the note under every invoice.
class InvoiceTextScreen : public SettingsPageFrame
{
    Q_OBJECT
public:
    explicit InvoiceTextScreen(std::shared_ptr<InvoiceTextBloc> bloc, QWidget *parent = nullptr);

private:
    std::shared_ptr<InvoiceTextBloc> m_bloc;
};

// "Wartungs-Einstellungen": whether the maintenance feature is offered.
class MaintenanceSettingsScreen : public SettingsPageFrame
{
    Q_OBJECT
public:
    explicit MaintenanceSettingsScreen(std::shared_ptr<MaintenanceSettingsBloc> bloc, QWidget *parent = nullptr);

private:
    std::shared_ptr<MaintenanceSettingsBloc> m_bloc;
};

// "Kioskmodus-Einstellungen": the PIN that leaves the kiosk modes, the web kiosk with its link, prices in the kiosk
// and the lock code as a required entry. `kioskLink` is the web kiosk's address of this store, empty when the
// installation publishes no web address.
class KioskSettingsScreen : public SettingsPageFrame
{
    Q_OBJECT
public:
    KioskSettingsScreen(std::shared_ptr<KioskSettingsBloc> bloc, QString kioskLink, QWidget *parent = nullptr);

private:
    void copyLink();

    std::shared_ptr<KioskSettingsBloc> m_bloc;
    QString m_kioskLink;
};

} // namespace corvalind
