/*
 * Collects every page of the message list into one result, with one `Collected` per list and a
 * `Budget` shared by both. The first page seeds both lists. Each later request carries both
 * cursors, and each list merges only its own part of the reply, dropping ids it already holds and
 * checking that its cursor falls. The loop runs until both cursors are gone and stops earlier on
 * cancellation, on the page cap or when the budget is exceeded.
 */
#include "sharing/sharingmessagepages.h"

#include "core/apperror.h"
#include "platform/httprequest.h"

#include <QSet>

namespace wm::SharingMessagePages {

namespace {

AppError tooLong()
{
    return AppError::invalid("分享服务返回的列表过长，已停止刷新。");
}

// What the inbox and the outbox hold together, against the walk's bounds.
struct Budget {
    qsizetype messages = 0;
    qsizetype characters = 0;

    void spend(const SharingMessage &message)
    {
        // Texts are counted in UTF-16 units and each chunk index as four. The sum is added before
        // the check, so the message that crosses a bound is the one that throws.
        const qsizetype characters = message.id.size() + message.senderID.size() +
                                     message.recipientID.size() + message.encryptedManifest.size() +
                                     message.createdAt.size() + message.expiresAt.size() +
                                     message.status.size() + message.chunkIndices.size() * 4;
        this->characters += characters;
        // `messages` is incremented before comparing: with `maximumMessages` at 5,000, the 5,001st
        // message throws.
        if (++messages > maximumMessages || this->characters > maximumMessageCharacters)
            throw tooLong();
    }
};

// One of the two lists while the pages are walked.
struct Collected {
    QList<SharingMessage> messages;
    QSet<QString> ids;
    std::optional<qint64> cursor; // none once the list is finished

    // The first page is taken whole, repeats included, and its cursor is not checked here;
    // `fetchAll` checks both cursors after both lists have started.
    void start(const QList<SharingMessage> &page, std::optional<qint64> next, Budget &budget)
    {
        for (const SharingMessage &message : page)
            budget.spend(message);
        messages = page;
        for (const SharingMessage &message : page)
            ids.insert(message.id);
        cursor = next;
    }

    void take(const QList<SharingMessage> &page, std::optional<qint64> next, Budget &budget)
    {
        if (!cursor)
            return; // finished: this list's part of the page is ignored
        // The new cursor must be at least 1 and below the one that asked for this page. With a
        // cursor of 40, a next of 40 or 50 throws and 39 is accepted.
        if (next && (*next < 1 || *next >= *cursor))
            throw AppError::invalid("分享列表分页没有前进。");
        for (const SharingMessage &message : page) {
            if (!ids.contains(message.id)) {
                budget.spend(message);
                ids.insert(message.id);
                messages.append(message);
            }
        }
        cursor = next;
    }

    // A finished list sends 1; `take` ignores that list's reply anyway, since its cursor is then
    // absent.
    QString parameter() const { return QString::number(cursor.value_or(1)); }
};

} // namespace

QCoro::Task<MessageList> fetchAll(Fetch fetch, std::function<bool()> cancelled)
{
    Collected inbox;
    Collected outbox;
    Budget budget;
    const MessageList first = co_await fetch(QStringLiteral("messages"));
    inbox.start(first.inbox, first.nextInboxBefore, budget);
    outbox.start(first.outbox, first.nextOutboxBefore, budget);
    // This is checked only after both starts, so an oversized first page has already thrown from
    // the budget.
    if ((inbox.cursor && *inbox.cursor < 1) || (outbox.cursor && *outbox.cursor < 1))
        throw AppError::invalid("分享列表分页信息无效。");

    for (int pages = 1; inbox.cursor || outbox.cursor; ++pages) {
        // `cancelled` is asked before each further request, never before the first.
        if (cancelled && cancelled())
            throw HttpError::make(HttpError::Kind::Cancelled);
        // `pages` counts the requests already made. With a limit of 100, the 100th request goes
        // out when `pages` is 99, and the loop throws before a 101st.
        if (pages == maximumPages)
            throw tooLong();
        const MessageList page =
            co_await fetch(QStringLiteral("messages?inboxBefore=") + inbox.parameter() +
                           QStringLiteral("&outboxBefore=") + outbox.parameter());
        inbox.take(page.inbox, page.nextInboxBefore, budget);
        outbox.take(page.outbox, page.nextOutboxBefore, budget);
    }
    // Both lists are finished here, so the cursors of the result are left absent.
    co_return MessageList{inbox.messages, outbox.messages, std::nullopt, std::nullopt};
}

QCoro::Task<MessageList> fetchAll(SharingAPI api, std::function<bool()> cancelled)
{
    Fetch fetch = [api](QString path) { return api.get<MessageList>(std::move(path)); };
    co_return co_await fetchAll(std::move(fetch), std::move(cancelled));
}

} // namespace wm::SharingMessagePages
