// Reading the X11 clipboard over a connection of our own, against owners that serve it well
// (xclip, the increments of a large text) and badly (wrenmantle-hostile-clipboard-owner: never
// answering, listing formats only, dying in the middle of a transfer, offering 20,000 formats).
// Runs only inside the private test session.
#include "core/clipboardcapture.h"
#include "platform/x11clipboardreader.h"
#include "support/fakepasteboard.h"
#include "support/testhelpers.h"
#include "support/xclip.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QFile>

#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

using namespace wm;
using namespace std::chrono_literals;

namespace {

class X11ClipboardReading : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("WM_TEST_SESSION"))
            GTEST_SKIP() << "needs the X11 test session (scripts/with-test-session.sh)";
    }
    void TearDown() override
    {
        for (QProcess *process : m_processes) {
            process->kill();
            process->waitForFinished(60'000);
            delete process;
        }
    }

    // Starts a program that takes the clipboard; returns once it owns it.
    QProcess *own(const QString &program, const QStringList &arguments,
                  const QByteArray &input = {})
    {
        auto *process = new QProcess;
        m_processes.append(process);
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(60'000));
        if (!input.isNull()) {
            process->write(input);
            // Handed over now: nothing here may run the event loop that would write it later.
            process->waitForBytesWritten(60'000);
            process->closeWriteChannel();
        }
        return process;
    }
    // xclip in the foreground, serving `bytes` as `target` until another program copies.
    QProcess *copyWithXclip(const char *target, const QByteArray &bytes)
    {
        return own(QStringLiteral("xclip"),
                   {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                    QStringLiteral("clipboard"), QStringLiteral("-t"), QString::fromLatin1(target),
                    QStringLiteral("-i")},
                   bytes);
    }
    QProcess *hostileOwner(const QStringList &arguments)
    {
        QProcess *process = own(QStringLiteral(WM_HOSTILE_OWNER), arguments);
        EXPECT_TRUE(test::spinUntil([&] {
            m_output[process] += process->readAll();
            return m_output[process].contains("owning\n");
        })) << arguments.join(QLatin1Char(' ')).toStdString();
        return process;
    }
    // Whether the hostile owner printed `line` (waits for it up to `timeoutMs`).
    bool printed(QProcess *owner, const QByteArray &line, int timeoutMs = 60'000)
    {
        return test::spinUntil(
            [&] {
                m_output[owner] += owner->readAll();
                return m_output[owner].split('\n').contains(line);
            },
            timeoutMs);
    }
    // The conversions the hostile owner was asked for, in order.
    QStringList requestsTo(QProcess *owner)
    {
        m_output[owner] += owner->readAll();
        QStringList requests;
        for (const QByteArray &line : m_output[owner].split('\n')) {
            if (line.startsWith("request "))
                requests.append(QString::fromLatin1(line.mid(8)));
        }
        return requests;
    }

    struct Reading {
        PasteboardContent content;
        std::chrono::milliseconds took{};
    };
    // One reading with `reader`, waited for (it never needs this thread's event loop).
    Reading read(X11ClipboardReader &reader, std::function<bool()> replaced = {},
                 PasteboardFormatPicker pick = &ClipboardCapture::formatsRead)
    {
        QElapsedTimer timer;
        timer.start();
        auto answer = std::make_shared<std::promise<PasteboardContent>>();
        std::future<PasteboardContent> future = answer->get_future();
        reader.read(std::move(pick), std::move(replaced),
                    [answer](PasteboardContent content) { answer->set_value(std::move(content)); });
        if (future.wait_for(60s) != std::future_status::ready)
            return {};
        return {future.get(), std::chrono::milliseconds(timer.elapsed())};
    }
    struct Recorded {
        PasteboardContent::Outcome outcome = PasteboardContent::Outcome::NoAnswer;
        QList<ClipboardItem> items; // none when nothing was recorded
    };
    // One reading recorded as the program records a copy.
    Recorded readAndRecord(X11ClipboardReader &reader)
    {
        const Reading reading = read(reader);
        if (reading.content.outcome != PasteboardContent::Outcome::Read)
            return {reading.content.outcome, {}};
        test::FakePasteboard live;
        const ClipboardCaptureResult recorded = ClipboardCapture::capture(
            ReadPasteboard(live, reading.content), live.changeCount(), QStringLiteral("我的 Mac"));
        if (recorded.kind != ClipboardCaptureResult::Kind::Payload)
            return {reading.content.outcome, {}};
        return {reading.content.outcome, recorded.payload->items};
    }
    // The text of the one item recorded, none when the reading or the recording fails.
    std::optional<QByteArray> readAndRecordText(X11ClipboardReader &reader)
    {
        const Recorded recorded = readAndRecord(reader);
        if (recorded.outcome != PasteboardContent::Outcome::Read || recorded.items.size() != 1)
            return std::nullopt;
        return recorded.items.first().data;
    }

    QList<QProcess *> m_processes;
    QHash<QProcess *, QByteArray> m_output;
};

// Each waits for the clipboard to be taken: a reading that starts earlier reads the one before.
bool ownedBy(X11ClipboardReader &reader, const QString &format)
{
    return test::spinUntil([&] {
        auto answer = std::make_shared<std::promise<QStringList>>();
        std::future<QStringList> future = answer->get_future();
        reader.read([](const QStringList &) { return QStringList{}; }, {},
                    [answer](PasteboardContent content) { answer->set_value(content.formats); });
        return future.wait_for(60s) == std::future_status::ready && future.get().contains(format);
    });
}

} // namespace

TEST_F(X11ClipboardReading, OwnersThatDoNotHandTheContentOverAreGivenUpOnInTime)
{
    struct Case {
        const char *mode;
        QStringList asked; // the conversions the owner saw
    };
    const Case cases[] = {
        {"never", {QStringLiteral("TARGETS")}},
        {"targets-only", {QStringLiteral("TARGETS"), QStringLiteral("UTF8_STRING")}},
        {"dies-mid-incr", {QStringLiteral("TARGETS"), QStringLiteral("UTF8_STRING")}},
    };
    X11ClipboardReader::Limits limits;
    limits.answer = 300ms;
    X11ClipboardReader reader(QByteArray(), limits);
    ASSERT_TRUE(reader.isValid());
    QProcess *last = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        QProcess *owner = hostileOwner({QString::fromLatin1(c.mode)});
        const Reading reading = read(reader);
        EXPECT_EQ(reading.content.outcome, PasteboardContent::Outcome::NoAnswer);
        EXPECT_TRUE(reading.content.formats.isEmpty());
        EXPECT_TRUE(reading.content.data.isEmpty());
        // One answer's wait (and a little), not one per format.
        EXPECT_LT(reading.took, 2s);
        test::spinUntil([&] { return requestsTo(owner).size() >= c.asked.size(); });
        EXPECT_EQ(requestsTo(owner), c.asked);
        last = owner;
    }
    // The owner that died left the clipboard empty; a reading sees just that. It dies once it
    // gets round to the first increment being taken, which on a busy machine may be after the
    // reading gave up on it: until then it still owns the clipboard, and answers nothing.
    ASSERT_TRUE(printed(last, "dying"));
    ASSERT_TRUE(test::spinUntil([&] { return last->state() == QProcess::NotRunning; }));
    Reading after;
    EXPECT_TRUE(test::spinUntil([&] {
        after = read(reader);
        return after.content.outcome == PasteboardContent::Outcome::Read;
    })) << int(after.content.outcome);
    EXPECT_TRUE(after.content.formats.isEmpty());
}

TEST_F(X11ClipboardReading, TwentyThousandFormatsAreListedAndOnlyThePickedOneIsFetched)
{
    X11ClipboardReader reader{QByteArray()};
    ASSERT_TRUE(reader.isValid());
    QProcess *owner = hostileOwner(
        {QStringLiteral("formats"), QStringLiteral("20000"), QStringLiteral("the text")});
    const Reading reading = read(reader);
    ASSERT_EQ(reading.content.outcome, PasteboardContent::Outcome::Read);
    EXPECT_EQ(reading.content.formats.size(), 20001);
    EXPECT_EQ(reading.content.formats.first(), QStringLiteral("text/plain"));
    EXPECT_EQ(reading.content.data.value(QStringLiteral("text/plain")), "the text");
    EXPECT_EQ(reading.content.data.entries.size(), 1);
    test::spinUntil([&] { return requestsTo(owner).size() >= 2; });
    EXPECT_EQ(requestsTo(owner),
              (QStringList{QStringLiteral("TARGETS"), QStringLiteral("UTF8_STRING")}));
    EXPECT_LT(reading.took, 5s);
}

TEST_F(X11ClipboardReading, LargeContentComesInIncrementsUpToTheLimit)
{
    const qsizetype size = 3'000'000;
    QByteArray expected;
    while (expected.size() < size)
        expected += "0123456789";
    expected.truncate(size);

    X11ClipboardReader whole{QByteArray()};
    X11ClipboardReader::Limits small;
    small.formatBytes = 100'000;
    X11ClipboardReader capped(QByteArray(), small);
    hostileOwner({QStringLiteral("incr"), QString::number(size)});

    const Reading reading = read(whole);
    ASSERT_EQ(reading.content.outcome, PasteboardContent::Outcome::Read);
    const QByteArray text = reading.content.data.value(QStringLiteral("text/plain"));
    EXPECT_EQ(text.size(), size);
    EXPECT_TRUE(text == expected);

    const Reading cut = read(capped);
    ASSERT_EQ(cut.content.outcome, PasteboardContent::Outcome::Read);
    EXPECT_TRUE(cut.content.data.value(QStringLiteral("text/plain")) == expected.left(100'000));
}

// What a reading leaves unread is still taken from the owner, so that an owner that waits for
// each piece to be taken ends its transfer and serves the next program.
TEST_F(X11ClipboardReading, TheRestOfATransferLeftUnreadIsStillTakenFromItsOwner)
{
    const qsizetype size = 3'000'000;
    const std::unique_ptr<QTemporaryDir> dir = test::makeTempDir();
    const QString answer = dir->filePath(QStringLiteral("the reading was replaced"));
    struct Case {
        const char *name;
        QStringList owner;
        bool replacedWhileAnswerPending;
    };
    const Case cases[] = {
        {"past the limit", {QStringLiteral("incr"), QString::number(size)}, false},
        // The text is answered only once the reading that asked for it has ended.
        {"replaced before the answer",
         {QStringLiteral("slow-text"), answer, QString::number(size)},
         true},
    };
    X11ClipboardReader::Limits small;
    small.formatBytes = 100'000;
    small.answer = 60s; // never the reason here: the reading is replaced while it waits
    X11ClipboardReader reader(QByteArray(), small);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess *owner = hostileOwner(c.owner);
        std::atomic<bool> replaced = false;
        if (c.replacedWhileAnswerPending) {
            auto ended = std::make_shared<std::promise<PasteboardContent::Outcome>>();
            std::future<PasteboardContent::Outcome> outcome = ended->get_future();
            reader.read(
                &ClipboardCapture::formatsRead, [&] { return replaced.load(); },
                [ended](PasteboardContent content) { ended->set_value(content.outcome); });
            // Asked for the text, the owner holds its answer back; the clipboard changes then.
            ASSERT_TRUE(printed(owner, "request UTF8_STRING"));
            replaced = true;
            reader.wake();
            ASSERT_EQ(outcome.wait_for(60s), std::future_status::ready);
            EXPECT_EQ(outcome.get(), PasteboardContent::Outcome::Replaced);
            QFile(answer).open(QIODevice::WriteOnly);
        } else {
            const Reading reading = read(reader);
            ASSERT_EQ(reading.content.outcome, PasteboardContent::Outcome::Read);
            EXPECT_EQ(reading.content.data.value(QStringLiteral("text/plain")).size(), 100'000);
        }
        EXPECT_TRUE(printed(owner, "served", 20'000));
        // Served to the end, the owner answers the next reading at once.
        X11ClipboardReader whole{QByteArray()};
        const Reading again = read(whole);
        ASSERT_EQ(again.content.outcome, PasteboardContent::Outcome::Read);
        EXPECT_EQ(again.content.data.value(QStringLiteral("text/plain")).size(), size);
    }
}

// Ending the reader in the middle of a transfer lets its owner finish it, for a moment: an owner
// that writes its next piece to a window that is gone may end itself on the X error (xclip
// does), and the copy with it.
TEST_F(X11ClipboardReading, EndingInTheMiddleOfATransferLetsItsOwnerFinishIt)
{
    const std::unique_ptr<QTemporaryDir> dir = test::makeTempDir();
    const QString goOn = dir->filePath(QStringLiteral("the reading ended"));
    // Five increments; after the second was taken the owner pauses until the reading has ended,
    // then sends the rest at once.
    QProcess *owner = hostileOwner({QStringLiteral("pausing"), QStringLiteral("2"), goOn,
                                    QString::number(4 * 64 * 1024 + 100), QStringLiteral("A")});
    X11ClipboardReader::Limits limits;
    limits.answer = 60s; // never the reason here: the owner pauses until the reader is ending
    auto reader = std::make_unique<X11ClipboardReader>(QByteArray(), limits);
    auto ended = std::make_shared<std::promise<PasteboardContent::Outcome>>();
    std::future<PasteboardContent::Outcome> outcome = ended->get_future();
    reader->read(&ClipboardCapture::formatsRead, {}, [ended, goOn](PasteboardContent content) {
        ended->set_value(content.outcome);
        QFile(goOn).open(QIODevice::WriteOnly);
    });
    ASSERT_TRUE(printed(owner, "pausing"));
    reader.reset();
    ASSERT_EQ(outcome.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(outcome.get(), PasteboardContent::Outcome::Replaced);
    EXPECT_TRUE(printed(owner, "served", 20'000)) << "the owner was left in the middle";
}

// An owner that loses the clipboard and only then refuses what it still owed (as clipboard
// bridges and asynchronous owners do) must not end the reading of the next owner's content:
// neither when that reading replaced the one still waiting, nor when the owner was given up on
// long before (longer than a whole reading may take) and hangs until it loses the clipboard.
TEST_F(X11ClipboardReading, ALateRefusalOfAnEarlierRequestLeavesTheNextReadingAlone)
{
    X11ClipboardReader::Limits limits;
    limits.answer = 1s;
    limits.whole = 2s;
    X11ClipboardReader reader(QByteArray(), limits);
    for (int run = 0; run < 3; ++run) {
        for (const bool givenUp : {false, true}) {
            SCOPED_TRACE(testing::Message() << "run " << run << (givenUp ? ", given up" : ""));
            QProcess *previous =
                hostileOwner({QStringLiteral("late-refusal"), QStringLiteral("100")});
            std::atomic<bool> replaced = false;
            auto answer = std::make_shared<std::promise<PasteboardContent>>();
            std::future<PasteboardContent> first = answer->get_future();
            reader.read(
                &ClipboardCapture::formatsRead, [&] { return replaced.load(); },
                [answer](PasteboardContent content) { answer->set_value(std::move(content)); });
            ASSERT_TRUE(test::spinUntil([&] { return !requestsTo(previous).isEmpty(); }));
            if (givenUp) {
                ASSERT_EQ(first.wait_for(60s), std::future_status::ready);
                EXPECT_EQ(first.get().outcome, PasteboardContent::Outcome::NoAnswer);
                std::this_thread::sleep_for(limits.whole + 500ms);
            }
            // The next owner answers each request 300 ms late: the refusal comes first.
            hostileOwner({QStringLiteral("slow"), QStringLiteral("300"), QStringLiteral("0")});
            if (!givenUp) {
                replaced = true;
                reader.wake();
                ASSERT_EQ(first.wait_for(60s), std::future_status::ready);
                EXPECT_EQ(first.get().outcome, PasteboardContent::Outcome::Replaced);
            }

            const Reading next = read(reader);
            EXPECT_TRUE(printed(previous, "refused 1"));
            ASSERT_EQ(next.content.outcome, PasteboardContent::Outcome::Read);
            EXPECT_EQ(next.content.data.value(QStringLiteral("text/plain")),
                      "served by the hostile owner");
        }
    }
}

// Owners that hang, one after another, each with a request of its own unanswered, and then all
// answer at once, late: none of their answers is taken for the reading of the owner after them.
TEST_F(X11ClipboardReading, LateAnswersOfManyHungOwnersLeaveTheNextReadingAlone)
{
    X11ClipboardReader reader{QByteArray()};
    const std::unique_ptr<QTemporaryDir> dir = test::makeTempDir();
    const QString hungGoOn = dir->filePath(QStringLiteral("the hung owners answer"));
    const QString lastGoesOn = dir->filePath(QStringLiteral("the last owner answers"));
    // Each reading waits for its owner until the next owner takes the clipboard.
    std::shared_ptr<std::atomic<bool>> replaced;
    const auto takeOver = [&](QProcess *owner) {
        if (replaced) {
            *replaced = true;
            reader.wake();
        }
        replaced = std::make_shared<std::atomic<bool>>(false);
        auto answer = std::make_shared<std::promise<PasteboardContent>>();
        auto content = std::make_shared<std::future<PasteboardContent>>(answer->get_future());
        reader.read(
            &ClipboardCapture::formatsRead, [flag = replaced] { return flag->load(); },
            [answer](PasteboardContent read) { answer->set_value(std::move(read)); });
        EXPECT_TRUE(test::spinUntil([&] { return !requestsTo(owner).isEmpty(); }));
        return content;
    };
    QList<QProcess *> hung;
    for (int i = 0; i < 16; ++i) {
        hung.append(hostileOwner({QStringLiteral("late-answer"), hungGoOn}));
        takeOver(hung.last());
    }
    QProcess *last = hostileOwner({QStringLiteral("slow"), lastGoesOn, QStringLiteral("0"),
                                   QStringLiteral("the seventeenth's own text")});
    const std::shared_ptr<std::future<PasteboardContent>> content = takeOver(last);
    QFile(hungGoOn).open(QIODevice::WriteOnly);
    for (QProcess *owner : hung)
        EXPECT_TRUE(printed(owner, "answered 1"));
    QFile(lastGoesOn).open(QIODevice::WriteOnly);
    ASSERT_EQ(content->wait_for(60s), std::future_status::ready);
    const PasteboardContent read = content->get();
    ASSERT_EQ(read.outcome, PasteboardContent::Outcome::Read);
    EXPECT_EQ(read.formats, QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(read.data.value(QStringLiteral("text/plain")), "the seventeenth's own text");
}

// An owner that pauses in the middle of a transfer in increments, long after the reading gave up
// on it, and then goes on: its pieces are taken to the end and never enter the transfers of the
// owners after it.
TEST_F(X11ClipboardReading, APausedTransferNeverEntersTheTransfersAfterIt)
{
    X11ClipboardReader::Limits limits;
    limits.answer = 300ms;
    X11ClipboardReader reader(QByteArray(), limits);
    const qsizetype size = 600'000;
    QProcess *paused =
        hostileOwner({QStringLiteral("pausing"), QStringLiteral("2"), QStringLiteral("3000"),
                      QString::number(size), QStringLiteral("A")});
    EXPECT_EQ(read(reader).content.outcome, PasteboardContent::Outcome::NoAnswer);
    std::this_thread::sleep_for(500ms);
    // Readings while it pauses, and one in increments once it went on.
    for (const char *text : {"the second copy", "the third copy", "the fourth copy"}) {
        hostileOwner({QStringLiteral("slow"), QStringLiteral("0"), QStringLiteral("0"),
                      QString::fromLatin1(text)});
        const Reading reading = read(reader);
        ASSERT_EQ(reading.content.outcome, PasteboardContent::Outcome::Read);
        EXPECT_EQ(reading.content.data.value(QStringLiteral("text/plain")), text);
    }
    ASSERT_TRUE(printed(paused, "resumed"));
    QProcess *next =
        hostileOwner({QStringLiteral("incr"), QString::number(size), QStringLiteral("B")});
    const Reading reading = read(reader);
    ASSERT_EQ(reading.content.outcome, PasteboardContent::Outcome::Read);
    EXPECT_TRUE(reading.content.data.value(QStringLiteral("text/plain")) == QByteArray(size, 'B'));
    EXPECT_TRUE(printed(next, "served", 20'000));
    EXPECT_TRUE(printed(paused, "served", 20'000)) << "the paused owner was left waiting";
}

// Text is taken only from a reply typed as text in bytes (every piece of it, when it comes in
// increments), and ends before NUL bytes a C program ended or padded it with.
TEST_F(X11ClipboardReading, TextComesOnlyFromTextRepliesAndEndsBeforeTrailingNuls)
{
    struct Case {
        QStringList owner;
        QByteArray text; // null: no text at all
    };
    const Case cases[] = {
        {{QStringLiteral("typed"), QStringLiteral("ATOM"), QStringLiteral("32"),
          QStringLiteral("atom typed"), QStringLiteral("2")},
         QByteArray()},
        {{QStringLiteral("typed"), QStringLiteral("UTF8_STRING"), QStringLiteral("16"),
          QStringLiteral("in pairs")},
         QByteArray()},
        {{QStringLiteral("typed"), QStringLiteral("UTF8_STRING"), QStringLiteral("8"),
          QStringLiteral("NUL-ended"), QStringLiteral("1")},
         "NUL-ended"},
        {{QStringLiteral("typed"), QStringLiteral("UTF8_STRING"), QStringLiteral("8"),
          QStringLiteral("padded"), QStringLiteral("3")},
         "padded"},
        {{QStringLiteral("typed"), QStringLiteral("STRING"), QStringLiteral("8"),
          QStringLiteral("typed as Latin-1")},
         "typed as Latin-1"},
        // In increments: the first piece text in bytes, the others atoms padded with NULs.
        {{QStringLiteral("mixed-incr"), QStringLiteral("300000")}, QByteArray()},
    };
    X11ClipboardReader reader{QByteArray()};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.owner.join(QLatin1Char(' ')).toStdString());
        hostileOwner(c.owner);
        const Reading reading = read(reader);
        ASSERT_EQ(reading.content.outcome, PasteboardContent::Outcome::Read);
        EXPECT_TRUE(reading.content.formats.contains(QStringLiteral("text/plain")));
        EXPECT_EQ(reading.content.data.contains(QStringLiteral("text/plain")), !c.text.isNull());
        EXPECT_EQ(reading.content.data.value(QStringLiteral("text/plain")), c.text);
    }
}

namespace {

qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

} // namespace

// Owners may invent formats with names of any length: names that can be no format are neither
// listed nor kept, so memory stays where it was; and ending the reader never waits for names.
TEST_F(X11ClipboardReading, LongFormatNamesAreNotKeptAndEndingDoesNotWaitForThem)
{
    // 2,000 names of 60,000 characters, 16 batches of names to ask for. The X server keeps them
    // until it ends: the owners offer the same ones, on every run.
    const QStringList longNames{QStringLiteral("long-names"), QStringLiteral("2000"),
                                QStringLiteral("60000")};
    X11ClipboardReader reader{QByteArray()};
    const qint64 before = residentBytes();
    for (int owner = 0; owner < 3; ++owner) {
        SCOPED_TRACE(owner);
        const QString text = QStringLiteral("owner %1's own text").arg(owner);
        hostileOwner(longNames + QStringList{text});
        const Reading reading = read(reader);
        ASSERT_EQ(reading.content.outcome, PasteboardContent::Outcome::Read);
        EXPECT_EQ(reading.content.formats, QStringList{QStringLiteral("text/plain")});
        EXPECT_EQ(reading.content.data.value(QStringLiteral("text/plain")), text.toUtf8());
    }
    const qint64 grown = residentBytes() - before;
    std::printf("resident memory grew by %lld MB over three owners\n", grown / (1024 * 1024));
    EXPECT_LT(grown, 100LL * 1024 * 1024);

    // A new reader names them all again, asking before each batch (16 of them) whether to go on.
    // Held at the eighth of those questions (the first ones may come while it waits for the
    // list), it is ended: it names no more of them, so it never comes to pick a format.
    std::promise<void> held;
    std::once_flag holding;
    const auto hold = [&] { std::call_once(holding, [&] { held.set_value(); }); };
    std::promise<void> ending;
    const std::shared_future<void> endingBegun = ending.get_future().share();
    std::atomic<int> asked = 0;
    std::atomic<bool> picked = false;
    auto ended = std::make_shared<std::promise<PasteboardContent::Outcome>>();
    std::future<PasteboardContent::Outcome> outcome = ended->get_future();
    auto fresh = std::make_unique<X11ClipboardReader>(QByteArray());
    fresh->read(
        [&](const QStringList &) {
            picked = true; // all named
            hold();
            return QStringList{};
        },
        [&] {
            if (++asked == 8) {
                hold();
                endingBegun.wait();
            }
            return false;
        },
        [ended](PasteboardContent content) { ended->set_value(content.outcome); });
    const bool reached = held.get_future().wait_for(60s) == std::future_status::ready;
    ending.set_value();
    fresh.reset();
    ASSERT_TRUE(reached) << "the reading neither asked nor picked";
    EXPECT_FALSE(picked) << "the names were not asked for in batches that ending can stop";
    ASSERT_EQ(outcome.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(outcome.get(), PasteboardContent::Outcome::Replaced);
}

TEST_F(X11ClipboardReading, AReadingOfAReplacedContentEndsAtOnce)
{
    X11ClipboardReader::Limits limits;
    limits.answer = 30s; // never the reason here
    X11ClipboardReader reader(QByteArray(), limits);
    hostileOwner({QStringLiteral("never")});
    std::atomic<bool> replaced = false;
    auto answer = std::make_shared<std::promise<PasteboardContent>>();
    std::future<PasteboardContent> future = answer->get_future();
    QElapsedTimer timer;
    timer.start();
    reader.read(
        &ClipboardCapture::formatsRead, [&] { return replaced.load(); },
        [answer](PasteboardContent content) { answer->set_value(std::move(content)); });
    EXPECT_EQ(future.wait_for(300ms), std::future_status::timeout);
    replaced = true;
    reader.wake();
    ASSERT_EQ(future.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(future.get().outcome, PasteboardContent::Outcome::Replaced);
    EXPECT_LT(timer.elapsed(), 5000);
}

// Formats as Qt names them: text in any of the X text targets comes as UTF-8 "text/plain", and a
// browser's link stands for a URI list.
TEST_F(X11ClipboardReading, TextTargetsAndBrowserLinksAreNamedAsQtNamesThem)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        GTEST_SKIP() << "xclip is not installed";
    const QString link = QStringLiteral("https://example.com/a?b=1\nExample page");
    const QByteArray mozUrl(reinterpret_cast<const char *>(link.utf16()), link.size() * 2);
    struct Case {
        const char *target;
        QByteArray offered;
        QString format;
        QByteArray read;
    };
    const Case cases[] = {
        {"UTF8_STRING", QStringLiteral("grüße").toUtf8(), QStringLiteral("text/plain"),
         QStringLiteral("grüße").toUtf8()},
        {"STRING", QByteArray("caf\xe9"), QStringLiteral("text/plain"),
         QStringLiteral("café").toUtf8()},
        {"text/x-moz-url", mozUrl, QStringLiteral("text/uri-list"),
         "https://example.com/a?b=1\r\n"},
        {"image/png", QByteArray("\x89PNG fake", 9), QStringLiteral("image/png"),
         QByteArray("\x89PNG fake", 9)},
    };
    X11ClipboardReader reader{QByteArray()};
    QProcess *previous = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        QProcess *xclip = copyWithXclip(c.target, c.offered);
        // xclip ends when another program takes the clipboard: then the new one has it.
        if (previous) {
            ASSERT_TRUE(test::spinUntil([&] { return previous->state() == QProcess::NotRunning; }));
        }
        previous = xclip;
        ASSERT_TRUE(ownedBy(reader, c.format));
        const Reading reading = read(reader);
        ASSERT_EQ(reading.content.outcome, PasteboardContent::Outcome::Read);
        EXPECT_EQ(reading.content.data.value(c.format), c.read);
    }
}

// The increments as a common program sends them (xclip), also while another reader takes them.
TEST_F(X11ClipboardReading, LargeTextFromXclipComesWhole)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        GTEST_SKIP() << "xclip is not installed";
    const QByteArray text(4'000'000, 'x');
    own(QStringLiteral("xclip"),
        {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
         QStringLiteral("-i")},
        text);
    X11ClipboardReader reader{QByteArray()};
    ASSERT_TRUE(ownedBy(reader, QStringLiteral("text/plain")));
    const Reading reading = read(reader);
    ASSERT_EQ(reading.content.outcome, PasteboardContent::Outcome::Read);
    EXPECT_EQ(reading.content.data.value(QStringLiteral("text/plain")).size(), text.size());
}

// A copy larger than a reading keeps stays whole for every other program: the owner (xclip,
// which serves one transfer at a time and waits for each piece to be taken) is served to the
// end, pastes elsewhere give every byte, and it ends once a new copy replaces it.
TEST_F(X11ClipboardReading, ALargeCopyStaysWholeForOtherPrograms)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        GTEST_SKIP() << "xclip is not installed";
    QByteArray text;
    while (text.size() < 10'880'000)
        text += "a line of a long text\n";
    QByteArray picture("\x89PNG\r\n\x1a\n", 8);
    while (picture.size() < 12'000'000)
        picture += QByteArray::number(picture.size());
    struct Case {
        const char *target;
        QString format;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"UTF8_STRING", QStringLiteral("text/plain"), text},
        {"image/png", QStringLiteral("image/png"), picture},
    };
    X11ClipboardReader reader{QByteArray()};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        QProcess *serving = copyWithXclip(c.target, c.bytes);
        ASSERT_TRUE(ownedBy(reader, c.format));
        const Reading reading = read(reader);
        ASSERT_EQ(reading.content.outcome, PasteboardContent::Outcome::Read);
        EXPECT_EQ(reading.content.data.value(c.format).size(), 8 * 1024 * 1024 + 1);

        // xclip serves one transfer at a time and drops what other programs ask meanwhile: the
        // paste waits until the rest of the reader's transfer was taken and xclip answers again.
        ASSERT_TRUE(test::spinUntil([] {
            QProcess probe;
            probe.start(QStringLiteral("xclip"),
                        {QStringLiteral("-o"), QStringLiteral("-selection"),
                         QStringLiteral("clipboard"), QStringLiteral("-t"),
                         QStringLiteral("TARGETS")});
            const bool answered = probe.waitForFinished(1000) && probe.exitCode() == 0;
            probe.kill();
            probe.waitForFinished();
            return answered;
        })) << "xclip never answered again";
        QProcess paste;
        paste.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                              QStringLiteral("clipboard"), QStringLiteral("-t"),
                                              QString::fromLatin1(c.target)});
        ASSERT_TRUE(paste.waitForFinished(20'000)) << "another program could not paste";
        EXPECT_TRUE(paste.readAllStandardOutput() == c.bytes);

        copyWithXclip("UTF8_STRING", "the next copy");
        EXPECT_TRUE(serving->waitForFinished(20'000)) << "the replaced xclip went on serving";
    }
}

namespace {

// Whether the Debian Python can copy as a GTK 3 program (python3-gi, gir1.2-gtk-3.0).
bool gtkCopiesAvailable()
{
    QProcess probe;
    probe.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral("import gi; gi.require_version('Gtk', '3.0'); "
                                              "from gi.repository import Gtk")});
    return probe.waitForFinished(60'000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

} // namespace

// A copy is recorded as its owner's UTF8_STRING gives it: GTK serves the text/plain types with
// CR LF line ends and UTF8_STRING with the text's own. A text whose lines really end in CR LF
// keeps them, and an owner that offers only the text/plain type gives its bytes as they are.
TEST_F(X11ClipboardReading, ACopyIsRecordedAsItsOwnersUtf8StringGivesIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        GTEST_SKIP() << "xclip is not installed";
    if (!gtkCopiesAvailable())
        GTEST_SKIP() << "no GTK 3 for Python (python3-gi, gir1.2-gtk-3.0)";
    QByteArray large;
    for (int line = 0; large.size() < 300'000; ++line)
        large += "line " + QByteArray::number(line) + " of a long copy\n";
    large.truncate(300'000);
    struct Case {
        const char *owner; // "GTK", else the target xclip offers
        QByteArray text;
    };
    const Case cases[] = {
        {"GTK", "alpha\nbeta\ngamma\n"},
        {"GTK", large},
        {"UTF8_STRING", "alpha\r\nbeta\r\ngamma\r\n"},
        {"text/plain;charset=utf-8", "alpha\nbeta\r\ngamma\n"},
    };
    X11ClipboardReader reader{QByteArray()};
    QProcess *previous = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.owner << ", " << c.text.size() << " bytes");
        QProcess *owner = nullptr;
        if (QByteArray(c.owner) == "GTK") {
            owner = own(QStringLiteral("/usr/bin/python3"),
                        {qEnvironmentVariable("WM_SOURCE_DIR") +
                         QStringLiteral("/tests/support/gtk_clipboard_owner.py")},
                        c.text);
            ASSERT_TRUE(printed(owner, "owning"));
        } else {
            owner = copyWithXclip(c.owner, c.text);
        }
        // Each owner ends when the next one takes the clipboard: then the next one has it.
        if (previous) {
            ASSERT_TRUE(test::spinUntil([&] { return previous->state() == QProcess::NotRunning; }));
        }
        previous = owner;
        const std::optional<QByteArray> recorded = readAndRecordText(reader);
        ASSERT_TRUE(recorded);
        EXPECT_TRUE(*recorded == c.text) << recorded->size() << " bytes recorded";
    }
}

// An owner that lists UTF8_STRING beside text/plain;charset=utf-8 but refuses it still has its
// copy recorded, from the charset target; one that serves both is recorded with UTF8_STRING's
// bytes, the charset target never asked for.
TEST_F(X11ClipboardReading, ACopyWhoseUtf8StringIsRefusedIsRecordedFromItsCharsetTarget)
{
    struct Case {
        QStringList owner;
        QByteArray recorded;
        QStringList asked; // the conversions asked for after TARGETS, in order
    };
    const QString charset = QStringLiteral("text/plain;charset=utf-8");
    const QString utf8 = QStringLiteral("UTF8_STRING");
    const Case cases[] = {
        {{QStringLiteral("charset"), QStringLiteral("alpha\nbeta\ngamma\n\n")},
         "alpha\nbeta\ngamma\n\n",
         {utf8, charset}},
        {{QStringLiteral("charset"), QStringLiteral("from the charset target"),
          QStringLiteral("from UTF8_STRING")},
         "from UTF8_STRING",
         {utf8}},
    };
    X11ClipboardReader reader{QByteArray()};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.owner.join(QLatin1Char(' ')).toStdString());
        QProcess *owner = hostileOwner(c.owner);
        EXPECT_EQ(readAndRecordText(reader), c.recorded);
        // Each request is printed before it is answered: all of them are on their way.
        QStringList asked;
        test::spinUntil([&] {
            asked = requestsTo(owner);
            asked.removeAll(QStringLiteral("TARGETS"));
            return asked.size() >= c.asked.size();
        });
        EXPECT_EQ(asked, c.asked);
    }
}

// An owner that refuses a target (or gives no text from it) and never answers the one asked after
// it loses only that one: what the reading already has is recorded, once, and the targets after
// it are still asked. The silent conversion is left behind: answered after the reading (in
// increments), it is taken to its end. A silent first target still ends the reading, as from a
// silent owner. After each, another program still pastes from the owner, and a plain copy after
// it is recorded once.
TEST_F(X11ClipboardReading, AFallBackTargetThatStaysSilentCostsOnlyItself)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        GTEST_SKIP() << "xclip is not installed";
    const std::unique_ptr<QTemporaryDir> dir = test::makeTempDir();
    const QString lateAnswer = dir->filePath(QStringLiteral("STRING is answered"));
    const QByteArray png("\x89PNG\r\n\x1a\n not decoded", 20);
    const auto bytes = [](const char *type, const QByteArray &data) -> QString {
        return QString::fromLatin1(type) + QLatin1Char(':') + QString::fromLatin1(data.toHex());
    };
    using Outcome = PasteboardContent::Outcome;
    struct Case {
        const char *name;
        QStringList offers; // target, answer, ... as `wrenmantle-hostile-clipboard-owner offers`
        Outcome outcome;
        std::optional<ClipboardItem> recorded;
        QStringList asked;  // the conversions asked for after TARGETS, in order
        const char *pasted; // the target another program pastes afterwards, served as...
        QByteArray pastedBytes;
    };
    const ClipboardItem picture{ClipboardKind::Image, {}, {}, png};
    const QString utf8 = QStringLiteral("UTF8_STRING");
    const QString string = QStringLiteral("STRING");
    const QString image = QStringLiteral("image/png");
    const Case cases[] = {
        {"UTF8_STRING refused, STRING silent",
         {image, bytes("image/png", png), utf8, QStringLiteral("refuse"), string,
          QStringLiteral("silent")},
         Outcome::Read,
         picture,
         {image, utf8, string},
         "image/png",
         png},
        {"UTF8_STRING no text, STRING silent",
         {image, bytes("image/png", png), utf8, bytes("ATOM", "atom"), string,
          QStringLiteral("silent")},
         Outcome::Read,
         picture,
         {image, utf8, string},
         "image/png",
         png},
        {"UTF8_STRING refused, STRING silent, TEXT served",
         {utf8, QStringLiteral("refuse"), string, QStringLiteral("silent"), QStringLiteral("TEXT"),
          bytes("TEXT", "plain words")},
         Outcome::Read,
         ClipboardItem{ClipboardKind::Text, {}, {}, "plain words"},
         {utf8, string, QStringLiteral("TEXT")},
         "TEXT",
         "plain words"},
        {"UTF8_STRING refused, STRING answered after the reading",
         {image, bytes("image/png", png), utf8, QStringLiteral("refuse"), string,
          QStringLiteral("late:") + lateAnswer + QStringLiteral(":300000")},
         Outcome::Read,
         picture,
         {image, utf8, string},
         "image/png",
         png},
        {"the picture silent",
         {image, QStringLiteral("silent"), utf8, bytes("UTF8_STRING", "words")},
         Outcome::NoAnswer,
         std::nullopt,
         {image},
         "UTF8_STRING",
         "words"},
        {"UTF8_STRING silent",
         {image, bytes("image/png", png), utf8, QStringLiteral("silent"), string,
          bytes("STRING", "words")},
         Outcome::NoAnswer,
         std::nullopt,
         {image, utf8},
         "image/png",
         png},
    };
    X11ClipboardReader::Limits limits;
    limits.answer = 2s;
    X11ClipboardReader reader(QByteArray(), limits);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess *owner = hostileOwner(QStringList{QStringLiteral("offers")} + c.offers);
        const Recorded recorded = readAndRecord(reader);
        EXPECT_EQ(int(recorded.outcome), int(c.outcome));
        if (c.recorded) {
            EXPECT_EQ(recorded.items.size(), 1);
            if (!recorded.items.isEmpty()) {
                EXPECT_EQ(recorded.items.first().kind, c.recorded->kind);
                EXPECT_TRUE(recorded.items.first().data == c.recorded->data)
                    << recorded.items.first().data.toHex().toStdString();
            }
        } else {
            EXPECT_TRUE(recorded.items.isEmpty());
        }
        QStringList asked;
        test::spinUntil([&] {
            asked = requestsTo(owner);
            asked.removeAll(QStringLiteral("TARGETS"));
            return asked.size() >= c.asked.size();
        });
        EXPECT_EQ(asked.join(QLatin1Char(' ')).toStdString(),
                  c.asked.join(QLatin1Char(' ')).toStdString());
        if (c.offers.join(QLatin1Char(' ')).contains(QLatin1String("late:"))) {
            // The owner answers now, in increments, to a window the reader left: they are taken
            // to their end.
            QFile(lateAnswer).open(QIODevice::WriteOnly);
            EXPECT_TRUE(printed(owner, "served")) << "the late answer was left waiting";
        }
        EXPECT_TRUE(test::xclipClipboard(QString::fromLatin1(c.pasted)) == c.pastedBytes);

        const QByteArray plain = QByteArray("a plain copy after ") + c.name;
        copyWithXclip("UTF8_STRING", plain);
        ASSERT_TRUE(test::spinUntil([&] { return owner->state() == QProcess::NotRunning; }));
        EXPECT_EQ(readAndRecordText(reader), plain);
        EXPECT_EQ(test::xclipClipboard(QStringLiteral("UTF8_STRING")), plain);
    }
}

// Text is read as the type of the owner's answer says, whatever target was asked: UTF8_STRING as
// UTF-8, STRING as Latin-1, compound text as Latin-1 only when it switches to no other character
// set (no escape sequence, no C1 control), TEXT only when it is ASCII, an answer typed as the
// text/plain type asked for as its bytes are. Any other answer is no text: the next target is
// asked, and with none left nothing is recorded, never other characters. After each, another
// program still pastes the first answer from the owner.
TEST_F(X11ClipboardReading, TextIsReadAsTheTypeOfTheAnswerSays)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        GTEST_SKIP() << "xclip is not installed";
    const QByteArray japanese = QStringLiteral("日本語 café … naïve").toUtf8();
    // 日本語 in compound text: JIS X 0208 designated to the right half, then Latin-1 again.
    const QByteArray compoundJapanese("\x1b$)B\xc6\xfc\xcb\xdc\xb8\xec\x1b-A caf\xe9");
    // The same in 7-bit ISO 2022 (JIS X 0208 in the left half), all of it ASCII bytes.
    const QByteArray sevenBitJapanese("\x1b$BF|K\\8l\x1b(B cafe");
    const QByteArray latin1("caf\xe9 na\xefve\n");
    const QByteArray latin1AsUtf8 = QStringLiteral("café naïve\n").toUtf8();
    struct Answer {
        const char *asked;
        const char *answered; // the answer's type; null: refused
        QByteArray bytes;
    };
    struct Case {
        QList<Answer> answers; // the targets listed, in order, and their answers
        QByteArray recorded;   // null: nothing recorded
    };
    const Case cases[] = {
        {{{"UTF8_STRING", nullptr, {}}, {"TEXT", "UTF8_STRING", japanese}}, japanese},
        {{{"TEXT", "UTF8_STRING", japanese}}, japanese},
        {{{"STRING", "UTF8_STRING", japanese}}, japanese},
        {{{"UTF8_STRING", "STRING", latin1}}, latin1AsUtf8},
        {{{"STRING", "STRING", latin1}}, latin1AsUtf8},
        {{{"TEXT", "STRING", latin1}}, latin1AsUtf8},
        {{{"UTF8_STRING", nullptr, {}}, {"COMPOUND_TEXT", "COMPOUND_TEXT", compoundJapanese}},
         QByteArray()},
        {{{"COMPOUND_TEXT", "COMPOUND_TEXT", compoundJapanese}}, QByteArray()},
        {{{"COMPOUND_TEXT", "COMPOUND_TEXT",
           "a CSI \x9b"
           "1m b"}},
         QByteArray()},
        {{{"COMPOUND_TEXT", "COMPOUND_TEXT", latin1}}, latin1AsUtf8},
        {{{"TEXT", "COMPOUND_TEXT", compoundJapanese}, {"COMPOUND_TEXT", "COMPOUND_TEXT", latin1}},
         latin1AsUtf8},
        {{{"TEXT", "TEXT", "plain ASCII\n"}}, "plain ASCII\n"},
        {{{"TEXT", "TEXT", latin1}}, QByteArray()},
        {{{"TEXT", "TEXT", sevenBitJapanese}}, QByteArray()},
        {{{"text/plain;charset=utf-8", "text/plain;charset=utf-8", japanese}}, japanese},
        {{{"text/plain", "text/plain", japanese}}, japanese},
    };
    X11ClipboardReader reader{QByteArray()};
    for (const Case &c : cases) {
        QStringList offers{QStringLiteral("offers")};
        testing::Message trace;
        for (const Answer &answer : c.answers) {
            offers << QString::fromLatin1(answer.asked)
                   << (answer.answered ? QString::fromLatin1(answer.answered) + QLatin1Char(':') +
                                             QString::fromLatin1(answer.bytes.toHex())
                                       : QStringLiteral("refuse"));
            trace << answer.asked << " answered "
                  << (answer.answered ? answer.answered : "(refused)") << " "
                  << answer.bytes.toHex().toStdString() << "; ";
        }
        SCOPED_TRACE(trace);
        hostileOwner(offers);
        const Recorded recorded = readAndRecord(reader);
        EXPECT_EQ(int(recorded.outcome), int(PasteboardContent::Outcome::Read));
        EXPECT_EQ(recorded.items.size(), c.recorded.isNull() ? 0 : 1);
        if (!recorded.items.isEmpty()) {
            EXPECT_EQ(recorded.items.first().kind, ClipboardKind::Text);
            EXPECT_TRUE(recorded.items.first().data == c.recorded)
                << "recorded " << recorded.items.first().data.toHex().toStdString();
        }
        const Answer &served = c.answers.last();
        EXPECT_TRUE(test::xclipClipboard(QString::fromLatin1(served.asked)) == served.bytes);
    }
}

// A transfer a reading gave up in the middle is taken to its end with no reading after it: the
// pieces its owner sent while a later reading waited for a reply are taken before the reader
// sleeps. The owner sends small pieces as fast as they are taken, and three copies replace it.
TEST_F(X11ClipboardReading, ATransferGivenUpIsTakenToItsEndWithNoReadingAfterIt)
{
    X11ClipboardReader reader{QByteArray()};
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        QProcess *givenUp = hostileOwner(
            {QStringLiteral("pieces"), QStringLiteral("64"), QStringLiteral("300000")});
        auto replaced = std::make_shared<std::atomic<bool>>(false);
        auto answer = std::make_shared<std::promise<PasteboardContent>>();
        std::future<PasteboardContent> first = answer->get_future();
        reader.read(
            &ClipboardCapture::formatsRead, [replaced] { return replaced->load(); },
            [answer](PasteboardContent content) { answer->set_value(std::move(content)); });
        ASSERT_TRUE(printed(givenUp, "request UTF8_STRING"));
        for (int copy = 0; copy < 3; ++copy) {
            const QString text = QStringLiteral("copy %1 after a transfer given up").arg(copy);
            hostileOwner({QStringLiteral("slow"), QStringLiteral("0"), QStringLiteral("0"), text});
            if (copy == 0) {
                *replaced = true;
                reader.wake();
                ASSERT_EQ(first.wait_for(60s), std::future_status::ready);
                EXPECT_EQ(first.get().outcome, PasteboardContent::Outcome::Replaced);
            }
            const Reading reading = read(reader);
            ASSERT_EQ(reading.content.outcome, PasteboardContent::Outcome::Read);
            EXPECT_EQ(reading.content.data.value(QStringLiteral("text/plain")), text.toUtf8());
        }
        ASSERT_TRUE(printed(givenUp, "served")) << "the owner of the given-up transfer waits";
    }
}

// A transfer left behind is taken to its end however long it lasts, also past the time a whole
// reading may take.
TEST_F(X11ClipboardReading, ATransferLeftBehindIsTakenToItsEndHoweverLongItLasts)
{
    X11ClipboardReader::Limits limits;
    limits.whole = 1s;
    limits.formatBytes = 100'000;
    X11ClipboardReader reader(QByteArray(), limits);
    // 30 increments of 64 KiB, each 100 ms after the last was taken: 3 s.
    QProcess *owner = hostileOwner(
        {QStringLiteral("paced"), QStringLiteral("100"), QString::number(30 * 64 * 1024)});
    const Reading reading = read(reader);
    ASSERT_EQ(reading.content.outcome, PasteboardContent::Outcome::Read);
    EXPECT_EQ(reading.content.data.value(QStringLiteral("text/plain")).size(), 100'000);
    EXPECT_TRUE(printed(owner, "served")) << "the owner was left in the middle";
}

// An owner whose increments never end, taken for as long as they come, holds up neither the
// readings after it nor the reader's end.
TEST_F(X11ClipboardReading, IncrementsWithoutEndHoldUpNoReadingAndNotTheEnd)
{
    X11ClipboardReader::Limits limits;
    limits.formatBytes = 100'000;
    auto reader = std::make_unique<X11ClipboardReader>(QByteArray(), limits);
    hostileOwner({QStringLiteral("pieces"), QStringLiteral("4096"), QStringLiteral("endless")});
    const Reading cut = read(*reader);
    ASSERT_EQ(cut.content.outcome, PasteboardContent::Outcome::Read);
    EXPECT_EQ(cut.content.data.value(QStringLiteral("text/plain")).size(), 100'000);
    for (const char *text : {"the second copy", "the third copy", "the fourth copy"}) {
        hostileOwner({QStringLiteral("slow"), QStringLiteral("0"), QStringLiteral("0"),
                      QString::fromLatin1(text)});
        const Reading reading = read(*reader);
        ASSERT_EQ(reading.content.outcome, PasteboardContent::Outcome::Read);
        EXPECT_EQ(reading.content.data.value(QStringLiteral("text/plain")), text);
    }
    std::future<void> ended = std::async(std::launch::async, [&] { reader.reset(); });
    EXPECT_EQ(ended.wait_for(60s), std::future_status::ready) << "the reader did not end";
}
