#pragma once

namespace corvalind::web {

class WebRouter;
struct WebContext;

// "/authentication/lexoffice": where the accounting service's sign-in sends the browser back. The page hands
// the code with the shop and the one-time nonce of the state to the token function and says whether the
// connection was made.
void addAccountingReturnPage(WebRouter &router, WebContext &context);

} // namespace corvalind::web
