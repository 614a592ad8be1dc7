/*
 * Builds the share menu's back end. It owns the applications, the external-open store and the file
 * manager, hands them as raw pointers to one DesktopShareActions, and makes the menu opener over
 * that object.
 */
#include "app/share/applicationshareservices.h"

#include "app/share/desktopshareactions.h"
#include "app/share/sharemenuwidget.h"
#include "platform/desktopapplications.h"
#include "preview/clipexternalopenstore.h"
#include "receiver/filemanagerreveal.h"

namespace wm {

ApplicationShareServices::ApplicationShareServices(Pasteboard &pasteboard)
    : m_applications(std::make_unique<GioDesktopApplications>()),
      m_externalOpen(std::make_unique<ClipExternalOpenStore>()),
      m_fileManager(std::make_unique<DesktopFileManagerReveal>())
{
    DesktopShareActions::Parts parts;
    parts.pasteboard = &pasteboard;
    parts.applications = m_applications.get();
    parts.externalOpen = m_externalOpen.get();
    parts.fileManager = m_fileManager.get();
    // The actions hold raw pointers to the members made above and to the pasteboard, which the
    // caller must keep alive.
    m_actions = std::make_unique<DesktopShareActions>(std::move(parts));
    m_menu = shareMenuOpener(*m_actions);
}

ApplicationShareServices::~ApplicationShareServices() = default;

} // namespace wm
