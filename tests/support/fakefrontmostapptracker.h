#pragma once

#include "platform/frontmostapptracker.h"

#include <QList>

namespace wm::test {

// The application in front is whatever the test says; activations are recorded.
class FakeFrontmostAppTracker : public FrontmostAppTracker {
public:
    std::optional<FrontmostApp> frontmost() override { return front; }
    void activate(const FrontmostApp &app) override
    {
        activated.append(app);
        front = app;
    }

    std::optional<FrontmostApp> front;
    QList<FrontmostApp> activated;
};

} // namespace wm::test
