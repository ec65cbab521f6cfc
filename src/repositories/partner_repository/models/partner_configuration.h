#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace corvalind {

// The one accounting service a shop can connect to. The hosts are settings of the installation; the scheme
// is one too, so a local stand-in of the service can be reached over plain HTTP on loopback.
struct PartnerConfiguration
{
    QString name;
    QString description;
    QString logoAsset;
    QString imageAsset;
    QString website;
    QString clientId;
    QString webHost; // browser pages and event subscriptions
    QString apiHost; // the REST API
    QString signInHost; // the OAuth sign-in page
    QString appWebAddress; // scheme and host of our own web program, which receives the sign-in's return
    QString scheme = QStringLiteral("https");
    QString verifierUseCase;
    // Why no sign-in can start in this installation (a German sentence for the shop); empty when one can.
    QString signInBlocked;
    QString application;

    // The accounting service with the hosts of its public deployment.
    static PartnerConfiguration lexoffice();
    static QStringList useCases(const QList<PartnerConfiguration> &configurations);

    QString apiBase() const { return scheme + QStringLiteral("://") + apiHost; }
    QString webBase() const { return scheme + QStringLiteral("://") + webHost; }
    QString signInBase() const { return scheme + QStringLiteral("://") + signInHost; }

    bool operator==(const PartnerConfiguration &) const = default;
};

} // namespace corvalind
