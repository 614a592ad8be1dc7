#pragma once

#include "screenshots/screenshotexport.h"

#include <QString>
#include <QWidget>
#include <memory>

namespace wm {

class ResolvedAppearance;
class Preferences;
class ScreenshotEditorModel;
class ScreenshotEditorView;
class VaultStore;

// One editor window for one picture: "编辑截图", identifier "WrenmantleScreenshotEditor",
// 1040 × 740 at first and at least 760 × 540, in the appearance the user chose. The picture is
// opened when the window is first shown (not again after minimising); closing or destroying
// the window ends the editor's work and removes `ownedFolder` (a capture's or working copy's
// temporary folder; empty for none).
class ScreenshotEditorWindow : public QWidget {
    Q_OBJECT
public:
    ScreenshotEditorWindow(const QString &imagePath, const QString &ownedFolder,
                           std::shared_ptr<Preferences> preferences = nullptr,
                           VaultStore *vault = nullptr, QWidget *parent = nullptr);
    ~ScreenshotEditorWindow() override;

    ScreenshotEditorModel &model() const { return *m_model; }
    ScreenshotEditorView &view() const { return *m_view; }

    // What the exports reach. A missing save dialog is the QFileDialog one, a missing vault the
    // window's own; without a clipboard or share menu those exports do nothing.
    void setExportServices(ScreenshotExportServices services);

Q_SIGNALS:
    // After the window closed and its folder was removed; the owner may drop it now.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void finish();

    VaultStore *m_vault;
    std::unique_ptr<ScreenshotEditorModel> m_model;
    ScreenshotEditorView *m_view;
    ResolvedAppearance *m_appearance;
    QString m_ownedFolder;
    bool m_opened = false;
    bool m_finished = false;
};

} // namespace wm
