#pragma once

#include "core/utils/app_paths.h"
#include "features/invoices/blocs/add_invoice/add_invoice_bloc.h"
#include "mail/smtp_test_server.h"
#include "pdf_api/document_files.h"
#include "repositories/accounting_fixture.h"
#include "repositories/lexoffice/lexoffice_invoice_service.h"
#include "repositories/statistics_repository/models/statistic_document.h"
#include "support/recording_launcher.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace corvalind::testing {

// A shop on the local server with two tax rates (19 and 7 %), the accounting service's stand-in beside it,
// the loopback SMTP server, and folders of its own for the documents.
class InvoiceStateTest : public AccountingTest
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The services of an editor as the application builds them; with `connected` the shop is connected to the
    // accounting service.
    AddInvoiceServices services(bool connected = false);
    std::shared_ptr<AddInvoiceBloc> editor(bool b2b = false, bool connected = false);
    // Turns the event loop until the state holder has nothing left to do.
    static void settle(const std::shared_ptr<AddInvoiceBloc> &bloc);

    Store store() const;
    static Customer customerWithMail();
    // The customer as the accounting service knows it.
    Customer serviceCustomer();
    static InvoicePosition position(qint64 number, const QString &name, double count, double net, double gross,
                                    std::optional<double> tax = 19.0);

    void writeStore(const Json &data);
    Json readStore();
    StatisticDocument statistics();
    qint64 countDocuments(const char *collection, const QStringList &queries = {});
    QList<ReceivedMail> mails() const { return s_smtp->received(); }
    static qint64 mailPort() { return s_smtp->implicitTlsPort(); }

    std::shared_ptr<RecordingLauncher> m_launcher = std::make_shared<RecordingLauncher>();
    std::shared_ptr<lexoffice::LexofficeInvoiceService> m_accounting;

private:
    static inline std::unique_ptr<SmtpTestServer> s_smtp;
    std::unique_ptr<ScopedAppPaths> m_paths;
    std::shared_ptr<AppwritePartnerRepository> m_partners;
};

// Records every status a state holder passes through.
template <class BlocT>
class StatusTrail
{
public:
    explicit StatusTrail(const std::shared_ptr<BlocT> &bloc)
    {
        bloc->subscribe(nullptr, [this](const auto &, const auto &next) { statuses.append(next.status); });
    }
    QList<decltype(std::declval<BlocT>().state().status)> statuses;
};

} // namespace corvalind::testing
