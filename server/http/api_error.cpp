/*
 * Builds the service's standard failures, pairing an HTTP status with a machine-readable type and
 * a message for people. The factories return the error by value and throw nothing themselves, so
 * the caller decides whether to throw it. Because the constructor hands only the type to
 * std::runtime_error, what() yields the type, while the full text comes from message().
 */
#include "server/http/api_error.h"

namespace corvalind::server {

ApiError ApiError::documentNotFound()
{
    return {404, QStringLiteral("document_not_found"),
            QStringLiteral("Document with the requested ID could not be found.")};
}

ApiError ApiError::documentAlreadyExists()
{
    return {409, QStringLiteral("document_already_exists"),
            QStringLiteral("Document with the requested ID already exists. Try again with a different ID or use "
                           "ID.unique() to generate a unique ID.")};
}

ApiError ApiError::databaseNotFound()
{
    return {404, QStringLiteral("database_not_found"), QStringLiteral("Database not found")};
}

// Shares 404 with a missing database, document or route; only the type tells a client which of
// them was absent.
ApiError ApiError::collectionNotFound()
{
    return {404, QStringLiteral("collection_not_found"),
            QStringLiteral("Collection with the requested ID could not be found.")};
}

ApiError ApiError::unauthorized()
{
    return {401, QStringLiteral("user_unauthorized"),
            QStringLiteral("The current user is not authorized to perform the requested action.")};
}

// The role in the text is fixed and only the scope varies: "files.read" gives "User (role: guests)
// missing scope (files.read)".
ApiError ApiError::guestScope(const QString &scope)
{
    return {401, QStringLiteral("general_unauthorized_scope"),
            QStringLiteral("User (role: guests) missing scope (%1)").arg(scope)};
}

ApiError ApiError::invalidStructure(const QString &detail)
{
    return {400, QStringLiteral("document_invalid_structure"),
            QStringLiteral("Invalid document structure: %1").arg(detail)};
}

ApiError ApiError::invalidQuery(const QString &detail)
{
    return {400, QStringLiteral("general_query_invalid"), QStringLiteral("Invalid query: %1").arg(detail)};
}

// Unlike invalidQuery() and invalidStructure(), this adds no prefix: detail is the entire message,
// so pass a complete sentence.
ApiError ApiError::argumentInvalid(const QString &detail)
{
    return {400, QStringLiteral("general_argument_invalid"), detail};
}

ApiError ApiError::routeNotFound()
{
    return {404, QStringLiteral("general_route_not_found"),
            QStringLiteral("The requested route was not found. Please refer to the API docs and try again.")};
}

ApiError ApiError::nulCharacter()
{
    return {400, QStringLiteral("general_argument_invalid"),
            QStringLiteral("Invalid text: a value holds a NUL character (\\u0000), which is not allowed.")};
}

// 400 rather than documentNotFound()'s 404, since the missing document was named by a cursor
// value. The single arg() pass leaves a "%1" inside the id as plain text.
ApiError ApiError::cursorNotFound(const QString &documentId)
{
    return {400, QStringLiteral("general_cursor_not_found"),
            QStringLiteral("Document '%1' for the 'cursor' value not found.").arg(documentId)};
}

// The service checks a cursor by its id rule before it looks for the document, and answers with that rule's own
// words, not as an invalid query.
ApiError ApiError::invalidCursor()
{
    return {400, QStringLiteral("general_query_invalid"),
            QStringLiteral("Invalid cursor: UID must contain at most 36 chars. Valid chars are a-z, A-Z, 0-9, and "
                           "underscore. Can't start with a leading underscore")};
}

ApiError ApiError::storeBusy()
{
    return {503, QStringLiteral("general_server_error"),
            QStringLiteral("Die Daten des Geschäfts werden gerade von einem anderen Vorgang geschrieben (etwa einer "
                           "Wiederherstellung). Bitte gleich noch einmal versuchen.")};
}

// Status and type equal those of storeBusy(), so only the message tells the two apart.
ApiError ApiError::databaseAway()
{
    return {503, QStringLiteral("general_server_error"),
            QStringLiteral("Die Datenbank ist gerade nicht erreichbar oder ausgelastet. Bitte gleich noch einmal "
                           "versuchen.")};
}

} // namespace corvalind::server
