/*
 * Builds a real VaultStore in a fresh temporary folder for each test, beside a src folder where
 * source files are written. Helpers add files, folders and saved items by running store tasks to
 * their end, and look entries up again by id.
 */
#pragma once

#include "vault/vaultstore.h"
#include "vaulttesthelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

namespace wm::test {

// A real store in a temporary folder, with helpers that change it and wait for the change.
class VaultBrowserFixture : public ::testing::Test {
protected:
    // Makes the temporary folder before the store, since the store's path lies inside it.
    void SetUp() override
    {
        useSourceLanguage();
        m_temp = makeTempDir();
        m_src = m_temp->path() + "/src";
        QDir().mkpath(m_src);
        m_store = std::make_unique<VaultStore>(m_temp->path() + "/Vault");
    }
    QUrl file(const QString &name, const QByteArray &bytes = "data")
    {
        // Creates missing parent folders so that names with slashes, such as "a/b.txt", can be
        // written.
        QDir().mkpath(QFileInfo(m_src + "/" + name).absolutePath());
        writeBytes(m_src + "/" + name, bytes);
        return QUrl::fromLocalFile(m_src + "/" + name);
    }
    VaultEntry folder(const QString &name, std::optional<QUuid> parent = std::nullopt)
    {
        auto made = outcome(m_store->createFolder(name, parent));
        EXPECT_TRUE(made.error.isEmpty()) << made.error.toStdString();
        return *made.value;
    }
    VaultEntry item(const QString &name, std::optional<QUuid> parent = std::nullopt)
    {
        // Writes the file under src first, then saves it into the store.
        auto saved = outcome(m_store->save(file(name), parent));
        EXPECT_TRUE(saved.error.isEmpty()) << saved.error.toStdString();
        return *saved.value;
    }
    VaultEntry entry(const QUuid &id) const
    {
        for (const VaultEntry &candidate : m_store->entries())
            if (candidate.id == id)
                return candidate;
        // An unknown id gives a default-constructed entry rather than failing.
        return {};
    }
    // Polls the store's busy flag through spinUntil and returns its result.
    bool waitIdle() { return spinUntil([this] { return !m_store->isBusy(); }); }

    std::unique_ptr<QTemporaryDir> m_temp;
    QString m_src;
    std::unique_ptr<VaultStore> m_store;
};

} // namespace wm::test
