#pragma once

#include "server/functions/function_registry.h"

#include <string_view>

namespace corvalind::server {

class BulkWriter;
class DocumentsService;
class FilesService;
class FunctionsService;
class ImportRuns;
class WorkerThreads;
struct BackupLimits;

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
// Overwrite replaces every document of the families the package holds; with "keepSuppliers" an overwrite of the
// customers replaces the customers alone, never the suppliers sharing their collection. With "deleteFile" the
// uploaded package goes after the run, whether it was written or refused. A package is written whole or not at all:
// a refusal, a failed write or a stop of the server leaves every family as it was (see PackageRun).
// Answer: {"written": {family: count}}, or {"error": text}.
//
// "importState" (awaited): body "storeID" and "runID". {"state": "whole"}, "running" or "absent" (never written,
// refused, or taken back after a stop of the server).
//
// "exportBackup" (awaited): body "storeID", "keys" (families) and optionally "partBytes" (the size of a part,
// within the limits). Only an administrator may run it. Every document of those families, system keys
// included, as package files of at most that size in the record-package bucket, which the caller downloads
// and deletes: {"fileIDs": [ids]} (with "fileID" too when one part holds it all), or {"error": text}. A backup
// of more documents than the limits allow is refused in German before anything is read. The documents are read in
// one read transaction on the backups' reader thread, so the parts hold one moment of the shop and every other
// caller is served meanwhile.
//
// "restoreBackup" (run asynchronously): body "storeID", "cvdIDs" (a backup's parts, in order), "overwrite",
// "deleteFile", optionally "runID". Writes the parts as "process" writes a package that names ids, all in one
// transaction on the bulk writer's thread, reading one part at a time; with overwrite a family is emptied where
// it first appears. Then raises the store's number counters (jobs, invoices, customers, suppliers) past the
// highest restored numbers, never lowering one. Checked with "checkForErrors" like "process".
//
// "checkForErrors" (awaited): body "executionId". Answers {"errors": ""} only for a completed run that wrote
// its package; a failed run, an answer with an "error", a run still going or one the caller cannot see
// answers a German text.
// The collection of a shop's database a package's family ("customers", "invoiceOpen", …) is written to and
// backed up from; none for a family a package cannot hold ("settings" goes onto the store document).
const char *recordPackageCollection(std::string_view family);

// What the function writes with. The limits are read at each run, so they may change while the server runs.
struct RecordPackageWriting
{
    BulkWriter &bulk;
    ImportRuns &runs;
    DocumentsService &documents;
    FilesService &files;
    const BackupLimits &limits;
    // Backups read here: a thread with a reading connection of its own, each backup in one read transaction.
    WorkerThreads &backupReader;
};

void registerRecordPackages(FunctionRegistry &registry, RecordPackageWriting writing,
                            const FunctionsService &functions);

} // namespace corvalind::server
