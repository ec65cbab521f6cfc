/*
 * Calls backend functions and unpacks what they answer. runBackOffice() goes through
 * runFunction(), which sends the body, has readFunctionAnswer() parse the reply and turns a
 * reported error into an exception. takeCatalogue() then gets the bytes out of such an answer,
 * either directly or by way of takeTemporaryFile().
 */
#include "repositories/common/back_office.h"

#include "appwrite/functions.h"
#include "appwrite/storage.h"
#include "repositories/common/document_reader.h"
#include "repositories/common/failures.h"
#include "repositories/common/user_message.h"

#include <QDebug>
#include <QElapsedTimer>

#include <stdexcept>

namespace corvalind {

QCoro::Task<Json> runFunction(ScopePtr scope, QString functionId, Json body)
{
    QElapsedTimer timer;
    timer.start();
    appwrite::Functions functions(scope->client());
    const appwrite::Execution execution = co_await functions.createExecution(functionId, dumpJsonString(body));
    qDebug().noquote() << QStringLiteral("Time took to run function: %1").arg(timer.elapsed());
    const Json answer = readFunctionAnswer(execution.responseBody, functionId);
    // An "error" of null counts as success, and an answer that is no object, such as an array, is
    // returned as it is.
    if (answer.is_object() && answer.contains("error") && !answer.at("error").is_null())
        throw UserMessage(doc::textForm(answer.at("error")));
    co_return answer;
}

QCoro::Task<Json> runBackOffice(ScopePtr scope, Json body)
{
    co_return co_await runFunction(std::move(scope), QString::fromLatin1(kBackOfficeFunction), std::move(body));
}

Json readFunctionAnswer(const QString &responseBody, const QString &functionId)
{
    // Tested before parsing, so that a blank reply raises EmptyAnswer and not a parse error.
    if (responseBody.trimmed().isEmpty())
        throw EmptyAnswer(QStringLiteral("Die Funktion %1 hat ohne Inhalt geantwortet.").arg(functionId));
    return parseJson(responseBody);
}

// The result refers into the answer, so the answer must outlive it. A key that is present with
// null passes.
const Json &requireAnswerKey(const Json &answer, const char *key)
{
    if (!answer.is_object() || !answer.contains(key))
        throw UserMessage(QStringLiteral("Die Antwort des Servers enthält kein \"%1\".").arg(QLatin1String(key)));
    return answer.at(key);
}

QCoro::Task<QByteArray> takeTemporaryFile(ScopePtr scope, QString fileId)
{
    appwrite::Storage storage(scope->client());
    const QString bucket = QString::fromLatin1(kTemporaryBucket);
    QElapsedTimer timer;
    timer.start();
    const QByteArray bytes = co_await storage.download(bucket, fileId);
    qDebug().noquote() << QStringLiteral("Time took to download: %1").arg(timer.restart());
    // Deleted after the download has finished; a failed download throws first and leaves the file
    // in the bucket.
    co_await storage.deleteFile(bucket, fileId);
    qDebug().noquote() << QStringLiteral("Time took to delete: %1").arg(timer.elapsed());
    co_return bytes;
}

QCoro::Task<QByteArray> takeCatalogue(ScopePtr scope, Json answer)
{
    // A "catalogue" that is not an object is passed over, and "fileID" is then required.
    if (answer.contains("catalogue") && answer.at("catalogue").is_object())
        co_return dumpJson(answer.at("catalogue"));
    co_return co_await takeTemporaryFile(std::move(scope), doc::textForm(requireAnswerKey(answer, "fileID")));
}

} // namespace corvalind
