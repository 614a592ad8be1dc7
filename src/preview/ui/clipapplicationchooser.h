#pragma once

#include "platform/desktopapplications.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace wm {

// "选择其他 App…": a window-modal list of every application the desktop shows, with the button
// "打开". `chosen` is called once: the application's id, or nothing when the dialog was closed
// without one. Returns the open dialog (it deletes itself when closed).
QDialog *chooseApplication(QWidget *parent, const QList<DesktopApplication> &applications,
                           std::function<void(std::optional<QString> applicationID)> chosen);

// The icon of an application entry: an absolute file, else a theme name.
QIcon applicationIcon(const DesktopApplication &application);

} // namespace wm
