#pragma once

namespace corvalind::web {

class WebRouter;
struct WebContext;

// The web kiosk "/frontend/kiosk/store/:id": a customer takes in their own repair in the browser. The page shows a
// public view of the store only, keeps the visit's kiosk state holder on the server, and posts each step to its
// own address. A business customer's link ("?email=…&code=…") is checked once and answered with a redirect to the
// address without them.
void addKioskPages(WebRouter &router, WebContext &context);

} // namespace corvalind::web
