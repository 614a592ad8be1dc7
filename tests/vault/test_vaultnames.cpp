/*
 * Checks the naming and ordering rules of VaultStore and VaultDisk on in-memory values, without
 * touching files. The tests cover how a free name is found among taken ones and which names are
 * refused. They also cover how a type identifier maps to a VaultKind, how a selection is reduced
 * to its top entries and expanded to subtrees, and the two sort orders. Taken names are held as
 * VaultStore::nameKey values in a UsedNames set, and uniqueName both reads and adds to that set.
 * One set shared across calls therefore keeps a batch from reusing a name.
 */
#include "vault/vaultdisk.h"
#include "vault/vaultstore.h"
#include "vaulttesthelpers.h"

#include <gtest/gtest.h>

using namespace wm;

namespace {

class VaultNames : public ::testing::Test {
protected:
    // Refusals are compared as literal text, so the source language is set first.
    void SetUp() override { test::useSourceLanguage(); }
};

TEST_F(VaultNames, FreeNameAmongTakenNames)
{
    struct Case {
        QStringList taken;
        QString proposed;
        QString expected;
    };
    const QString longStem(251, QLatin1Char('x')); // 251 + ".txt" = 255 bytes
    // nameKey ignores case and accents, so "report.PDF" blocks "Report.pdf" and "résumé" blocks
    // "Resume". The counter goes before the last extension only, and the long case drops four x's,
    // from 251 to 247, so " (2)" fits within 255 bytes.
    const Case cases[] = {
        {{"report.PDF"}, "Report.pdf", "Report (2).pdf"},
        {{"report.PDF", "Report (2).pdf"}, "Report.pdf", "Report (3).pdf"},
        {{"Notes"}, "Notes", "Notes (2)"},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar (2).gz"},
        {{"résumé"}, "Resume", "Resume (2)"},
        {{"other.txt"}, "Résumé.TXT", "Résumé.TXT"}, // free: keeps its own case and accents
        {{".hidden"}, ".hidden", ".hidden (2)"},     // a leading dot is no extension
        {{longStem + ".txt"}, longStem + ".txt", QString(247, 'x') + " (2).txt"},
        {{}, QString::fromUtf8("e\xcc\x81"), QString::fromUtf8("\xc3\xa9")}, // composed
    };
    for (const Case &c : cases) {
        VaultStore::UsedNames used;
        for (const QString &name : c.taken)
            used.insert(VaultStore::nameKey(name));
        const QString chosen = VaultStore::uniqueName(c.proposed, used);
        EXPECT_EQ(chosen, c.expected) << c.proposed.toStdString();
        EXPECT_LE(chosen.toUtf8().size(), 255);
        // uniqueName records its choice in used, and the next call relies on that.
        EXPECT_TRUE(used.contains(VaultStore::nameKey(chosen)));
    }
}

TEST_F(VaultNames, OneBatchReservesEachChosenName)
{
    VaultStore::UsedNames used{VaultStore::nameKey("A.TXT")};
    // Each call adds its result to used, so the same proposal gets (2) and then (3).
    EXPECT_EQ(VaultStore::uniqueName("a.txt", used), "a (2).txt");
    EXPECT_EQ(VaultStore::uniqueName("a.txt", used), "a (3).txt");
}

TEST_F(VaultNames, RefusalsOfTheFreeName)
{
    VaultStore::UsedNames used{VaultStore::nameKey("x")};
    // With x and (2) through (100001) all taken, the search stops with a refusal instead of going
    // on.
    for (int n = 2; n <= 100'001; ++n)
        used.insert(VaultStore::nameKey(QStringLiteral("x (%1)").arg(n)));
    EXPECT_EQ(test::appErrorMessage([&] { VaultStore::uniqueName("x", used); }), "同名项目过多。");
    // A name made only of spaces fails the name rule, which raises its own message.
    EXPECT_EQ(test::appErrorMessage([&] { VaultStore::uniqueName("   ", used); }),
              "名称不能为空，也不能包含路径或控制字符。");
}

TEST_F(VaultNames, SafeNameRule)
{
    struct Case {
        QString name;
        bool ok;
    };
    // 255 one-byte characters pass and 256 fail, matching the 255-byte cap checked above.
    const Case cases[] = {
        {QString(255, 'a'), true},
        {QString(256, 'a'), false},
        {" spaced ", true},
        {"   ", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"a\\b", false},
        {"tab\there", false},
        {QString::fromUtf8("zero\xe2\x80\x8bwidth"), false}, // U+200B is a format character
        // The joiners of emoji sequences and Persian names pass; other format characters
        // (a right-to-left override, a byte-order mark) and a name of joiners only do not.
        {QString::fromUtf8("family \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d"
                           "\xf0\x9f\x91\xa7.txt"),
         true},
        {QString::fromUtf8("\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xb1\xd9\x88\xd9\x85.txt"), true},
        {QString::fromUtf8("photo\xe2\x80\xaegpj.exe"), false},
        {QString::fromUtf8("b\xef\xbb\xbf" "om"), false},
        {QString::fromUtf8("\xe2\x80\x8d\xe2\x80\x8c"), false},
        {QString::fromUtf8("\xe6\x96\x87\xe4\xbb\xb6.txt"), true},
    };
    for (const Case &c : cases) {
        const QString message = test::appErrorMessage([&] { VaultDisk::safeName(c.name); });
        EXPECT_EQ(message.isEmpty(), c.ok) << c.name.toStdString();
    }
    // A passing name comes back unchanged, with its outer spaces kept.
    EXPECT_EQ(VaultDisk::safeName(" spaced "), " spaced ");
}

TEST_F(VaultNames, KindFromTypeIdentifier)
{
    // HTML is text but maps to File, so only plain text and Markdown give Text here.
    const std::pair<QString, VaultKind> cases[] = {
        {"public.url", VaultKind::Link},
        {"public.plain-text", VaultKind::Text},
        {"net.daringfireball.markdown", VaultKind::Text},
        {"public.html", VaultKind::File}, // text, but not plain text
        {"public.png", VaultKind::Image},
        {"com.apple.quicktime-movie", VaultKind::Video},
        {"public.mpeg-4", VaultKind::Video},
        {"com.adobe.pdf", VaultKind::File},
        {"com.example.unknown", VaultKind::File},
    };
    for (const auto &[identifier, kind] : cases)
        EXPECT_EQ(VaultStore::kind(identifier), kind) << identifier.toStdString();
}

TEST_F(VaultNames, SelectionsAndTheirSubtrees)
{
    const VaultEntry root = test::makeEntry("root", VaultKind::Folder);
    const VaultEntry inner = test::makeEntry("inner", VaultKind::Folder, root.id);
    const VaultEntry deep = test::makeEntry("deep.txt", VaultKind::Text, inner.id);
    const VaultEntry loose = test::makeEntry("loose.txt");
    // Children listed before their parents: the closure must not depend on index order.
    const QList<VaultEntry> entries{deep, loose, inner, root};

    // deep is dropped because its ancestor root is also chosen. The expected order, loose then
    // root, is their order in entries.
    const auto top = VaultStore::topLevelEntries({deep.id, root.id, loose.id}, entries);
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0].id, loose.id);
    EXPECT_EQ(top[1].id, root.id);
    // The subtree holds the chosen ids and every descendant reached through parent links, and a
    // leaf yields only itself.
    EXPECT_EQ(VaultStore::subtree({root.id}, entries), (QSet<QUuid>{root.id, inner.id, deep.id}));
    EXPECT_EQ(VaultStore::subtree({deep.id}, entries), QSet<QUuid>{deep.id});

