#pragma once

#include "platform/frontmostapptracker.h"

#include <QList>

namespace wm::test {

// The application in front and the stacking order are whatever the test says; activations are
// recorded.
class FakeFrontmostAppTracker : public FrontmostAppTracker {
public:
    std::optional<FrontmostApp> frontmost() override { return front; }
    void activate(const FrontmostApp &app) override
    {
        activated.append(app);
        front = app;
    }
    QList<quint32> stackingOrder() override { return stacking; }

    std::optional<FrontmostApp> front;
    QList<FrontmostApp> activated;
    QList<quint32> stacking; // bottom to top
};

} // namespace wm::test
