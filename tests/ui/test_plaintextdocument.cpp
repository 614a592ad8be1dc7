#include "support/testhelpers.h"
#include "ui/plaintextdocument.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace wm {
namespace {

// A view shown one text after another keeps only the document on screen: the ones it showed
// before are gone, however many there were, so memory does not grow with each text; the one on
// screen goes with the view.
TEST(PlainTextDocumentTest, AViewKeepsOnlyTheDocumentItShows)
{
    auto owned = std::make_unique<QPlainTextEdit>();
    QPlainTextEdit &view = *owned;
    QList<QPointer<QTextDocument>> shown;
    for (int i = 0; i < 4; ++i) {
        const QString text = QStringLiteral("text %1\nsecond line").arg(i);
        std::unique_ptr<QTextDocument> built = test::waitForResult(
            PlainTextDocument::build(text, view.font(), view.document()->documentMargin()));
        ASSERT_TRUE(built);
        shown.append(built.get());
        PlainTextDocument::install(&view, std::move(built));
        EXPECT_EQ(view.document(), shown.last().data());
        EXPECT_EQ(view.toPlainText(), text);
        for (qsizetype earlier = 0; earlier + 1 < shown.size(); ++earlier)
            EXPECT_TRUE(shown[earlier].isNull()) << "document " << earlier << " after " << i;
    }
    owned.reset();
    EXPECT_TRUE(shown.last().isNull());
}

} // namespace
} // namespace wm
