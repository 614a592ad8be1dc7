#pragma once

#include "receiver/receiverports.h"

namespace wm {

// Shows a file selected in the desktop's file manager through the org.freedesktop.FileManager1
// interface on the session bus; without one, opens the folder that holds the file.
class DesktopFileManagerReveal : public FileManagerRevealing {
public:
    void reveal(const QString &path) override;
};

} // namespace wm
