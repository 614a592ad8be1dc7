// Sending files to the user's device through the application's own objects: the real receiver
// model, file send queue, vault, public link model and sharing model, the sharing service faked
// on 127.0.0.1 and the device sender faked. A copied file becomes a ready link from the real
// upload, announced to the device, and a second user without an account downloads it
// byte-identically; from the device send sheet, "直接开始" makes the identity, then the files go
// out and one delivery pass runs.
#include "app/devicesend/devicesendpresenter.h"
#include "app/publiclinkfilesendlinks.h"
#include "app/receiverdevicesendsources.h"
#include "app/settingspageadapters.h"
#include "app/sharingfilesendaccount.h"
#include "core/localizedtext.h"
#include "linkmodelfixture.h"
#include "receiver/devicefilesendqueue.h"
#include "receivertesthelpers.h"
#include "sharing/screens/guestwelcomepresenter.h"
#include "support/receivermodeltestaccess.h"
#include "transport/deviceinboxmessage.h"
#include "vault/vaultstore.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace wm {
namespace {

class DeviceSendService : public test::LinkModelFixture {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{"zh-Hans"});
        test::LinkModelFixture::SetUp();
    }
    void TearDown() override
    {
        model.reset();
        queue.reset();
        L10n::setPreferredLanguagesOverride(std::nullopt);
    }

    // The desktop's receiver model, paired, with the queue over `side`'s sharing and link
    // models.
    void start(test::LinkSide &side)
    {
        vault = std::make_unique<VaultStore>(dir->filePath("Vault"));
        links = std::make_unique<PublicLinkFileSendLinks>(*side.links);
        account = std::make_unique<SharingFileSendAccount>(*side.sharing);
        queue = std::make_shared<DeviceFileSendQueue>(
            DeviceFileJobStore{receiverSide.storage + "/DeviceFileJobs"},
            DeviceFileSendQueue::Neighbours{vault.get(), links.get(), account.get(), {}},
            DeviceFileSendQueue::Timing{std::chrono::milliseconds(50),
                                        std::chrono::milliseconds(200)});
        ReceiverModel::Collaborators collaborators = receiverSide.collaborators();
        collaborators.fileSender = queue;
        model = std::make_unique<ReceiverModel>(
            receiverSide.parameters(PairingConfiguration::makeNew("Desk", std::nullopt),
                                    /*allowsNetworking=*/true),
            std::move(collaborators));
        test::ReceiverFixture::waitUntilLoaded(*model);
        ASSERT_NE(receiverSide.inboxSenders->last, nullptr);
    }

    // A copied file of `size` bytes, pending for the device.
    QByteArray copyFile(const QString &name, qint64 size)
    {
        const QByteArray bytes = test::pattern(size, 11);
        const QString path = file(name, bytes);
        ReceiverModelTestAccess(*model).setPendingClipboardFiles(
            {ClipboardFileCandidate{QUrl::fromLocalFile(path), name, size, false}});
        return bytes;
    }

    test::FakeInboxSender &sender() const { return *receiverSide.inboxSenders->last; }

    bool announced() const { return !sender().sent.isEmpty(); }

    test::ReceiverFixture receiverSide;
    std::unique_ptr<VaultStore> vault;
    std::unique_ptr<PublicLinkFileSendLinks> links;
    std::unique_ptr<SharingFileSendAccount> account;
    std::shared_ptr<DeviceFileSendQueue> queue;
    std::unique_ptr<ReceiverModel> model;
};

TEST_F(DeviceSendService, ACopiedFileIsUploadedAnnouncedAndDownloadedByASecondUser)
{
    start(owner);
    const QByteArray bytes = copyFile("movie.bin", 6 * test::MiB);
    test::waitForResult(model->sendClipboardFiles());
    ASSERT_EQ(queue->jobs().size(), 1) << queue->error().value_or("").toStdString();
    const QUuid jobID = queue->jobs().first().id;
    EXPECT_TRUE(model->pendingClipboardFiles().isEmpty());

    ASSERT_TRUE(test::spinUntil([this] { return announced(); }, 120000))
        << queue->status().toStdString() << " " << queue->error().value_or("").toStdString();
    ASSERT_EQ(sender().sent.size(), 1);
    const DeviceInboxMessage message = sender().sent.first();
    EXPECT_EQ(message.id, jobID);
    ASSERT_TRUE(message.file);
    EXPECT_EQ(message.file->name, "movie.bin");
    EXPECT_EQ(message.file->byteCount, bytes.size());

    // The owner's link is ready, named by the job, from a real upload to the service.
    const QString linkID = jobID.toString(QUuid::WithoutBraces).toLower();
    const auto ready = std::find_if(owner->links().begin(), owner->links().end(),
                                    [&](const LocalPublicLink &link) { return link.id() == linkID; });
    ASSERT_NE(ready, owner->links().end());
    EXPECT_TRUE(ready->ready);
    EXPECT_EQ(message.file->capability, ready->capability);
    EXPECT_FALSE(requestsMatching("POST", "links/" + linkID + "/commit").isEmpty());
    ASSERT_TRUE(test::spinUntil([this] { return queue->jobs().isEmpty() && !queue->busy(); }));
    EXPECT_EQ(queue->status(), "文件已上传，已加入设备发送队列");

    // A second user without an account opens the offered link and gets the same bytes.
    receiver->openIncoming(message.file->capability.url().toString());
    ASSERT_TRUE(receiver->incoming());
    test::run(receiver->download(*receiver->incoming()));
    EXPECT_EQ(receiver->error(), std::nullopt);
    ASSERT_TRUE(receiver->downloaded());
    EXPECT_EQ(test::readAll(*receiver->downloaded()), bytes);
}

TEST_F(DeviceSendService, StartingFromTheSheetMakesTheIdentityThenSendsAndDeliversOnce)
{
    test::LinkSide desk;
    open(desk, QStringLiteral("C/Sharing"));
    ASSERT_FALSE(desk.sharing->profile());
    start(desk);
    copyFile("notes.bin", 5 * test::MiB);

    ReceiverDeviceSendSources sources(*model, queue.get(), vault.get(), desk.links.get());
    SharingIdentityAdapter identity(*desk.sharing);
    DeviceSendPresenter sheet(sources, identity);
    ASSERT_TRUE(sheet.files());
    ASSERT_TRUE(sheet.files()->guestPanel);

    const int passes = sender().deliveryPasses;
    sheet.welcome().start();
    EXPECT_TRUE(sheet.creatingGuest());
    ASSERT_TRUE(test::spinUntil([&] { return sender().deliveryPasses > passes; }, 60000));
    EXPECT_TRUE(desk.sharing->profile());
    EXPECT_FALSE(sheet.creatingGuest());
    EXPECT_EQ(sender().deliveryPasses, passes + 1);
    EXPECT_FALSE(sheet.files()) << "the files went to the queue";

    ASSERT_TRUE(test::spinUntil([this] { return announced(); }, 120000))
        << queue->status().toStdString() << " " << queue->error().value_or("").toStdString();
    const DeviceInboxMessage message = sender().sent.first();
    ASSERT_TRUE(message.file);
    EXPECT_EQ(message.file->name, "notes.bin");
    // The identity was registered before the link was made for its files.
    EXPECT_FALSE(requestsMatching("PUT", "identities").isEmpty());
    EXPECT_FALSE(requestsMatching("POST", "links").isEmpty());
}

} // namespace
} // namespace wm
