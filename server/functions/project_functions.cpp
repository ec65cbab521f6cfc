/*
 * Each function id gets a rule that reads the call's body and returns the name of the action to
 * run. The rules keep no state, and the order of their tests decides which action wins when a body
 * sets several flags.
 */
#include "server/functions/project_functions.h"

namespace corvalind::server {

namespace {

// Only a JSON true counts: a missing key, the text "true" or the number 1 gives false.
bool isTrue(const Json &body, const char *key)
{
    return body.contains(key) && body[key].is_boolean() && body[key].get<bool>();
}

QString backOfficeAction(const Json &body)
{
    if (isTrue(body, "uploadJob"))
        return QLatin1String(functions::kIntakeAction);
    return jsonString(body, "action");
}

QString outsideRepairerAction(const Json &body)
{
    // Tested before "uploadJob", so a body with both flags creates an estimate; one with neither
    // loads the job.
    if (isTrue(body, "createKva"))
        return QLatin1String(functions::kCreateKvaAction);
    return QLatin1String(isTrue(body, "uploadJob") ? functions::kSaveJobAction : functions::kLoadJobAction);
}

QString userManagementAction(const Json &body)
{
    for (const char *action : {functions::kListUsersAction, functions::kCreateUserAction, functions::kEditUserAction}) {
        if (isTrue(body, action))
            return QLatin1String(action);
    }
    // Reached only without a flag set: {"editUser": true, "userID": "x"} edits, while "userID"
    // alone deletes, whatever its value. An empty name means no action was chosen.
    return body.contains("userID") ? QLatin1String(functions::kDeleteUserAction) : QString();
}

FunctionRegistry::ActionDispatcher runOrCheck(const char *runAction)
{
    // The lambda keeps only the pointer, so `runAction` must outlive the registry, as the
    // constants do.
    return [runAction](const Json &body) {
        return QLatin1String(isTrue(body, "checkForErrors") ? functions::kCheckAction : runAction);
    };
}

QString recordPackagesAction(const Json &body)
{
    for (const char *action : {functions::kExportAction, functions::kRestoreAction, functions::kImportStateAction}) {
        if (isTrue(body, action))
            return QLatin1String(action);
    }
    // A set flag from the list above wins over "checkForErrors".
    return runOrCheck(functions::kProcessAction)(body);
}

QString accountingTokensAction(const Json &body)
{
    return QLatin1String(isTrue(body, "createRefresh") ? functions::kRefreshAction : functions::kCodeExchangeAction);
}

} // namespace

void registerProjectFunctions(FunctionRegistry &registry)
{
    registry.addActionFunction(QLatin1String(functions::kBackOfficeId), backOfficeAction);
    registry.addActionFunction(QLatin1String(functions::kOutsideRepairerId), outsideRepairerAction);
    registry.addActionFunction(QLatin1String(functions::kUserManagementId), userManagementAction);
    registry.addActionFunction(QLatin1String(functions::kRecordPackagesId), recordPackagesAction);
    registry.addActionFunction(QLatin1String(functions::kAccountingTokensId), accountingTokensAction);
    registry.addActionFunction(QLatin1String(functions::kDataMigrationId), runOrCheck(functions::kMigrateAction));
}

} // namespace corvalind::server
