#pragma once

#include "core/utils/json.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/store_scope.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

namespace corvalind::appwrite {
class Client;
}

namespace corvalind {

// The back-office function and the bucket its large answers are left in.
inline constexpr const char *kBackOfficeFunction = backend_ids::function::kBackOffice;
inline constexpr const char *kTemporaryBucket = backend_ids::bucket::kTemporaryAndRecordPackages;

// Runs a function of the project with the body and waits for its answer. A non-null "error" in the answer
// is the failure and is raised as a UserMessage with its text; an answer without any text as EmptyAnswer.
QCoro::Task<Json> runFunction(ScopePtr scope, QString functionId, Json body);
// runFunction() of the back-office function.
QCoro::Task<Json> runBackOffice(ScopePtr scope, Json body);

// A function's answer read as JSON. An answer without any text raises EmptyAnswer, naming the function.
Json readFunctionAnswer(const QString &responseBody, const QString &functionId);

// The key of an answer that must be there.
const Json &requireAnswerKey(const Json &answer, const char *key);

// Downloads a file the function left in the temporary bucket and deletes it there.
QCoro::Task<QByteArray> takeTemporaryFile(ScopePtr scope, QString fileId);

// A catalogue the function answered: in the answer itself (as a server program's key is answered) or as a file
// in the temporary bucket.
QCoro::Task<QByteArray> takeCatalogue(ScopePtr scope, Json answer);

} // namespace corvalind
