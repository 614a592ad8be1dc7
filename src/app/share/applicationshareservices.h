#pragma once

#include "platform/sharemenu.h"

#include <memory>

namespace wm {

class ClipExternalOpenStore;
class DesktopApplications;
class DesktopShareActions;
class FileManagerRevealing;
class Pasteboard;

// The application's one share menu and what stands behind it: the desktop's applications, the
// external-open store (one per process: its requests must not overlap), the file manager and
// the share targets. Built once at start-up; every screen that shares gets `menu()`.
class ApplicationShareServices {
public:
    explicit ApplicationShareServices(Pasteboard &pasteboard);
    ~ApplicationShareServices();

    DesktopApplications &applications() const { return *m_applications; }
    ClipExternalOpenStore &externalOpen() const { return *m_externalOpen; }
    const platform::ShareMenuOpener &menu() const { return m_menu; }

private:
    std::unique_ptr<DesktopApplications> m_applications;
    std::unique_ptr<ClipExternalOpenStore> m_externalOpen;
    std::unique_ptr<FileManagerRevealing> m_fileManager;
    std::unique_ptr<DesktopShareActions> m_actions;
    platform::ShareMenuOpener m_menu;
};

} // namespace wm
