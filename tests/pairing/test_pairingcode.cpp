// The pairing code sheet: the QR code (read back with ZXing) is exactly the pairing link, the
// copy button puts the same link on the clipboard marked as a secret, and the sheet's states.
#include "app/pairing/pairingcodepresenter.h"
#include "app/pairing/pairingcodeview.h"
#include "app/pairing/receivermodelpairing.h"
#include "core/clipboardcapture.h"
#include "core/localizedtext.h"
#include "pairingfakes.h"
#include "qrdecode.h"
#include "receiver/receivertesthelpers.h"
#include "receiver/screens/receiversheets.h"
#include "support/receivermodeltestaccess.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace wm {
namespace {

class PairingCode : public ::testing::Test {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    test::ReceiverFixture fixture;
};

struct LinkCase {
    const char *name;
    const char *receiverName;
    const char *relay; // empty: local network only
};

// Short and long links (a relay address and a long Chinese name make the code denser).
const LinkCase linkCases[] = {
    {"local only", "Studio", ""},
    {"relay", "Studio", "https://relay.example.org"},
    {"long name", "王小明的 Linux 工作站（客厅里的那一台，带两块显示器和一个很长的名字）",
     "https://relay.example.org"},
};

TEST_F(PairingCode, CodeInTheSheetReadsBackAsExactlyThePairingLink)
{
    for (const LinkCase &c : linkCases) {
        SCOPED_TRACE(c.name);
        const QString relay = QString::fromUtf8(c.relay);
        const PairingConfiguration pairing = PairingConfiguration::makeNew(
            QString::fromUtf8(c.receiverName),
            relay.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl(relay)));
        auto model = fixture.makeModel(pairing);
        test::CallLog log;
        test::FakePairingOperations operations(*model, log);
        ReceiverSheets sheets(*model);
        PairingCodePresenter presenter(*model, sheets, operations);

        // The bitmap the presenter makes, at level M.
        const auto decoded = test::decodeQR(presenter.codeImage());
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->text, pairing.pairingURL());
        EXPECT_EQ(decoded->ecLevel, QStringLiteral("M"));

        // And what the sheet actually draws: the white card with the stretched code.
        PairingCodeView view(presenter);
        view.show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(view.codeCard()->isVisible());
        EXPECT_EQ(view.codeCard()->size(), QSize(234 + 36, 234 + 36));
        const auto drawn = test::decodeQR(view.codeCard()->grab().toImage(), 0);
        ASSERT_TRUE(drawn.has_value());
        EXPECT_EQ(drawn->text, pairing.pairingURL());
    }
}

TEST_F(PairingCode, CopyPutsTheSameLinkOnTheClipboardAsAConcealedSecret)
{
    const PairingConfiguration pairing =
        PairingConfiguration::makeNew(QStringLiteral("Studio"), QUrl("https://relay.example.org"));
    auto model = fixture.makeModel(pairing);
    ReceiverModelTestAccess(*model).setCopiedID(QUuid::createUuid());
    ReceiverModelPairing operations(*model);
    ReceiverSheets sheets(*model);
    PairingCodePresenter presenter(*model, sheets, operations);
    PairingCodeView view(presenter);
    EXPECT_EQ(view.copyButton()->text(), QStringLiteral("复制配对码"));

    view.copyButton()->click();

    const PasteboardBundle &clipboard = fixture.pasteboard.bundle();
    EXPECT_EQ(QString::fromUtf8(clipboard.value(QStringLiteral("text/plain;charset=utf-8"))),
              pairing.pairingURL());
    EXPECT_EQ(QString::fromUtf8(clipboard.value(QStringLiteral("text/plain"))),
              pairing.pairingURL());
    EXPECT_TRUE(clipboard.contains(QStringLiteral("org.nspasteboard.ConcealedType")));
    EXPECT_EQ(clipboard.value(QStringLiteral("x-kde-passwordManagerHint")), "secret");
    EXPECT_FALSE(model->copiedID().has_value());
    EXPECT_EQ(view.copyButton()->text(), QStringLiteral("配对码已复制"));

    // What the recording poll would read of it: skipped, so no history entry can come of it.
    const ClipboardCaptureResult read = ClipboardCapture::capture(
        fixture.pasteboard, fixture.pasteboard.changeCount(), QStringLiteral("Studio"));
    EXPECT_EQ(read.kind, ClipboardCaptureResult::Kind::Ignored);

    // A second press copies again; the title stays.
    view.copyButton()->click();
    EXPECT_EQ(fixture.pasteboard.writeCount, 2);
    EXPECT_EQ(view.copyButton()->text(), QStringLiteral("配对码已复制"));
}

TEST_F(PairingCode, WithoutAPairingTheSheetHasNoCodeAndCopyLeavesTheClipboardAlone)
{
    auto model = fixture.makeModel(std::nullopt);
    ReceiverModelPairing operations(*model);
    ReceiverSheets sheets(*model);
    PairingCodePresenter presenter(*model, sheets, operations);
    PairingCodeView view(presenter);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.codeCard()->isVisible());

    view.copyButton()->click();
    EXPECT_EQ(fixture.pasteboard.writeCount, 0);
    EXPECT_EQ(view.copyButton()->text(), QStringLiteral("配对码已复制"));

    // A pairing made while the sheet is open shows at once.
    ReceiverModelTestAccess(*model).setConfiguration(
        PairingConfiguration::makeNew(QStringLiteral("Studio"), std::nullopt));
    EXPECT_TRUE(view.codeCard()->isVisible());
}

TEST_F(PairingCode, DoneAndCloseBothEndThePresentationAndAFreshSheetStartsOver)
{
    auto model =
        fixture.makeModel(PairingConfiguration::makeNew(QStringLiteral("S"), std::nullopt));
    test::CallLog log;
    test::FakePairingOperations operations(*model, log);
    ReceiverSheets sheets(*model);
    sheets.setShowPairing(true);
    {
        PairingCodePresenter presenter(*model, sheets, operations);
        PairingCodeView view(presenter);
        view.copyButton()->click();
        view.doneButton()->click();
        EXPECT_FALSE(sheets.showPairing());
    }
    sheets.setShowPairing(true);
    PairingCodePresenter again(*model, sheets, operations);
    EXPECT_EQ(again.copyTitle(), QStringLiteral("复制配对码"));
    again.dismiss();
    EXPECT_FALSE(sheets.showPairing());
    EXPECT_EQ(log.calls, QStringList{QStringLiteral("copyPairingLink")});
}

} // namespace
} // namespace wm
