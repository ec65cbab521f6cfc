#pragma once

#include <QRgb>

#include <span>

namespace corvalind {

// A job status a new shop starts with. `type` is the status type's stored number (StatusType).
struct StartingStatus
{
    const char16_t *name;
    int type;
    QRgb color;
    bool clearStorage = false;
};

// The statuses of a repair shop's usual course of a job, in their order. The application closes a job at the last
// status (archived, storage place freed, loaner booked back), so it is the hand-back, "Abgeholt"; "Abholbereit"
// keeps the job open until the customer comes. The server gives every new shop these, the demo's seeding checks
// its shop against them.
std::span<const StartingStatus> startingStatuses();

} // namespace corvalind
