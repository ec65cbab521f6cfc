#pragma once

namespace corvalind::web {

class WebRouter;
struct WebContext;

// The outside repairer's login page "/frontend/worker/store/:store" and job page
// "/frontend/worker/store/:store/:jobNumber/:pin", with the forms the job page posts to its own address.
void addRepairerPages(WebRouter &router, WebContext &context);

} // namespace corvalind::web
