#pragma once

#include "receiver/devicefilesendports.h"

#include <QPointer>

namespace wm {

class PublicLinkModel;

// The public-link model as the device file send queue uses it: its links, busy mark and error,
// and the two ways to a ready link, each answering the failure with its cause so the queue can
// tell what waiting may cure (a transport failure, a 5xx or 429 answer, a busy refusal).
class PublicLinkFileSendLinks : public DeviceFileLinkModel {
    Q_OBJECT
public:
    explicit PublicLinkFileSendLinks(PublicLinkModel &links, QObject *parent = nullptr);

    bool busy() const override;
    std::optional<QString> error() const override;
    QList<LocalPublicLink> links() const override;
    void reload() override;
    QCoro::Task<Attempt> ensureLink(QString path, QString id) override;
    QCoro::Task<std::optional<DeviceFileLinkFailure>> resumeUpload(LocalPublicLink link) override;

private:
    QPointer<PublicLinkModel> m_links;
};

} // namespace wm
