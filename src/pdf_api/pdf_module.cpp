#include "pdf_api/pdf_module.h"

#include "core/utils/on_demand_module.h"

#include <QCoreApplication>

#include <mutex>
#include <stdexcept>

namespace corvalind::pdf {

namespace {

// Next to the executable, then where the build put the module.
QStringList moduleFolders()
{
    return {QCoreApplication::applicationDirPath(), QStringLiteral(CORVALIND_PDF_MODULE_DIR)};
}

} // namespace

PdfSystem &requirePdfSystem()
{
    // Documents are made on worker threads too: one of them opens the module, the others wait for it.
    static std::mutex opening;
    static OnDemandModule module(moduleFolders(), QStringLiteral(CORVALIND_PDF_MODULE_FILE),
                                 QStringLiteral("PDF-Modul"));
    const std::lock_guard guard(opening);
    if (PdfSystem *system = module.open<PdfSystem>())
        return *system;
    throw std::runtime_error("Briefpapier und Drucken sind auf diesem Computer nicht möglich: Das PDF-Modul fehlt "
                             "oder kann nicht geladen werden.");
}

} // namespace corvalind::pdf
