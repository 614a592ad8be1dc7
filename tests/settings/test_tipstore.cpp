/*
 * Tests TipStore, which loads tip products and runs purchases and incoming transactions through a
 * TipBackend, and SupportDeveloperPresenter, which turns the store's state into what the tip sheet
 * shows. FakeTipBackend is steered through its fields: a cleared productsAnswer makes a load fail,
 * hold keeps a request pending until release(), purchaseAnswer or purchaseFailure decide a
 * purchase, and deliver() feeds transactions from outside a purchase. The fake also counts
 * requests and lists the transactions the store finished. Every test builds its own fixture, so no
 * store or backend state carries between tests. All sentences are compared in Simplified Chinese.
 */
#include "core/localizedtext.h"
#include "settings/support/supportdeveloperpresenter.h"
#include "settings/support/nostoretipbackend.h"
#include "settings/support/tipstore.h"
#include "support/faketipbackend.h"
#include "support/testhelpers.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace wm;
using test::FakeTipBackend;
using test::waitForResult;

namespace {

// The three tip IDs the store offers, always listed in the order small, medium, large.
const QString small = QStringLiteral("org.wrenmantle.Wrenmantle.tip.small");
const QString medium = QStringLiteral("org.wrenmantle.Wrenmantle.tip.medium");
const QString large = QStringLiteral("org.wrenmantle.Wrenmantle.tip.large");

// A test product titled with the last dot-separated part of its ID, for example "small". It has no
// subtitle and a "¥6" price, which the accessible label "small，¥6，单次打赏" below is built from.
TipProduct product(const QString &id, TipProductType type = TipProductType::consumable)
{
    return TipProduct{id, type, id.section(QLatin1Char('.'), -1), QString(), QStringLiteral("¥6")};
}

// A verified transaction for the given product, in production unless told otherwise.
TipVerification verified(quint64 id, const QString &productID = small,
                         TipEnvironment environment = TipEnvironment::production)
{
    TipVerification v;
    v.verified = true;
    v.transaction.id = id;
    v.transaction.productID = productID;
    v.transaction.environment = environment;
    return v;
}

// The sentences are compared in their Chinese source form.
struct ChineseTexts {
    ChineseTexts() { L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")}); }
    ~ChineseTexts() { L10n::setPreferredLanguagesOverride(std::nullopt); }
};

// texts is the first member, so the language override is set before the backend and store are
// built and is cleared only after they are destroyed.
struct Fixture {
    ChineseTexts texts;
    std::shared_ptr<FakeTipBackend> backend = std::make_shared<FakeTipBackend>();
    TipStore store{backend};

