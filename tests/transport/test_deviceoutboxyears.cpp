// Years of daily use: receipts of long-delivered messages must not fill the outbox up.
#include "outboxfixture.h"

using namespace wm;
using namespace wm::test;

namespace {

class DeviceOutboxYearsTest : public OutboxTest {
protected:
    // A memory file system when there is one: these loops write thousands of files, and every
    // atomic write waits for the disk otherwise.
    void SetUp() override
    {
        OutboxTest::SetUp();
        if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
            m_temp = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/wm-outbox-XXXXXX"));
        ASSERT_TRUE(m_temp->isValid());
    }

    // Delivers `count` messages, one every `step`, and returns the largest receipt list seen.
    qsizetype deliver(const DeviceInboxOutbox &box, int first, int count, qint64 stepSeconds)
    {
        qsizetype largest = 0;
        for (int index = first; index < first + count; ++index) {
            m_now = m_now.addSecs(stepSeconds);
            box.enqueue(message(index));
            const QList<DeviceInboxOutbox::Entry> entries = box.entries();
            if (entries.size() != 1) {
                ADD_FAILURE() << "message " << index << ": " << entries.size() << " queued";
                return largest;
            }
            box.markSent(entries.first());
            if (index % 97 == 0)
                largest = qMax(largest, box.loadReceipts().size());
        }
        return largest;
    }
};

TEST_F(DeviceOutboxYearsTest, HundredThousandAndOneDeliveriesLeaveRoomForTheNextMessage)
{
    const DeviceInboxOutbox box = outbox();

    // Four messages a day keep Sent/ small, so the loop stays cheap; what matters is the count.
    const qsizetype largest = deliver(box, 1, 100'001, 6 * 3600);
    EXPECT_LE(largest, 6);
    box.enqueue(message(100'002));
    EXPECT_EQ(box.entries().size(), 1);
}

TEST_F(DeviceOutboxYearsTest, ABusyPaceRemembersAboutADayOfDeliveries)
{
    const DeviceInboxOutbox box = outbox();
    // A message every quarter of an hour: 96 a day.
    EXPECT_LE(deliver(box, 1, 400, 15 * 60), 24 * 4 + 2);
}

TEST_F(DeviceOutboxYearsTest, RecentDeliveriesStayKnownAfterOldOnesAreForgotten)
{
    const DeviceInboxOutbox box = outbox();
    deliver(box, 1, 1, 0);
    m_now = m_now.addDays(2); // message 1 is long delivered
    deliver(box, 2, 2, 60);

    const QHash<QString, QString> receipts = box.loadReceipts();
    EXPECT_FALSE(receipts.contains(json::uuidText(message(1).id)));
    EXPECT_TRUE(receipts.contains(json::uuidText(message(2).id)));
    EXPECT_TRUE(receipts.contains(json::uuidText(message(3).id)));
    // A recent id is still guarded against other content.
    EXPECT_EQ(errorOf([&] { box.enqueue(message(2, QStringLiteral("other.txt"))); }),
              "重复的发送标识。");
}

} // namespace
