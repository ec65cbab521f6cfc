/*
 * Supplies the preset for the accounting service and gathers the application keys that tell
 * connection documents apart.
 */
#include "repositories/partner_repository/models/partner_configuration.h"

namespace corvalind {

PartnerConfiguration PartnerConfiguration::lexoffice()
{
    // The client id, our own web address and signInBlocked stay empty here, and the scheme keeps
    // its https default.
    PartnerConfiguration configuration;
    configuration.name = QStringLiteral("Lexware Office");
    configuration.description = QStringLiteral(
        "Mit der Online-Unternehmenslösung Lexware Office erledigt sich Ihre Buchhaltung fast automatisch. Von der "
        "digitalen Belegerfassung über die Rechnungstellung bis hin zur Buchhaltung in Sekunden.");
    configuration.logoAsset = QStringLiteral("assets/lexoffice_logo.png");
    configuration.imageAsset = QStringLiteral("assets/Lexoffice.png");
    configuration.website = QStringLiteral("https://www.lexware.de/");
    configuration.webHost = QStringLiteral("app.lexoffice.de");
    configuration.apiHost = QStringLiteral("api.lexoffice.io");
    configuration.signInHost = QStringLiteral("app.lexoffice.de");
    configuration.verifierUseCase = QStringLiteral("lexofficeVerifier");
    // Connection documents store this key as their "useCase"; with another value here,
    // PartnerConnectionEntity::fromJson() would reject the documents already stored.
    configuration.application = QStringLiteral("lexoffice");
    return configuration;
}

// Keeps the order of the list and any duplicates; an empty list gives no keys.
QStringList PartnerConfiguration::useCases(const QList<PartnerConfiguration> &configurations)
{
    QStringList keys;
    for (const PartnerConfiguration &configuration : configurations)
        keys << configuration.application;
    return keys;
}

} // namespace corvalind
