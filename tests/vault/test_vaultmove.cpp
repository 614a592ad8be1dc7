// Where the move sheet offers to put entries, and in which order.
#include "vault/browser/vaultmovedestinations.h"
#include "vault/browser/vaultmovepresenter.h"
#include "vaultbrowserfixture.h"

#include <QSignalSpy>

namespace wm {
namespace {

QStringList texts(const QList<VaultMoveDestination> &destinations)
{
    QStringList result;
    for (const VaultMoveDestination &destination : destinations)
        result.append(destination.folder ? destination.pathText : QStringLiteral("<root>"));
    return result;
}

class VaultMove : public test::VaultBrowserFixture {};

TEST_F(VaultMove, FoldersAreListedByPathTextInScalarOrder)
{
    const VaultEntry a = folder("A");
    folder("B", a.id);
    const VaultEntry b = folder("B");
    folder("b1", b.id);
    for (const QString &name :
         {QStringLiteral("中"), QString::fromUtf8("\xF0\xA0\x80\x80"), QStringLiteral("｡"),
          QStringLiteral("e\u0301x"), QStringLiteral("f")})
        folder(name);
    const VaultEntry file = item("top.txt");

    VaultMovePresenter sheet(*m_store, {file.id});
    EXPECT_EQ(texts(sheet.destinations()),
              (QStringList{"<root>", "A", "A / B", "B", "B / b1", "f", QStringLiteral("\u00E9x"),
                           QStringLiteral("中"), QStringLiteral("｡"),
                           QString::fromUtf8("\xF0\xA0\x80\x80")}));

    // Moving A hides A and its child only.
    VaultMovePresenter movingA(*m_store, {a.id});
    EXPECT_EQ(texts(movingA.destinations()).mid(0, 4),
              (QStringList{"<root>", "B", "B / b1", "f"}));
    EXPECT_EQ(movingA.destinations().size(), sheet.destinations().size() - 2);
}

TEST_F(VaultMove, APickHandsTheDestinationOnExceptWhileTheStoreIsBusy)
{
    const VaultEntry a = folder("A");
    const VaultEntry file = item("top.txt");
    VaultMovePresenter sheet(*m_store, {file.id});
    QSignalSpy picked(&sheet, &VaultMovePresenter::picked);
    QSignalSpy dismissed(&sheet, &VaultMovePresenter::dismissed);

    m_store->setIsBusy(true);
    EXPECT_FALSE(sheet.listEnabled());
    sheet.choose(a.id);
    EXPECT_EQ(picked.count(), 0);
    sheet.cancel();
    EXPECT_EQ(dismissed.count(), 1);
    m_store->setIsBusy(false);

    sheet.choose(std::nullopt);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).value<std::optional<QUuid>>(), std::nullopt);
    EXPECT_EQ(dismissed.count(), 2);

    // A folder made while the sheet is open shows up at once.
    folder("New");
    EXPECT_EQ(texts(sheet.destinations()), (QStringList{"<root>", "A", "New"}));
}

// The rule as a pure function: ties keep index order, a missing parent ends the path, and a
// damaged index with a parent cycle does not hold the walk.
TEST(VaultMoveDestinationsRule, OrderTiesAndDamagedParents)
{
    using test::makeEntry;
    VaultEntry slashName = makeEntry("A / B", VaultKind::Folder);
    VaultEntry a = makeEntry("A", VaultKind::Folder);
    VaultEntry b = makeEntry("B", VaultKind::Folder, a.id);
    VaultEntry orphan = makeEntry("O", VaultKind::Folder, QUuid::createUuid());
    VaultEntry loopOne = makeEntry("L1", VaultKind::Folder);
    VaultEntry loopTwo = makeEntry("L2", VaultKind::Folder, loopOne.id);
    loopOne.parentID = loopTwo.id;
    VaultEntry file = makeEntry("Z", VaultKind::File);
    const QList<VaultEntry> entries{slashName, a, b, orphan, loopOne, loopTwo, file};

    const VaultMoveDestinations rule(entries);
    const QList<VaultMoveDestination> offered = rule.offered({file.id});
    ASSERT_EQ(offered.size(), 7);
    EXPECT_EQ(offered[1].folder, a.id);
    EXPECT_EQ(offered[2].folder, slashName.id); // same text as A / B, earlier in the index
    EXPECT_EQ(offered[3].folder, b.id);
    EXPECT_EQ(rule.pathText(orphan), QStringLiteral("O"));
    EXPECT_FALSE(rule.canMoveInto(b, {a.id}));
    EXPECT_TRUE(rule.canMoveInto(a, {b.id}));
    EXPECT_FALSE(rule.canMoveInto(loopOne, {loopTwo.id}));
}

} // namespace
} // namespace wm
