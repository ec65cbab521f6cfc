#pragma once

#include "core/utils/json.h"
#include "server/functions/function_registry.h"

namespace corvalind::server {

class DocumentsService;
class FilesService;
class DocumentStorage;

namespace back_office {
class KioskDoor;
class VisitorLimits;
struct KioskCall;

// A customer found for the kiosk as the caller may see it (see KioskDoor); a business customer, who proved its
// password, with its contact data. Null stays null.
Json kioskCustomerAnswer(const KioskCall &call, KioskDoor &door, const Json &customer, bool business);
} // namespace back_office

// The back-office function's kiosk intake and "matchRegularCustomer".
//
// Intake (body "uploadJob": true): "storeID", "customerExists", "customer" and "job" (JSON texts). The server
// gives the job its number, the shop's kiosk status, the one history entry, the flags, the branch and the
// embedded customer itself; of what the caller sends it takes only what the customer chose and typed. A job
// needs a signature: the PNG in "signature" (base64), which the server stores in the signature bucket under the
// job's id, or, for the shop's own staff, a file of that bucket named in the job's "signatureIDCreated". A retry
// after a lost answer finds the job stored and answers it again instead of storing a second one: the shop's staff
// send the job's "$id" (and a new customer's) themselves; the web kiosk sends a secret "retryKey" (32 to 128
// characters) with every attempt of one intake, from which the server makes the job's id. Everything is written
// in one transaction. Answer: "newJob" (JSON text) and "customer"; to the web kiosk only what its confirmation
// shows. A web visitor takes in at most VisitorLimits::kIntakesPerHour jobs an hour.
//
// "matchRegularCustomer": "numberName" (customer number, or the name) and "imeiSN" (the serial number of a
// device the shop repaired for that customer) give "customer" and the device's "deviceId", or "customer":
// null. Failed matches count against the name like failed passwords, and against the web visitor.
void registerKioskActions(FunctionRegistry &registry, DocumentStorage &store, DocumentsService &documents,
                          FilesService &files, back_office::KioskDoor &door, back_office::VisitorLimits &limits);

} // namespace corvalind::server
