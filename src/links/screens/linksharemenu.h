#pragma once

#include "links/model/publiclinkmodel.h"
#include "platform/sharemenu.h"

#include <QPointer>

namespace wm {

// Opens the application's share menu for one item of the link screens; a target that fails
// leaves its sentence in the model's error, where the screens show every failure.
inline void openLinkShareMenu(const platform::ShareMenuOpener &share, QObject *anchor,
                              const platform::ShareItem &item, PublicLinkModel *model)
{
    if (!share)
        return;
    QPointer<PublicLinkModel> target(model);
    share(anchor, {item}, [target](platform::ShareOutcome outcome) {
        if (target && outcome.failure)
            target->setError(*outcome.failure);
    });
}

} // namespace wm
