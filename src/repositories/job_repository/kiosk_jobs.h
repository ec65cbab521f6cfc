#pragma once

#include "repositories/common/store_scope.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/error_repository/models/error.h"
#include "repositories/job_repository/models/job.h"
#include "repositories/status_repository/models/status.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace corvalind {

// What the customer typed at the kiosk.
struct KioskTexts
{
    QString errorNotes;
    QString imei;
    QString repairCost;
    QString code;
    QString additions;
    QString reference;
    QString notes;
    QString anrede;
    QString firstName;
    QString lastName;
    QString street;
    QString plz;
    QString city;
    QString telephone;
    QString email;

    bool operator==(const KioskTexts &) const = default;
};

// One job taken in at the kiosk. The job's id and a secret of the intake are made before the first try, so a
// retry after a lost answer finds the job stored instead of storing it twice: the signed-in shop's by the id, the
// web program's by the secret (the server makes the job's id of it, and answers a stored job only to its maker).
struct KioskIntake
{
    QString jobId;
    QString retryKey;
    std::optional<QString> branchId;
    Device device;
    QList<Error> faults;
    std::optional<Customer> customer; // the matched customer; none makes a new one of the typed data
    QByteArray signaturePng;
    KioskTexts texts;
};

struct RegularCustomerMatch
{
    Customer customer;
    std::optional<QString> deviceId;
};

// The kiosk's jobs and customer look-ups through the back-office function, for the signed-in shop or for the
// web program's key alike. The server numbers the job and gives it its status, history and flags; a customer
// found for the web program comes with only what the kiosk shows, its id standing for the match. Failures are
// UserMessages with the function's German text.
//
// The web program names its visitor (the address it saw), which the server counts failed look-ups and intakes
// against; the signed-in shop names none.
class KioskJobs
{
public:
    explicit KioskJobs(ScopePtr scope, QString visitor = {})
        : m_scope(std::move(scope))
        , m_visitor(std::move(visitor))
    { }

    QCoro::Task<std::pair<Customer, Job>> createExternalJob(KioskIntake intake);
    QCoro::Task<Customer> matchB2BCustomerJob(QString email, QString code);
    QCoro::Task<std::optional<RegularCustomerMatch>> matchRegularCustomerJob(QString numberName, QString imeiSN);

    // The intake's body, as sent.
    Json intakeBody(const KioskIntake &intake) const;

private:
    // A body for the store's back-office function, naming the visitor.
    Json storeBody() const;

    ScopePtr m_scope;
    QString m_visitor;
};

} // namespace corvalind
