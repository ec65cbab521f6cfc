#pragma once

#include "mail/mail_settings.h"
#include "repositories/common/store_scope.h"

namespace corvalind {

// The backend's shop mail function as the mail code's relay for the scope's shop: the message travels to the
// server, which sends it through the shop's own SMTP server with the password only it holds. Its refusals and the
// mail server's failures arrive as MailError with the server's German text.
mail::ShopMailRelay shopMailRelay(ScopePtr scope);

} // namespace corvalind
