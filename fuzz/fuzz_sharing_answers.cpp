// The answers of the sharing service and of the identity service, through the clients' own
// reply checks. The first byte chooses what is asked (modulo 12); the next two bytes are the
// HTTP status (big-endian), the rest the body:
//   0-7:  a GET of the sharing service decoded as one of its records;
//   8:    the pages of GET "messages": the rest is split at 0xFF bytes into the bodies of the
//         successive pages (status 200 each; a walk past the last page gets the status given);
//   9-11: a sign-in, a lookup and a token refresh at the identity service.
// A record that reads writes back to JSON that reads to the same value; a refusal carries its
// status, its code and the sentence for them; pages never list one message twice.
#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "fuzzsupport.h"
#include "platform/httprequest.h"
#include "sharing/accountrecords.h"
#include "sharing/identityservice.h"
#include "sharing/sharingapi.h"
#include "sharing/sharingapierror.h"
#include "sharing/sharingmessagepages.h"
#include "sharing/sharingrecords.h"

#include <QtEndian>

namespace {

QCoro::Task<wm::HttpResponse> answered(wm::HttpResponse response)
{
    co_return response;
}

wm::HttpResponse response(int status, const QByteArray &body)
{
    wm::HttpResponse answer;
    answer.status = status;
    answer.body = body;
    return answer;
}

wm::SharingAPI api(std::function<wm::HttpResponse()> next)
{
    return wm::SharingAPI(QStringLiteral("token"), QUrl(QStringLiteral("http://127.0.0.1:9")),
                          [next](wm::HttpRequest) { return answered(next()); });
}

// The record read from the body, or the reader's error text.
template <typename Decode> std::pair<std::optional<QJsonObject>, std::string> verdict(Decode decode)
{
    try {
        return {decode().toJson(), {}};
    } catch (const wm::json::DecodingError &error) {
        return {std::nullopt, error.what()};
    }
}

template <typename Record> void sharingRecord(int status, const QByteArray &body)
{
    // A body read by the fast parser gets the generic reader's verdict, error text included.
    if constexpr (requires { Record::fromJsonBytes(body); })
        WM_FUZZ_EXPECT(verdict([&] { return Record::fromJsonBytes(body); }) ==
                       verdict([&] { return Record::fromJson(wm::json::decodeObject(body)); }));
    const Record read = wm::fuzz::finish(
        api([=] { return response(status, body); }).template get<Record>(QStringLiteral("records")));
    WM_FUZZ_EXPECT(status >= 200 && status <= 299);
    if constexpr (requires { read.toJson(); }) {
        const Record again = Record::fromJson(read.toJson());
        if constexpr (requires { read == again; })
            WM_FUZZ_EXPECT(again == read);
        else
            WM_FUZZ_EXPECT(again.toJson() == read.toJson());
    }
}

void pages(int status, const QByteArray &bodies)
{
    const QList<QByteArray> parts = bodies.split('\xff');
    auto served = std::make_shared<qsizetype>(0);
    const wm::MessageList all = wm::fuzz::finish(
        wm::SharingMessagePages::fetchAll(api([parts, served, status] {
            const qsizetype index = (*served)++;
            return index < parts.size() ? response(200, parts[index]) : response(status, {});
        })));
    for (const QList<wm::SharingMessage> *list : {&all.inbox, &all.outbox}) {
        QSet<QString> ids;
        for (const wm::SharingMessage &message : *list) {
            WM_FUZZ_EXPECT(!ids.contains(message.id));
            ids.insert(message.id);
        }
    }
    WM_FUZZ_EXPECT(!all.nextInboxBefore && !all.nextOutboxBefore);
}

wm::FirebaseAccountClient identity(int status, const QByteArray &body)
{
    wm::AccountConfiguration configuration;
    configuration.enabled = true;
    configuration.emailPasswordEnabled = true;
    configuration.projectID = QStringLiteral("wrenmantle-test");
    configuration.apiKey = QStringLiteral("AIzaSyA-test-key-00000000000000000000");
    const wm::HttpResponse answer = response(status, body);
    return wm::FirebaseAccountClient(
        configuration, [answer](wm::HttpRequest) { return answered(answer); },
        wm::FirebaseAccountClient::Endpoints::at(QUrl(QStringLiteral("http://127.0.0.1:9"))));
}

void identityAnswer(int which, int status, const QByteArray &body)
{
    const wm::FirebaseAccountClient client = identity(status, body);
    switch (which) {
    case 0: {
        const wm::AccountLogin login = wm::fuzz::finish(client.authenticate(
            QStringLiteral("someone@example.com"), QStringLiteral("a long enough password"),
            false));
        WM_FUZZ_EXPECT(status >= 200 && status <= 299);
        break;
    }
    case 1:
        wm::fuzz::finish(client.lookup(QStringLiteral("local"), QStringLiteral("token")));
        WM_FUZZ_EXPECT(status >= 200 && status <= 299);
        break;
    default:
        wm::fuzz::finish(client.refresh(QStringLiteral("refresh")));
        WM_FUZZ_EXPECT(status == 200);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const wm::fuzz::Input input = wm::fuzz::split(data, size);
    if (input.rest.size() < 2)
        return 0;
    const int status = qFromBigEndian<quint16>(input.rest.constData());
    const QByteArray body = input.rest.mid(2);
    try {
        switch (input.selector % 12) {
        case 0: sharingRecord<wm::SharingUser>(status, body); break;
        case 1: sharingRecord<wm::FriendList>(status, body); break;
        case 2: sharingRecord<wm::MessageList>(status, body); break;
        case 3: sharingRecord<wm::UserSearch>(status, body); break;
        case 4: sharingRecord<wm::AccountConfiguration>(status, body); break;
        case 5: sharingRecord<wm::AccountRecoveryResponse>(status, body); break;
        case 6: sharingRecord<wm::AccountDeletionIntent>(status, body); break;
        case 7: sharingRecord<wm::AccountBinding>(status, body); break;
        case 8: pages(status, body); break;
        default: identityAnswer(input.selector % 12 - 9, status, body); break;
        }
    } catch (const wm::SharingAPIError &error) {
        WM_FUZZ_EXPECT(error.status() == status && (status < 200 || status > 299));
        WM_FUZZ_EXPECT(error.message() == wm::SharingAPIError::messageFor(status, error.code()));
        WM_FUZZ_EXPECT(!error.message().isEmpty());
    } catch (const wm::AppError &error) {
        WM_FUZZ_EXPECT(!error.description().isEmpty());
    } catch (const wm::HttpError &) {
    } catch (const wm::json::DecodingError &) {
    }
    return 0;
}
