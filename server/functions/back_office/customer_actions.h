#pragma once

#include "server/functions/function_registry.h"

namespace corvalind::server {

class DocumentsService;

namespace back_office {
class KioskDoor;
class TryLimit;
} // namespace back_office

// The back-office function's "matchCustomer": the kiosk recognises a returning customer by first and last
// name, street, postcode and city. Every one of the five must agree, ignoring case and surplus blanks;
// suppliers never match. Of several matching records the one changed last is answered as "customer";
// no match answers "customer": null. It acts with the caller's own rights and only for the caller's own store.
//
// Without sign-in, the web program's key reaches both for a store whose kiosk is on, and is answered only what
// the kiosk shows (see KioskDoor).
//
// "matchB2BCustomer": a business customer signs in with its e-mail address ("email") and access password
// ("password", or "code" as the kiosk sends it); the answer's "customer" is that customer without its password, or
// null. Five failed checks for one address within a quarter of an hour refuse further checks for it until the window
// has passed; so do twenty failed checks of one web visitor (counted in `businessTries`).
void registerCustomerActions(FunctionRegistry &registry, DocumentsService &documents, back_office::KioskDoor &door,
                             back_office::TryLimit &businessTries);

} // namespace corvalind::server