    // An empty selection is refused, and so is one naming an id absent from entries even when its
    // other ids are valid.
    for (const QSet<QUuid> &bad : {QSet<QUuid>{}, QSet<QUuid>{QUuid::createUuid(), root.id}})
        EXPECT_EQ(test::appErrorMessage([&] { VaultStore::topLevelEntries(bad, entries); }),
                  "请选择仍存在的收藏。");
    // requireFolder refuses an id that names a file and accepts an empty optional.
    EXPECT_EQ(test::appErrorMessage([&] { VaultStore::requireFolder(loose.id, entries); }),
              "目标文件夹已不存在。");
    EXPECT_EQ(test::appErrorMessage([&] { VaultStore::requireFolder(std::nullopt, entries); }), "");
}

TEST_F(VaultNames, DisplayAndExportOrders)
{
    QList<VaultEntry> entries{test::makeEntry("File 10"), test::makeEntry("a"),
                              test::makeEntry("Zeta", VaultKind::Folder), test::makeEntry("B"),
                              test::makeEntry("File 2")};
    QList<VaultEntry> display = entries;
    // Display puts folders first, then compares without case and reads digits as numbers, so File
    // 2 comes before File 10.
    VaultStore::sortForDisplay(display);
    QStringList names;
    for (const VaultEntry &entry : display)
        names.append(entry.name);
    EXPECT_EQ(names, (QStringList{"Zeta", "a", "B", "File 2", "File 10"}));

    QList<VaultEntry> exported = entries;
    // Export uses plain character order, with capitals before lowercase and "File 10" before "File
    // 2", and gives folders no precedence.
    VaultStore::sortForExport(exported);
    names.clear();
    for (const VaultEntry &entry : exported)
        names.append(entry.name);
    EXPECT_EQ(names, (QStringList{"B", "File 10", "File 2", "Zeta", "a"}));
}

} // namespace
