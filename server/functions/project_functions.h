#pragma once

#include "server/functions/function_registry.h"

namespace corvalind::server {

// The six server-side functions of the project and the action names their bodies select. Features add
// their actions with FunctionRegistry::addAction(functionId, action, handler).
namespace functions {
inline constexpr const char *backOfficeId = "65723a5ba372242d7631";
inline constexpr const char *outsideRepairerId = "655296e2a990eb30f879";
inline constexpr const char *userManagementId = "656e4c8e0edf2ef0a078";
inline constexpr const char *recordPackagesId = "656f2039b24ff5a1fee4";
inline constexpr const char *accountingTokensId = "65c4dd7b57900156c75d";
inline constexpr const char *dataMigrationId = "672b90b70028c3298b3a";

// Back-office: "loadDevices", "loadErrors", "loadDeviceById", "matchCustomer", "matchB2BCustomer",
// "matchRegularCustomer" by the body's "action"; a body with "uploadJob": true is the intake.
inline constexpr const char *intakeAction = "uploadJob";
// Outside repairer.
inline constexpr const char *loadJobAction = "load";
inline constexpr const char *saveJobAction = "save";
inline constexpr const char *createKvaAction = "createKva";
// User management.
inline constexpr const char *listUsersAction = "listUsers";
inline constexpr const char *createUserAction = "createUser";
inline constexpr const char *editUserAction = "editUser";
inline constexpr const char *deleteUserAction = "deleteUser";
// Record packages and data migration: the asynchronous run and the awaited check of its result.
inline constexpr const char *processAction = "process";
inline constexpr const char *migrateAction = "migrate";
inline constexpr const char *checkAction = "checkForErrors";
// Accounting tokens.
inline constexpr const char *codeExchangeAction = "codeExchange";
inline constexpr const char *refreshAction = "refresh";
} // namespace functions

// Registers the six functions with the dispatch rules of their bodies and no actions yet.
void registerProjectFunctions(FunctionRegistry &registry);

} // namespace corvalind::server
