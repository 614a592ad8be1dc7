#pragma once

#include <QString>

namespace wm {

// Shows a file selected in the user's file manager.
class FileManagerRevealing {
public:
    virtual ~FileManagerRevealing() = default;
    virtual void reveal(const QString &path) = 0;
};

} // namespace wm
