#include "server/functions/project_functions.h"

namespace corvalind::server {

namespace {

bool isTrue(const Json &body, const char *key)
{
    return body.contains(key) && body[key].is_boolean() && body[key].get<bool>();
}

QString backOfficeAction(const Json &body)
{
    if (isTrue(body, "uploadJob"))
        return QLatin1String(functions::intakeAction);
    return jsonString(body, "action");
}

QString outsideRepairerAction(const Json &body)
{
    if (isTrue(body, "createKva"))
        return QLatin1String(functions::createKvaAction);
    return QLatin1String(isTrue(body, "uploadJob") ? functions::saveJobAction : functions::loadJobAction);
}

QString userManagementAction(const Json &body)
{
    for (const char *action : {functions::listUsersAction, functions::createUserAction, functions::editUserAction}) {
        if (isTrue(body, action))
            return QLatin1String(action);
    }
    return body.contains("userID") ? QLatin1String(functions::deleteUserAction) : QString();
}

FunctionRegistry::ActionDispatcher runOrCheck(const char *runAction)
{
    return [runAction](const Json &body) {
        return QLatin1String(isTrue(body, "checkForErrors") ? functions::checkAction : runAction);
    };
}

QString recordPackagesAction(const Json &body)
{
    if (isTrue(body, functions::exportAction))
        return QLatin1String(functions::exportAction);
    return runOrCheck(functions::processAction)(body);
}

QString accountingTokensAction(const Json &body)
{
    return QLatin1String(isTrue(body, "createRefresh") ? functions::refreshAction : functions::codeExchangeAction);
}

} // namespace

void registerProjectFunctions(FunctionRegistry &registry)
{
    registry.addActionFunction(QLatin1String(functions::backOfficeId), backOfficeAction);
    registry.addActionFunction(QLatin1String(functions::outsideRepairerId), outsideRepairerAction);
    registry.addActionFunction(QLatin1String(functions::userManagementId), userManagementAction);
    registry.addActionFunction(QLatin1String(functions::recordPackagesId), recordPackagesAction);
    registry.addActionFunction(QLatin1String(functions::accountingTokensId), accountingTokensAction);
    registry.addActionFunction(QLatin1String(functions::dataMigrationId), runOrCheck(functions::migrateAction));
}

} // namespace corvalind::server
