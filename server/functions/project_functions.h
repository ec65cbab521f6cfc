#pragma once

#include "corvalind/backend_ids.h"
#include "server/functions/function_registry.h"

namespace corvalind::server {

// The seven server-side functions of the project and the action names their bodies select. Features add
// their actions with FunctionRegistry::addAction(functionId, action, handler).
namespace functions {
inline constexpr const char *kBackOfficeId = backend_ids::function::kBackOffice;
inline constexpr const char *kOutsideRepairerId = backend_ids::function::kOutsideRepairer;
inline constexpr const char *kUserManagementId = backend_ids::function::kUserManagement;
inline constexpr const char *kRecordPackagesId = backend_ids::function::kRecordPackages;
inline constexpr const char *kAccountingTokensId = backend_ids::function::kAccountingTokens;
inline constexpr const char *kDataMigrationId = backend_ids::function::kDataMigration;
inline constexpr const char *kShopMailId = backend_ids::function::kShopMail;

// Back-office: "loadDevices", "loadErrors", "loadDeviceById", "matchCustomer", "matchB2BCustomer",
// "matchRegularCustomer", "reserveNumber", "releaseNumber", … by the body's "action"; a body with "uploadJob": true
// is the intake.
inline constexpr const char *kIntakeAction = "uploadJob";
// Outside repairer.
inline constexpr const char *kLoadJobAction = "load";
inline constexpr const char *kSaveJobAction = "save";
inline constexpr const char *kCreateKvaAction = "createKva";
// User management.
inline constexpr const char *kListUsersAction = "listUsers";
inline constexpr const char *kCreateUserAction = "createUser";
inline constexpr const char *kEditUserAction = "editUser";
inline constexpr const char *kDeleteUserAction = "deleteUser";
// Record packages and data migration: the asynchronous run and the awaited check of its result.
inline constexpr const char *kProcessAction = "process";
inline constexpr const char *kMigrateAction = "migrate";
inline constexpr const char *kCheckAction = "checkForErrors";
// Record packages: a backup of the shop's collections, made by the server for an administrator.
inline constexpr const char *kExportAction = "exportBackup";
// Record packages: whether the run the caller named by its id was written whole, is running or is absent.
inline constexpr const char *kImportStateAction = "importState";
// Record packages: a backup's parts written into the shop in one run (asynchronous, checked like "process").
inline constexpr const char *kRestoreAction = "restoreBackup";
// Accounting tokens.
inline constexpr const char *kCodeExchangeAction = "codeExchange";
inline constexpr const char *kRefreshAction = "refresh";
} // namespace functions

// Registers the six functions with the dispatch rules of their bodies and no actions yet.
void registerProjectFunctions(FunctionRegistry &registry);

} // namespace corvalind::server
