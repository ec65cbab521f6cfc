#pragma once

#include "server/functions/function_registry.h"

#include <string_view>

namespace corvalind::server {

class BulkWriter;
class DocumentsService;
class FilesService;
class FunctionsService;
class ImportRuns;

// The record-package function. A package is the JSON text of one object in the record-package bucket: each
// key names a record family ("customers", "devices", "status", ...), each value lists that family's documents.
//
// "process" (run asynchronously): body "storeID", "cvdID" (the package's file id), "overwrite", "deleteFile" and
// "runID", the run's id the application made before its first try (see ImportRuns): a run of that id written
// before is answered as it was then, and writes nothing. The package is written on the bulk writer's thread; one
// above kMaxRecordPackageBytes is refused with its size.
// Writes into the database of the caller's own store; a body naming another database is refused, never
// followed. Only an administrator of the store's team may run it. Keys of a record starting with "$" are the
// backend's own and are dropped, except "$id", which names the document to write (a new id without one).
// A "settings" member (one object) sets the shop's settings and texts on the caller's store document; ids,
// counters, files and flags are never taken from it, and empty secrets keep the stored ones. With
// "useTemplate" true, "cvdID" names one of the ready-made onboarding catalogues the server ships with.
// Overwrite replaces every document of the families the package holds. A package is written whole or not at all:
// a refusal, a failed write or a stop of the server leaves every family as it was (see PackageRun).
// Answer: {"written": {family: count}}, or {"error": text}.
//
// "importState" (awaited): body "storeID" and "runID". {"state": "whole"}, "running" or "absent" (never written,
// refused, or taken back after a stop of the server).
//
// "exportBackup" (awaited): body "storeID" and "keys" (families). Only an administrator may run it. Every
// document of those families, system keys included, as one package file in the record-package bucket, which
// the caller downloads and deletes: {"fileID": id}, or {"error": text}.
//
// "checkForErrors" (awaited): body "executionId". Answers {"errors": ""} only for a completed run that wrote
// its package; a failed run, an answer with an "error", a run still going or one the caller cannot see
// answers a German text.
// The collection of a shop's database a package's family ("customers", "invoiceOpen", …) is written to and
// backed up from; none for a family a package cannot hold ("settings" goes onto the store document).
const char *recordPackageCollection(std::string_view family);

// What the function writes with.
struct RecordPackageWriting
{
    BulkWriter &bulk;
    ImportRuns &runs;
    DocumentsService &documents;
    FilesService &files;
};

void registerRecordPackages(FunctionRegistry &registry, RecordPackageWriting writing,
                            const FunctionsService &functions);

} // namespace corvalind::server
