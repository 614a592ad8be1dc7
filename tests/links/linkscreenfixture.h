#pragma once

// The link screens over the real public-link models of the link model fixture (an owner with a
// sharing identity, a receiver without one) and the fake sharing service on 127.0.0.1; the file
// manager and the share menu are recorded.
#include "core/localizedtext.h"
#include "linkmodelfixture.h"
#include "platform/filemanagerrevealing.h"
#include "platform/sharemenu.h"

namespace wm::test {

class RecordingFileManager : public FileManagerRevealing {
public:
    void reveal(const QString &path) override { revealed.append(path); }
    QStringList revealed;
};

class LinkScreenFixture : public LinkModelFixture {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
        LinkModelFixture::SetUp();
    }
    void TearDown() override
    {
        // A transfer a test started ends before the models go.
        spinUntil([this] { return !owner->busy() && !receiver->busy(); }, 120000);
        L10n::setPreferredLanguagesOverride(std::nullopt);
    }

    platform::ShareMenuOpener shareMenu()
    {
        return [this](QObject *, QList<platform::ShareItem> items,
                      std::function<void(platform::ShareOutcome)> ended) {
            shared.append(items);
            ended(shareOutcome);
        };
    }

    RecordingFileManager files;
    QList<platform::ShareItem> shared;
    platform::ShareOutcome shareOutcome;
};

} // namespace wm::test
