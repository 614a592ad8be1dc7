#pragma once

#include "platform/desktopapplications.h"

#include <QList>
#include <QString>
#include <optional>

namespace wm {

// The application items of the open-with menu: the default application first (once, marked
// " · 默认", also when the desktop's list lacks it), then the others in the desktop's order, at
// most twelve; every ".app" is removed from the names (case-sensitively).
namespace ClipOpenWith {

inline constexpr int maximumItems = 12;

struct Item {
    DesktopApplication application;
    QString title;
    bool isDefault = false;
};

QList<Item> items(const std::optional<DesktopApplication> &defaultApplication,
                  const QList<DesktopApplication> &applications);

} // namespace ClipOpenWith

} // namespace wm
