// The relay polling loop: long polls of the pairing's channel, items handed on in sequence
// order, a cursor that only moves forward, and a back-off while the relay cannot be reached.
#include "receiver/receivermodel.h"

#include "core/errordescription.h"
#include "platform/httpclient.h"
#include "receiver/receivererror.h"
#include "receiver/relaypollcontrol.h"
#include "transport/relayclient.h"

#include <QCoroSignal>
#include <QHash>
#include <algorithm>

namespace wm {

namespace {

using Milliseconds = std::chrono::milliseconds;

// Waits the delay, or less when the task is cancelled meanwhile.
QCoro::Task<> relayPause(const ReceiverTiming &timing, std::shared_ptr<RelayPollControl> control,
                         Milliseconds delay)
{
    if (control->isCancelled())
        co_return;
    if (timing.relaySleep) {
        co_await timing.relaySleep(delay);
        co_return;
    }
    co_await qCoro(control.get(), &RelayPollControl::cancelled, delay);
}

// The model when it still exists, its connection is the loop's and nothing stopped the loop.
ReceiverModel *current(const QPointer<ReceiverModel> &model, const RelayPollControl &control,
                       const QUuid &generation)
{
    ReceiverModel *alive = model.data();
    if (!alive || control.isCancelled() || alive->connectionGeneration() != generation)
        return nullptr;
    return alive;
}

enum class BatchOutcome { Handled, Ended, Failed };

// How often one item may fail in a run of the loop before it is passed over.
constexpr int attemptsPerItem = 3;

// Hands every item to the model in sequence order and moves the stored cursor past it. Items at
// or below the stored cursor were handled before and are skipped. An item that fails
// `attemptsPerItem` times is reported and passed over, so it cannot hold back the ones after it.
BatchOutcome handleBatch(ReceiverModel &model, const RelayPollControl &control,
                         const PairingConfiguration &pairing, const QUuid &generation,
                         RelayBatch batch, QHash<qint64, int> &failures)
{
    std::stable_sort(
        batch.items.begin(), batch.items.end(),
        [](const RelayRecord &a, const RelayRecord &b) { return a.sequence < b.sequence; });
    const bool catchingUp = model.relayCatchUpPending();
    for (const RelayRecord &record : batch.items) {
        if (control.isCancelled() || model.paused())
            return BatchOutcome::Ended;
        if (record.sequence <= model.ledger().relayCursor)
            continue;
        try {
            model.acceptIncoming(record.body, pairing, generation, catchingUp);
            failures.remove(record.sequence);
        } catch (const ReceiverError &error) {
            if (error.which() != ReceiverError::Case::InvalidPayload)
                return BatchOutcome::Failed;
            model.setError(
                LocalizedText("有一项分享无法接收：{{0}}", {error.description()}).resolved());
        } catch (const std::exception &error) {
            if (++failures[record.sequence] < attemptsPerItem)
                return BatchOutcome::Failed;
            failures.remove(record.sequence);
            model.setError(
                LocalizedText("有一项分享无法接收：{{0}}", {errorDescription(error)}).resolved());
        } catch (...) {
            return BatchOutcome::Failed;
        }
        model.advanceRelayCursor(record.sequence);
    }
    model.advanceRelayCursor(batch.cursor);
    if (catchingUp)
        model.endRelayCatchUp();
    return BatchOutcome::Handled;
}

} // namespace

void ReceiverModel::advanceRelayCursor(qint64 position)
{
    m_ledger.relayCursor = std::max(m_ledger.relayCursor, position);
    queueLedgerWrite();
}

QCoro::Task<> ReceiverModel::pollRelay(QPointer<ReceiverModel> model, PairingConfiguration pairing,
                                       QUuid generation, std::shared_ptr<RelayPollControl> control)
{
    if (!model)
        co_return;
    // Copies, so the loop never reaches into a model that is gone.
    const ReceiverTiming timing = model->m_collaborators.timing;
    HttpClient &http =
        model->m_collaborators.http ? *model->m_collaborators.http : HttpClient::shared();
    const RelayClient client(pairing, http);
    Milliseconds backoff = timing.relayFirstBackoff;
    QHash<qint64, int> failures; // by sequence, for this run of the loop

    while (true) {
        ReceiverModel *alive = current(model, *control, generation);
        if (!alive)
            co_return;
        const qint64 after = alive->m_ledger.relayCursor;

        std::optional<RelayBatch> batch;
        try {
            batch = co_await client.fetch(after, timing.relayWaitSeconds);
        } catch (...) {
            batch.reset();
        }

        bool failed = !batch.has_value();
        if (batch) {
            alive = current(model, *control, generation);
            if (!alive || alive->paused())
                co_return;
            alive->setCloudReady(true);
            backoff = timing.relayFirstBackoff;
            switch (handleBatch(*alive, *control, pairing, generation, std::move(*batch),
                                failures)) {
            case BatchOutcome::Ended:
                co_return;
            case BatchOutcome::Failed:
                failed = true;
                break;
            case BatchOutcome::Handled:
                // A batch that moved nothing (empty, or only items handled before) is followed
                // by the pause of an empty answer, so a relay repeating itself is not asked
                // again at once.
                if (alive->m_ledger.relayCursor <= after)
                    co_await relayPause(timing, control, timing.relayEmptyPause);
                break;
            }
        }
        if (!failed)
            continue;

        alive = current(model, *control, generation);
        if (!alive)
            co_return;
        alive->setCloudReady(false);
        co_await relayPause(timing, control, backoff);
        if (control->isCancelled())
            co_return;
        backoff = std::min(backoff * 2, timing.relayMaximumBackoff);
    }
}

} // namespace wm
