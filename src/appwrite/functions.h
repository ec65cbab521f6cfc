#pragma once

#include "core/utils/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace corvalind::appwrite {

class Client;

struct Execution
{
    QString id;
    // "waiting", "processing", "completed" or "failed"
    QString status;
    // The function's answer text (JSON text for our functions); empty until completed.
    QString responseBody;

    static Execution fromJson(const Json &json);
    bool isFinished() const;
};

class Functions
{
public:
    explicit Functions(Client &client)
        : mClient(client)
    { }

    // Awaited (async false): the finished execution. Asynchronous: the execution to poll with getExecution.
    QCoro::Task<Execution> createExecution(QString functionId, QString body, bool async = false);
    QCoro::Task<Execution> getExecution(QString functionId, QString executionId);

private:
    Client &mClient;
};

} // namespace corvalind::appwrite
