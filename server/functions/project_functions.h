#pragma once

#include "corvalind/backend_ids.h"
#include "server/functions/function_registry.h"

namespace corvalind::server {

// The six server-side functions of the project and the action names their bodies select. Features add
// their actions with FunctionRegistry::addAction(functionId, action, handler).
namespace functions {
inline constexpr const char *backOfficeId = backend_ids::function::kBackOffice;
inline constexpr const char *outsideRepairerId = backend_ids::function::kOutsideRepairer;
inline constexpr const char *userManagementId = backend_ids::function::kUserManagement;
inline constexpr const char *recordPackagesId = backend_ids::function::kRecordPackages;
inline constexpr const char *accountingTokensId = backend_ids::function::kAccountingTokens;
inline constexpr const char *dataMigrationId = backend_ids::function::kDataMigration;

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
// Record packages: a backup of the shop's collections, made by the server for an administrator.
inline constexpr const char *exportAction = "exportBackup";
// Accounting tokens.
inline constexpr const char *codeExchangeAction = "codeExchange";
inline constexpr const char *refreshAction = "refresh";
} // namespace functions

// Registers the six functions with the dispatch rules of their bodies and no actions yet.
void registerProjectFunctions(FunctionRegistry &registry);

} // namespace corvalind::server
