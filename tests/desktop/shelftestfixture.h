#pragma once

// A quick shelf over a real vault and a note file in a temporary folder.
#include "desktop/shelf/quickshelfmodel.h"
#include "support/testhelpers.h"
#include "vault/vaultstore.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace wm::test {

class ShelfFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = makeTempDir();
        notePath = dir->filePath(QStringLiteral("App/Scratchpad/note.txt"));
        vault = std::make_unique<VaultStore>(dir->filePath(QStringLiteral("Vault")));
    }

    // The model; `delay` is the wait before the delayed write (an hour: never in a test).
    QuickShelfModel &makeModel(std::chrono::milliseconds delay = std::chrono::hours(1))
    {
        model = std::make_unique<QuickShelfModel>(QuickShelfModel::Environment{
            ScratchNote(notePath), vault.get(),
            [this](const QList<QUrl> &urls, std::function<void()> onDismiss) {
                previewed.append(urls);
                dismissPreview = std::move(onDismiss);
            },
            delay});
        return *model;
    }

    void writeNote(const QByteArray &bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(notePath).absolutePath()));
        QFile file(notePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QByteArray noteOnDisk() const
    {
        QFile file(notePath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A small file in the temporary folder, as a file URL.
    QUrl makeFile(const QString &name, const QByteArray &content = "content")
    {
        const QString path = dir->filePath(QStringLiteral("in/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return QUrl::fromLocalFile(path);
    }

    bool waitUntilIdle() { return spinUntil([&] { return !model->busy(); }); }

    std::unique_ptr<QTemporaryDir> dir;
    QString notePath;
    std::unique_ptr<VaultStore> vault;
    std::unique_ptr<QuickShelfModel> model;
    QList<QUrl> previewed;
    std::function<void()> dismissPreview;
};

} // namespace wm::test
