#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace corvalind {

class PageStack;

// Shows the customer mode `page` above everything in `stack` with the window full screen until the page is gone,
// then gives the window back the state it had. While it is shown only `exitPin` leaves it, also when the window
// is closed: a customer must not reach the shop's data by ending the application.
QCoro::Task<> runCustomerMode(PageStack *stack, QWidget *page, std::function<QString()> exitPin);

// The customer mode shown in `stack`, or nullptr.
QWidget *shownCustomerMode(const PageStack *stack);

// Asks for the exit PIN over the customer mode `mode`; the right one leaves the mode and then calls `afterLeaving`
// (when given). While the question is open already, it is only raised.
void askToLeaveCustomerMode(QWidget *mode, std::function<void()> afterLeaving = {});

} // namespace corvalind
