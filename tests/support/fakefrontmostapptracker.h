#pragma once

#include "platform/frontmostapptracker.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace wm::test {

// The application in front and the stacking order are whatever the test says; activations and
// raises are recorded, each also in `requests` in the order they came.
class FakeFrontmostAppTracker : public FrontmostAppTracker {
public:
    std::optional<FrontmostApp> frontmost() override { return front; }
    void activate(const FrontmostApp &app) override
    {
        activated.append(app);
        requests.append(QStringLiteral("activate %1").arg(app.window));
        front = app;
    }
    QList<quint32> stackingOrder() override { return stacking; }
    void raise(const QList<quint32> &bottomToTop) override
    {
        raised.append(bottomToTop);
        QStringList ids;
        for (const quint32 window : bottomToTop)
            ids.append(QString::number(window));
        requests.append(QStringLiteral("raise ") + ids.join(u' '));
    }

    bool onAnotherDesktop(quint32 window) override { return elsewhere.contains(window); }
    bool minimised(quint32 window) override { return iconic.contains(window); }

    std::optional<FrontmostApp> front;
    QList<FrontmostApp> activated;
    QList<QList<quint32>> raised;
    QStringList requests;
    QList<quint32> stacking;  // bottom to top
    QList<quint32> elsewhere; // on another desktop
    QList<quint32> iconic;    // minimised, as the window manager tells
};

} // namespace wm::test
