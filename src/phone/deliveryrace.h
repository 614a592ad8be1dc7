#pragma once

#include "phone/deliveryreceipt.h"
#include "phone/pendingoutcome.h"

#include <exception>

namespace wm {

// Joins the routes of one delivery: the first route to succeed decides the outcome; the delivery
// fails only when every started route has failed, with the error of the last one.
class DeliveryRace {
public:
    explicit DeliveryRace(int routes) : m_remaining(routes) {}

    void succeed(const DeliveryReceipt &receipt) { m_continuation.succeed(receipt); }
    void fail(const std::exception_ptr &error)
    {
        if (--m_remaining == 0)
            m_continuation.fail(error);
    }

    int remaining() const { return m_remaining; }
    // Wait with `co_await race`, then take() the receipt or the last route's error.
    auto operator co_await() { return m_continuation.operator co_await(); }
    DeliveryReceipt take() { return m_continuation.take(); }

private:
    int m_remaining;
    PendingOutcome<DeliveryReceipt> m_continuation;
};

} // namespace wm
