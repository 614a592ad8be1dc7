#pragma once

#include "app/appneighbours.h"
#include "links/ui/publiclinkreceiveview.h"

#include <QPointer>

namespace wm {

class PublicLinkModel;
class SharingModel;

// Public links in the shell: links opened from outside go to the public-link model, whose
// waiting link (`incoming`) the main window receives in the receive sheet; the link-sharing
// sheet is made here for the sharing page.
class PublicLinkSheets : public PublicLinkService {
    Q_OBJECT
public:
    PublicLinkSheets(PublicLinkModel &model, SharingModel &sharing,
                     PublicLinkReceiveView::Services services, QObject *parent = nullptr);

    void openIncoming(const QString &link) override;
    std::optional<QString> incomingID() const override;
    void clearIncoming() override;
    QDialog *makeReceiveSheet(QWidget *parent) override;
    QDialog *makeLinksSheet(QWidget *parent) override;

private:
    QPointer<PublicLinkModel> m_model;
    SharingModel &m_sharing;
    PublicLinkReceiveView::Services m_services;
};

} // namespace wm
