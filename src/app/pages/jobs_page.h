#pragma once

#include "features/jobs/screens/jobs_screen.h"
#include "features/shell/blocs/home_page_context.h"

namespace corvalind {

struct MyUserState;
struct StoreState;

// What the job list reads of the root store state and the signed-in user.
JobsScreenInputs jobsScreenInputs(const StoreState &store, const MyUserState &user);

// The job list as a home page: a state holder of its own over new repositories, which at once loads the
// shop's branches and the first page for the user's branch and follows the jobs collection; closed with the
// page. Rows open the job editor, the selection the invoice editor, a customer the customer editor.
// `findPrice` is the price finder dialog, empty until it joins the application.
JobsScreen *createJobsPage(const HomePageContext &context, QWidget *parent,
                           std::function<QCoro::Task<>(QWidget *)> findPrice = {});

} // namespace corvalind
