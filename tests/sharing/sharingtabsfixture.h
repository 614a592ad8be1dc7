#pragma once

// The send and friends tabs over a real sharing model of the user "wren" and three other
// registered users of the fake sharing service; the page state is the frame's, held here.
#include "sharing/screens/sharingpagestate.h"
#include "sharingperson.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

namespace wm::test {

class SharingTabsFixture : public ::testing::Test {
protected:
    FakeSharingService service;
    SharingPerson me{service, QStringLiteral("wren")};
    SharingPerson ann{service, QStringLiteral("ann")};
    SharingPerson bob{service, QStringLiteral("bob")};
    SharingPerson cyd{service, QStringLiteral("cyd")};
    SharingPageState state;
    std::unique_ptr<QTemporaryDir> files = makeTempDir();

    SharingModel &model() { return *me.model; }

    // A refresh that an operation started may still be waiting for the service: the model must
    // not go away under it.
    void TearDown() override
    {
        spinUntil([&] { return !model().isRefreshing(); }, 20000);
        QCoreApplication::processEvents();
    }

    // What the service lists for the user, then one refresh of the model.
    void lists(const QList<SharingUser> &friends, const QList<SharingUser> &incoming = {},
               const QList<SharingUser> &outgoing = {})
    {
        service.setFriends(me.user().id, FriendList{friends, incoming, outgoing});
        run(model().refresh());
        ASSERT_FALSE(model().error()) << model().error()->toStdString();
    }

    QUrl localFile(const QString &name, const QByteArray &bytes)
    {
        return QUrl::fromLocalFile(writeTestFile(files->path(), name, bytes));
    }

    // Another operation holds the model busy until `idle()`.
    void busy() { ASSERT_TRUE(model().beginAccountOperation()); }
    void idle() { model().clearBusy(); }
};

} // namespace wm::test
