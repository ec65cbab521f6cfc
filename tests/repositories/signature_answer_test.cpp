// Reading what the pad has answered to one request, as the editor does once its stream on the request listens.

#include "support/catalogue_fixture.h"
#include "support/job_samples.h"

#include "repositories/signature_repository/appwrite_signature_repository.h"

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;

// What the pad does to the request between its creation and the read. answerWithoutSignature
// confirms the request with no field changed, and deletion stands for a refusal at the pad.
enum class PadWrote { nothing, signature, answerWithoutSignature, code, deletion };
// The three outcomes match the alternatives of SignatureMessage: unanswered is std::monostate,
// answered is the JobToSign, and deleted is the id of the request as a QString.
enum class Read { unanswered, answered, deleted };

class SignatureAnswerTest : public testing::RepositoryTest<AppwriteSignatureRepository>
{ };

// Each case creates a request of its own, lets the pad act on it and then asks for the answer by
// id alone.
TEST_F(SignatureAnswerTest, ReadsTheAnswerAsTheStreamWouldHaveToldIt)
{
    struct Case
    {
        const char *name;
        SignatureType type;
        PadWrote pad;
        Read expected;
    };
    const std::vector<Case> cases = {
        {"signature request not yet answered", SignatureType::jobCreated, PadWrote::nothing, Read::unanswered},
        {"code request not yet answered", SignatureType::codeRequest, PadWrote::nothing, Read::unanswered},
        {"signed", SignatureType::jobCreated, PadWrote::signature, Read::answered},
        // Only the document's change tells this answer from a waiting request.
        {"answered without a signature", SignatureType::jobArchived, PadWrote::answerWithoutSignature, Read::answered},
        {"code entered", SignatureType::codeRequest, PadWrote::code, Read::answered},
        {"refused at the pad", SignatureType::jobCreated, PadWrote::deletion, Read::deleted},
        {"code refused at the pad", SignatureType::codeRequest, PadWrote::deletion, Read::deleted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A code request is built from the pad number only, while the other types pack a job, here
        // without a customer. That difference is what the check on answer.job relies on at the
        // end.
        const JobToSign package = c.type == SignatureType::codeRequest
            ? JobToSign::codeRequest(2)
            : JobToSign::packageJobForSigning(testing::fullJob(), std::nullopt, 2, c.type);
        const JobToSign request = await(repository().createRequest(package));
        switch (c.pad) {
        case PadWrote::nothing:
            break;
        case PadWrote::signature:
            await(repository().confirmSignature(request.copyWith({.signatureId = u"unterschrift-7"_s})));
            break;
        case PadWrote::answerWithoutSignature:
            await(repository().confirmSignature(request));
            break;
        case PadWrote::code:
            await(repository().confirmSignature(request.copyWith({.enteredCode = u"0815"_s})));
            break;
        case PadWrote::deletion:
            await(repository().cancelRequest(request, false));
            break;
        }

        // The document may be gone by now, so for a refused request the id passed in is all that
        // can come back.
        const SignatureMessage read = await(repository().answerOf(request.id));
        switch (c.expected) {
        case Read::unanswered:
            EXPECT_TRUE(std::holds_alternative<std::monostate>(read));
            break;
        case Read::deleted:
            // The ASSERT guards the std::get after it, which would throw on another alternative.
            // It also ends the whole test, so the cases after a failing one do not run.
            ASSERT_TRUE(std::holds_alternative<QString>(read));
            EXPECT_EQ(std::get<QString>(read), request.id);
            break;
        case Read::answered: {
            ASSERT_TRUE(std::holds_alternative<JobToSign>(read));
            const JobToSign &answer = std::get<JobToSign>(read);
            EXPECT_EQ(answer.id, request.id);
            EXPECT_EQ(answer.type, c.type);
            EXPECT_EQ(answer.keypadNumber, 2);
            // Each answer may fill only its own field: a signature leaves enteredCode empty, a
            // typed code leaves signatureId empty, and an answer without a signature leaves both
            // empty.
            EXPECT_EQ(answer.signatureId.has_value(), c.pad == PadWrote::signature);
            EXPECT_EQ(answer.enteredCode, c.pad == PadWrote::code ? std::optional(u"0815"_s) : std::nullopt);
            EXPECT_EQ(answer.job.has_value(), c.type != SignatureType::codeRequest);
            break;
        }
        }
    }
}

} // namespace
} // namespace corvalind
