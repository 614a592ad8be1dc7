// The clip code against the real X11 clipboard, with xclip as the other application.
#include "core/clipboardcapture.h"
#include "core/clipboardwriter.h"
#include "core/localizedtext.h"
#include "platform/qtpasteboard.h"
#include "support/testhelpers.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace wm;

namespace {

// Who owns the clipboard, asked over a connection of the test's own: Qt's events stay where
// they are meanwhile.
xcb_window_t clipboardOwnerNow()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 9, "CLIPBOARD"), nullptr);
    xcb_window_t owner = XCB_NONE;
    if (atom) {
        xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        owner = reply ? reply->owner : xcb_window_t(XCB_NONE);
        std::free(reply);
    }
    std::free(atom);
    xcb_disconnect(connection);
    return owner;
}

class ClipboardX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("WM_TEST_SESSION"))
            GTEST_SKIP() << "needs the X11 test session";
    }
    void TearDown() override
    {
        // xclip keeps serving the selection until it loses it; end the ones we started.
        // When one of them still owns the clipboard, its exit is announced as a clipboard
        // change: wait for that notice here, so it never lands in the next test's counts.
        QClipboard *clipboard = QGuiApplication::clipboard();
        const bool xclipOwns = !m_processes.isEmpty() && !clipboard->ownsClipboard() &&
                               !clipboard->mimeData()->formats().isEmpty();
        QSignalSpy changed(clipboard, &QClipboard::changed);
        for (QProcess *process : m_processes) {
            process->kill();
            process->waitForFinished(60'000);
            delete process;
        }
        if (xclipOwns) {
            EXPECT_TRUE(wm::test::spinUntil([&] {
                return changed.count() > 0 && clipboard->mimeData()->formats().isEmpty();
            }));
        }
    }

    // Starts xclip in the foreground owning the clipboard with the given target and content.
    void offerWithXclip(const QString &target, const QByteArray &content)
    {
        auto *process = new QProcess;
        m_processes.append(process);
        process->start(QStringLiteral("xclip"),
                       {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                        QStringLiteral("clipboard"), QStringLiteral("-t"), target,
                        QStringLiteral("-i")});
        ASSERT_TRUE(process->waitForStarted(60'000));
        process->write(content);
        process->closeWriteChannel();
    }

    // Runs `xclip -o` for a target while our event loop keeps serving the selection.
    QByteArray readWithXclip(const QString &target)
    {
        QProcess process;
        process.start(QStringLiteral("xclip"),
                      {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                       QStringLiteral("-t"), target, QStringLiteral("-o")});
        if (!process.waitForStarted(60'000))
            return {};
        const bool done =
            wm::test::spinUntil([&] { return process.state() == QProcess::NotRunning; });
        if (!done) {
            process.kill();
            process.waitForFinished(60'000);
            return {};
        }
        return process.readAllStandardOutput();
    }

    QList<QProcess *> m_processes;
};

// Works on any clipboard Qt offers (also offscreen): our own write counts once, a change made
// past us counts too, and UTF-8 text is also offered as plain text for X11 programs.
TEST(QtPasteboardTest, ChangeCountAndBundleRoundTrip)
{
    QtPasteboard pasteboard;
    const qint64 start = pasteboard.changeCount();
    PasteboardBundle bundle;
    bundle.set(QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("Grüße").toUtf8());
    bundle.set(QStringLiteral("application/x-wm-test"), "raw");
    ASSERT_TRUE(pasteboard.write(bundle));
    EXPECT_EQ(pasteboard.changeCount(), start + 1);
    EXPECT_EQ(pasteboard.data(QStringLiteral("application/x-wm-test")), "raw");
    EXPECT_EQ(pasteboard.data(QStringLiteral("text/plain")), QStringLiteral("Grüße").toUtf8());
    EXPECT_TRUE(pasteboard.formats().contains(QStringLiteral("text/plain;charset=utf-8")));

    QGuiApplication::clipboard()->setText(QStringLiteral("set past the layer"));
    wm::test::spinUntil([&] { return pasteboard.changeCount() == start + 2; });
    EXPECT_EQ(pasteboard.changeCount(), start + 2);
    EXPECT_EQ(pasteboard.read().value(QStringLiteral("text/plain")), "set past the layer");
}

TEST_F(ClipboardX11Test, CapturesWhatAnotherProgramCopied)
{
    QtPasteboard pasteboard;
    const qint64 start = pasteboard.changeCount();

    offerWithXclip(QStringLiteral("UTF8_STRING"), QStringLiteral("héllo 世界").toUtf8());
    ASSERT_TRUE(wm::test::spinUntil([&] {
        return pasteboard.changeCount() != start &&
               pasteboard.formats().contains(QStringLiteral("text/plain"));
    }));
    ClipboardCaptureResult result =
        ClipboardCapture::capture(pasteboard, pasteboard.changeCount(), QStringLiteral("我的 Mac"));
    ASSERT_EQ(result.kind, ClipboardCaptureResult::Kind::Payload);
    ASSERT_EQ(result.payload->items.size(), 1);
    EXPECT_EQ(result.payload->items.first().kind, ClipboardKind::Text);
    EXPECT_EQ(result.payload->items.first().data, QStringLiteral("héllo 世界").toUtf8());

    auto dir = wm::test::makeTempDir();
    const QString first = dir->filePath(QStringLiteral("one.txt"));
    const QString second = dir->filePath(QStringLiteral("two words.png"));
    for (const auto &[path, bytes] :
         {std::pair{first, QByteArray("first")}, std::pair{second, QByteArray("second")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const qint64 beforeFiles = pasteboard.changeCount();
    offerWithXclip(QStringLiteral("text/uri-list"),
                   QUrl::fromLocalFile(first).toEncoded() + "\r\n" +
                       QUrl::fromLocalFile(second).toEncoded() + "\r\n");
    ASSERT_TRUE(wm::test::spinUntil([&] {
        return pasteboard.changeCount() != beforeFiles &&
               pasteboard.formats().contains(QStringLiteral("text/uri-list"));
    }));
    result =
        ClipboardCapture::capture(pasteboard, pasteboard.changeCount(), QStringLiteral("我的 Mac"));
    ASSERT_EQ(result.kind, ClipboardCaptureResult::Kind::Payload);
    const QList<ClipboardItem> &items = result.payload->items;
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].name, QStringLiteral("one.txt"));
    EXPECT_EQ(items[0].data, "first");
    EXPECT_EQ(items[1].name, QStringLiteral("two words.png"));
    EXPECT_EQ(items[1].typeIdentifier, QStringLiteral("public.png"));
    EXPECT_EQ(items[1].data, "second");
}

// The content comes from the clipboard's owner at once, while the notice that another program
// took the clipboard waits until the event loop runs: a read can show a copy the count does not
// include yet. Once whenSettled() calls back, that copy is counted.
TEST_F(ClipboardX11Test, SettlingCountsACopyAlreadySeenInTheContent)
{
    QtPasteboard pasteboard;
    offerWithXclip(QStringLiteral("UTF8_STRING"), "first");
    ASSERT_TRUE(wm::test::spinUntil(
        [&] { return pasteboard.data(QStringLiteral("text/plain")) == "first"; }));
    wm::test::spinUntil([] { return false; }, 200); // every notice of that copy handled
    const qint64 counted = pasteboard.changeCount();

    offerWithXclip(QStringLiteral("UTF8_STRING"), "second");
    // xclip takes the clipboard once it has its input, which this waits for without the loop.
    ASSERT_TRUE(m_processes.last()->waitForBytesWritten(60'000));
    // Read without running the event loop, as the capture reads.
    QElapsedTimer waited;
    waited.start();
    while (pasteboard.data(QStringLiteral("text/plain")) != "second" && waited.elapsed() < 60'000)
        QThread::msleep(5);
    ASSERT_EQ(pasteboard.data(QStringLiteral("text/plain")), "second");
    ASSERT_EQ(pasteboard.changeCount(), counted); // the notice is still waiting

    QObject context;
    std::optional<qint64> countWhenSettled;
    pasteboard.whenSettled(&context, [&] { countWhenSettled = pasteboard.changeCount(); });
    ASSERT_TRUE(wm::test::spinUntil([&] { return countWhenSettled.has_value(); }));
    EXPECT_GT(*countWhenSettled, counted);
}

// Another program takes the clipboard just before ours writes, while Qt still goes by a time
// from before that: the server refuses our write. The write says so, the clipboard is not taken
// for ours (Qt's own record claims it is), and what is read is the other program's content.
TEST_F(ClipboardX11Test, AWriteTheServerRefusedLeavesTheClipboardToItsOwner)
{
    QtPasteboard pasteboard;
    PasteboardBundle first;
    first.set(QStringLiteral("text/plain;charset=utf-8"), "ours first");
    ASSERT_TRUE(pasteboard.write(first));
    EXPECT_TRUE(pasteboard.ownsClipboard());
    wm::test::spinUntil([] { return false; }, 200);
    const xcb_window_t ours = clipboardOwnerNow();

    QThread::msleep(50);
    offerWithXclip(QStringLiteral("UTF8_STRING"), "the other program's copy");
    ASSERT_TRUE(m_processes.last()->waitForBytesWritten(60'000));
    QElapsedTimer waited;
    waited.start();
    while (clipboardOwnerNow() == ours && waited.elapsed() < 60'000)
        QThread::msleep(5);
    ASSERT_NE(clipboardOwnerNow(), ours);

    PasteboardBundle refused;
    refused.set(QStringLiteral("text/plain;charset=utf-8"), "written too late");
    EXPECT_FALSE(pasteboard.write(refused));
    EXPECT_FALSE(pasteboard.ownsClipboard());
    // The notices of the other program's copy arrive; a reading begun before them would be
    // given up as replaced.
    wm::test::spinUntil([] { return false; }, 300);

    std::optional<PasteboardContent> content;
    pasteboard.readContent(&ClipboardCapture::formatsRead,
                           [&](PasteboardContent read) { content = std::move(read); });
    ASSERT_TRUE(wm::test::spinUntil([&] { return content.has_value(); }));
    ASSERT_EQ(content->outcome, PasteboardContent::Outcome::Read);
    EXPECT_EQ(content->data.value(QStringLiteral("text/plain")), "the other program's copy");
}

TEST_F(ClipboardX11Test, StoredClipIsWhatOtherProgramsPaste)
{
    QtPasteboard pasteboard;
    auto dir = wm::test::makeTempDir();
    ClipboardPayload payload;
    payload.id = QUuid::createUuid();
    payload.createdAt = QDateTime::currentDateTimeUtc();
    payload.sourceDevice = QStringLiteral("Pixel");
    payload.items = {
        {ClipboardKind::File, QStringLiteral("report.txt"), QStringLiteral("public.plain-text"),
         "r"},
        {ClipboardKind::Text, QStringLiteral("文字"), QStringLiteral("public.utf8-plain-text"),
         QStringLiteral("Grüße aus 北京").toUtf8()},
        {ClipboardKind::Text, QStringLiteral("文字"), QStringLiteral("public.utf8-plain-text"),
         "and a second text"},
    };
    // Both texts paste, one per line.
    const QByteArray texts = QStringLiteral("Grüße aus 北京\nand a second text").toUtf8();
    const qint64 before = pasteboard.changeCount();
    const ReceivedClip row = ClipboardWriter::write(payload, pasteboard, dir->path());
    EXPECT_EQ(pasteboard.changeCount(), before + 1);

    EXPECT_EQ(readWithXclip(QStringLiteral("UTF8_STRING")), texts);
    const QByteArray stored =
        QUrl::fromLocalFile(ClipboardWriter::clipFolder(dir->path(), payload.id) + "/0/report.txt")
            .toEncoded();
    EXPECT_EQ(readWithXclip(QStringLiteral("text/uri-list")), stored + "\r\n");
    EXPECT_EQ(readWithXclip(QStringLiteral("x-special/gnome-copied-files")), "copy\n" + stored);

    // Serving those requests is not a change of the clipboard: our own write counted once.
    wm::test::spinUntil([] { return false; }, 300);
    EXPECT_EQ(pasteboard.changeCount(), before + 1);

    // Another program takes the clipboard over: the count moves and our content is gone.
    offerWithXclip(QStringLiteral("UTF8_STRING"), "someone else");
    ASSERT_TRUE(wm::test::spinUntil([&] {
        return pasteboard.changeCount() > before + 1 &&
               pasteboard.data(QStringLiteral("text/plain")) == "someone else";
    }));
    ClipboardWriter::copyToPasteboard(row, pasteboard, dir->path());
    EXPECT_EQ(readWithXclip(QStringLiteral("UTF8_STRING")), texts);
}

} // namespace