    QStringList ids() const
    {
        QStringList out;
        for (const TipProduct &p : store.products())
            out.append(p.id);
        return out;
    }
    // Sets the backend's answer, then waits for a full load, so the store's list reflects it on
    // return.
    void load(QList<TipProduct> answer)
    {
        backend->productsAnswer = std::move(answer);
        waitForResult(store.loadProducts());
    }
};

} // namespace

TEST(TipStoreTest, ProductsFollowTheFixedOrderAndOnlyConsumableTips)
{
    Fixture f;
    // The answer is out of order, carries a foreign ID and repeats medium. The store keeps one of
    // each known ID in the fixed order.
    f.load({product(medium), product(large), product(small),
            product(QStringLiteral("org.example.other")), product(medium)});
    EXPECT_EQ(f.ids(), (QStringList{small, medium, large}));
    EXPECT_TRUE(f.store.hasLoaded());
    EXPECT_FALSE(f.store.isLoading());

    // A new load replaces the list, and the non-consumable small is dropped.
    f.load({product(large), product(small, TipProductType::nonConsumable)});
    EXPECT_EQ(f.ids(), (QStringList{large}));
}

TEST(TipStoreTest, FailedLoadEmptiesTheListCancelledLoadKeepsIt)
{
    Fixture f;
    f.load({product(small)});
    // A cleared answer makes the load fail: the list empties, the error sentence appears, and
    // hasLoaded stays true.
    f.backend->productsAnswer.reset();
    waitForResult(f.store.loadProducts());
    EXPECT_TRUE(f.store.products().isEmpty());
    EXPECT_EQ(f.store.error(), QStringLiteral("暂时无法连接商店，请稍后重试。"));
    EXPECT_FALSE(f.store.isLoading());
    EXPECT_TRUE(f.store.hasLoaded());

    f.load({product(small), product(large)});
    ASSERT_EQ(f.ids().size(), 2);
    // The held load would answer with an empty list. Cancelling it before release keeps both
    // earlier products and sets no error.
    f.backend->productsAnswer = QList<TipProduct>{};
    f.backend->hold = true;
    CancellationToken token;
    auto load = f.store.loadProducts(token);
    EXPECT_TRUE(f.store.isLoading());
    token.cancel();
    f.backend->release();
    waitForResult(std::move(load));
    EXPECT_EQ(f.ids().size(), 2);
    EXPECT_FALSE(f.store.error());
    EXPECT_FALSE(f.store.isLoading());
}

TEST(TipStoreTest, LoadDuringALoadOrAPurchaseChangesNothing)
{
    Fixture f;
    f.load({product(small)});
    f.backend->hold = true;
    auto buying = f.store.purchase(product(small));
    ASSERT_EQ(f.store.purchasingProductID(), small);
    QSignalSpy loaded(&f.store, &TipStore::hasLoadedChanged);
    // A load while a purchase is pending returns without asking the backend: the request count
    // stays at the first load's one, and hasLoadedChanged never fires.
    waitForResult(f.store.loadProducts());
    EXPECT_EQ(f.backend->productRequests, 1);
    EXPECT_EQ(loaded.count(), 0);
    // Set before release, so the held purchase finishes as cancelled by the user.
    f.backend->purchaseAnswer.kind = TipPurchaseResult::Kind::userCancelled;
    f.backend->release();
    waitForResult(std::move(buying));
    EXPECT_EQ(f.store.message(), QStringLiteral("已取消打赏。"));
    EXPECT_FALSE(f.store.purchasingProductID());
}

// Each purchase outcome and the sentence it leaves.
TEST(TipStoreTest, PurchaseOutcomes)
{
    struct Case {
        const char *name;
        TipPurchaseResult::Kind kind;
        std::optional<TipVerification> verification;
        std::optional<TipBackendError::Kind> failure;
        std::optional<QString> message;
        std::optional<QString> error;
        QList<quint64> finished;
    };
    TipVerification revoked = verified(7);
    revoked.transaction.revocationDate = QDateTime::currentDateTimeUtc();
    TipVerification unverified = verified(8);
    unverified.verified = false;
    // Only verified transactions are finished, including a revoked one. Sandbox and xcode share
    // the test-purchase sentence. A thrown userCancelled reads like a cancel, and any other thrown
    // error gives the failure sentence.
    const QList<Case> cases{
        {"production", TipPurchaseResult::Kind::success, verified(1), {}, QStringLiteral("谢谢你的支持。"), {}, {1}},
        {"sandbox", TipPurchaseResult::Kind::success, verified(2, small, TipEnvironment::sandbox), {}, QStringLiteral("测试打赏已完成，没有实际扣款。"), {}, {2}},
        {"xcode", TipPurchaseResult::Kind::success, verified(3, small, TipEnvironment::xcode), {}, QStringLiteral("测试打赏已完成，没有实际扣款。"), {}, {3}},
        {"revoked", TipPurchaseResult::Kind::success, revoked, {}, QStringLiteral("这笔打赏已撤销或退款。"), {}, {7}},
        {"unverified", TipPurchaseResult::Kind::success, unverified, {}, {}, QStringLiteral("商店的购买凭证尚未通过验证，暂不能确认打赏结果。"), {}},
        {"cancelled", TipPurchaseResult::Kind::userCancelled, {}, {}, QStringLiteral("已取消打赏。"), {}, {}},
        {"pending", TipPurchaseResult::Kind::pending, {}, {}, QStringLiteral("正在等待商店确认，确认后会自动更新。"), {}, {}},
        {"other", TipPurchaseResult::Kind::other, {}, {}, {}, QStringLiteral("购买状态尚未确认，请稍后查看。"), {}},
        {"thrown cancel", TipPurchaseResult::Kind::other, {}, TipBackendError::Kind::userCancelled, QStringLiteral("已取消打赏。"), {}, {}},
        {"thrown failure", TipPurchaseResult::Kind::other, {}, TipBackendError::Kind::other, {}, QStringLiteral("打赏未完成，请检查商店账户和网络后重试。"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.load({product(small)});
        f.backend->purchaseAnswer = TipPurchaseResult{c.kind, c.verification};
        // When set, the fake fails the purchase with this error kind instead of giving the answer
        // above.
        f.backend->purchaseFailure = c.failure;
        waitForResult(f.store.purchase(product(small)));
        EXPECT_EQ(f.store.message(), c.message);
        EXPECT_EQ(f.store.error(), c.error);
        EXPECT_EQ(f.backend->finished, c.finished);
        EXPECT_FALSE(f.store.purchasingProductID());
    }
}

TEST(TipStoreTest, AProductNotOfferedIsNotBought)
{
    Fixture f;
    f.load({product(small)});
    // large was not in the loaded list, so the store sets its error and never calls the backend's
    // purchase.
    waitForResult(f.store.purchase(product(large)));
    EXPECT_EQ(f.store.error(), QStringLiteral("这个打赏选项暂不可用，请刷新后重试。"));
    EXPECT_EQ(f.backend->purchases, 0);
}

TEST(TipStoreTest, OneTransactionFromEverySourceIsFinishedAndReportedOnce)
{
    Fixture f;
    // Transaction 42 arrives from the unfinished list twice, from two start calls, from the
    // purchase and from three deliveries. It is still finished only once.
    f.backend->unfinished = {verified(42), verified(42)};
    QSignalSpy messages(&f.store, &TipStore::messageChanged);
    f.store.start();
    f.store.start();
    ASSERT_TRUE(test::spinUntil([&] { return !f.backend->finished.isEmpty(); }));
    f.load({product(small)});
    f.backend->purchaseAnswer = TipPurchaseResult{TipPurchaseResult::Kind::success, verified(42)};
    waitForResult(f.store.purchase(product(small)));
    for (int i = 0; i < 3; ++i)
        f.backend->deliver(verified(42));
    // A later transaction shows the queue is drained before asserting on the earlier one.
    f.backend->deliver(verified(43, medium));
    // 43 is delivered last, so seeing it finished means the queued copies of 42 before it were
    // handled.
    ASSERT_TRUE(test::spinUntil([&] { return f.backend->finished.size() == 2; }));
    EXPECT_EQ(f.backend->finished, (QList<quint64>{42, 43}));
    // The purchase clears the message once; each handled transaction sets it once.
    EXPECT_EQ(messages.count(), 3);
    EXPECT_EQ(f.store.message(), QStringLiteral("谢谢你的支持。"));
}

TEST(TipStoreTest, TransactionsOfOtherProductsOrKindsAreIgnored)
{
    Fixture f;
    f.store.start();
    // A foreign product, its unverified copy and a non-consumable small are all ignored. Only
    // transaction 9 is finished, and it sets one message.
    TipVerification other = verified(5, QStringLiteral("org.example.other"));
    TipVerification otherUnverified = other;
    otherUnverified.verified = false;
    TipVerification nonConsumable = verified(6);
    nonConsumable.transaction.productType = TipProductType::nonConsumable;
    QSignalSpy messages(&f.store, &TipStore::messageChanged);
    QSignalSpy errors(&f.store, &TipStore::errorChanged);
    f.backend->deliver(other);
    f.backend->deliver(otherUnverified);
    f.backend->deliver(nonConsumable);
    f.backend->deliver(verified(9));
    ASSERT_TRUE(test::spinUntil([&] { return !f.backend->finished.isEmpty(); }));
    EXPECT_EQ(f.backend->finished, (QList<quint64>{9}));
    EXPECT_EQ(messages.count(), 1);
    EXPECT_EQ(errors.count(), 0); // no error was shown: the tip's success has none to clear
}

// The Linux build's store front: nothing on offer, nothing ever reported as paid.
TEST(TipStoreTest, TheBuildsOwnStoreFrontOffersNothingAndReportsNoPayment)
{
    ChineseTexts texts;
    // The store front that offers no products and answers no purchase with a payment.
    auto backend = std::make_shared<NoStoreTipBackend>();
    TipStore store(backend);
    store.start();
    waitForResult(store.loadProducts());
    EXPECT_TRUE(store.products().isEmpty());
    EXPECT_FALSE(store.error());
    SupportDeveloperPresenter presenter(store);
    EXPECT_EQ(presenter.productArea(), SupportDeveloperPresenter::ProductArea::empty);
    EXPECT_EQ(presenter.statusTitle(), QStringLiteral("打赏暂未开放"));
    EXPECT_EQ(presenter.statusDescription(),
              QStringLiteral("当前商店还没有可购买的打赏选项，感谢你的心意。"));
    waitForResult(store.purchase(product(small)));
    // A purchase against this backend never produces the thank-you sentence.
    EXPECT_NE(store.message(), QStringLiteral("谢谢你的支持。"));
}

TEST(SupportDeveloperPresenterTest, ProductAreaStatesInOrder)
{
    Fixture f;
    SupportDeveloperPresenter p(f.store);
    // Before any load the product area shows loading.
    EXPECT_EQ(p.productArea(), SupportDeveloperPresenter::ProductArea::loading);
    f.backend->productsAnswer.reset();
    waitForResult(f.store.loadProducts());
    EXPECT_EQ(p.productArea(), SupportDeveloperPresenter::ProductArea::failed);
    EXPECT_EQ(p.statusTitle(), QStringLiteral("暂时无法加载打赏选项"));
    EXPECT_EQ(p.statusDescription(), QStringLiteral("暂时无法连接商店，请稍后重试。"));
    EXPECT_FALSE(p.errorUnderList()); // shown on the card instead
    EXPECT_TRUE(p.retryEnabled());

    // Once products load, the area shows the list.
    f.load({product(small), product(medium)});
    EXPECT_EQ(p.productArea(), SupportDeveloperPresenter::ProductArea::list);
    EXPECT_EQ(SupportDeveloperPresenter::rowAccessibleLabel(f.store.products().first()),
              QStringLiteral("small，¥6，单次打赏"));

    // A reload keeps the list on screen with its rows disabled.
    f.backend->hold = true;
    auto reload = f.store.loadProducts();
    EXPECT_EQ(p.productArea(), SupportDeveloperPresenter::ProductArea::list);
    EXPECT_FALSE(p.rowsEnabled());
    f.backend->release();
    waitForResult(std::move(reload));

    // While one purchase runs every row is disabled and only that row spins.
    auto buying = f.store.purchase(f.store.products().at(1));
    EXPECT_FALSE(p.rowsEnabled());
    // Only the second product's row shows the spinner, and the first row does not.
    EXPECT_TRUE(p.rowShowsSpinner(f.store.products().at(1)));
    EXPECT_FALSE(p.rowShowsSpinner(f.store.products().at(0)));
    // The purchase fails with a backend error, and its sentence appears under the list.
    f.backend->purchaseFailure = TipBackendError::Kind::other;
    f.backend->release();
    waitForResult(std::move(buying));
    EXPECT_EQ(p.errorUnderList(), QStringLiteral("打赏未完成，请检查商店账户和网络后重试。"));
}

TEST(SupportDeveloperPresenterTest, ClosingTheSheetCancelsItsLoadOnly)
{
    Fixture f;
    f.load({product(small)});
    f.backend->hold = true;
    f.backend->productsAnswer = QList<TipProduct>{};
    {
        SupportDeveloperPresenter p(f.store);
        // appeared starts a load, which stays pending while the fake is held, and closed cancels
        // it. The store outlives the presenter, so the cancelled load's empty answer must leave
        // the one-product list in place.
        p.appeared();
        EXPECT_TRUE(f.store.isLoading());
        p.closed();
    }
    f.backend->release();
    ASSERT_TRUE(test::spinUntil([&] { return !f.store.isLoading(); }));
    EXPECT_EQ(f.store.products().size(), 1); // the cancelled load kept the list
}
