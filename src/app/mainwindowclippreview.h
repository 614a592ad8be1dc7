#pragma once

#include "app/unavailableneighbours.h"
#include "receiver/historycommands.h"

#include <memory>

namespace wm {

class ApplicationShareServices;
class ClipExternalOpenStore;
class ClipPreviewer;
class DesktopApplications;
class DesktopOpener;
class DesktopToolsService;
class FileManagerRevealing;
class SystemAppearance;
class Preferences;
class ReceiverModel;

// The clip preview services of the main window over the preview presenter: failures go to the
// receiver model's `error`, markup to the desktop tools' editor. At start-up it sweeps the
// working-copy folder of leftovers older than a day.
class MainWindowClipPreview : public ClipPreviewActions {
public:
    struct Neighbours {
        ReceiverModel *model = nullptr;                    // required
        DesktopToolsService *desktop = nullptr;            // required
        std::shared_ptr<Preferences> preferences;          // required: "appearance"
        SystemAppearance *system = nullptr;             // the desktop's scheme
        std::shared_ptr<DesktopOpener> opener;             // required
        std::shared_ptr<FileManagerRevealing> fileManager; // required
        NoticeSink notice;                                 // "not available yet"
        // The application's share menu with its applications and external-open store; none:
        // own applications and store, and sharing does nothing.
        ApplicationShareServices *share = nullptr;
    };
    explicit MainWindowClipPreview(Neighbours neighbours);
    ~MainWindowClipPreview() override;

    void present(const ReceivedClip &clip) override;
    bool canEdit(const ReceivedClip &clip) const override;
    void editImage(const ReceivedClip &clip) override;
    void exportAndOpen(const ReceivedClip &clip) override;
    void share(const ReceivedClip &clip, QObject *anchor) override;
    using ClipPreviewActions::share;

    ClipPreviewer &previewer() const { return *m_previewer; }

private:
    Neighbours m_n;
    std::unique_ptr<DesktopApplications> m_applications;
    std::unique_ptr<ClipExternalOpenStore> m_externalOpen;
    std::unique_ptr<ClipPreviewer> m_previewer;
};

} // namespace wm
