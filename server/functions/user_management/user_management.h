#pragma once

#include "server/functions/function_registry.h"

namespace corvalind::server {

class AccountService;
class DocumentStorage;
class DocumentsService;

// The user-management function: the staff of a shop are the members of the shop's team. Every member may
// list them; only an administrator of the team may create, change or delete staff, always inside the
// caller's own shop. Refusals answer {"error": German text}; request bodies are never logged, they hold
// passwords.
void registerUserManagement(FunctionRegistry &registry, DocumentStorage &store, AccountService &accounts,
                            DocumentsService &documents);

} // namespace corvalind::server
