/*
 * Owns one editor model and the view over it, fills in default export services and applies the
 * chosen appearance. The model is created first because setExportServices and the view both use
 * it. The picture loads on the first show only; closing and destruction both call finish, which
 * tears the model down on every call but removes the owned folder only once.
 */
#include "screenshots/ui/screenshoteditorwindow.h"

#include "core/localizedtext.h"
#include "platform/preferences.h"
#include "screenshots/screenshoteditormodel.h"
#include "screenshots/ui/screenshoteditorview.h"
#include "screenshots/ui/screenshotsavedialog.h"
#include "ui/resolvedappearance.h"

#include <QCloseEvent>
#include <QCoroTask>
#include <QDir>
#include <QPointer>
#include <QVBoxLayout>

namespace wm {

ScreenshotEditorWindow::ScreenshotEditorWindow(const QString &imagePath, const QString &ownedFolder,
                                               std::shared_ptr<Preferences> preferences,
                                               VaultStore *vault, QWidget *parent)
    : QWidget(parent, Qt::Window), m_vault(vault), m_ownedFolder(ownedFolder)
{
    // The model's close callback goes through a guarded pointer, so it does nothing once the
    // window is destroyed.
    QPointer<ScreenshotEditorWindow> self(this);
    m_model = std::make_unique<ScreenshotEditorModel>(imagePath, [self] {
        if (self)
            self->close();
    });
    setObjectName(QStringLiteral("WrenmantleScreenshotEditor"));
    setWindowTitle(tr8("编辑截图"));
    setMinimumSize(760, 540);
    resize(1040, 740);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Runs before the view exists so the model already has the default save dialog and this
    // window's vault.
    setExportServices({});
    m_view = new ScreenshotEditorView(*m_model, vault, this);
    layout->addWidget(m_view);
    // A null preferences pointer falls back to the standard preferences.
    m_appearance = new ResolvedAppearance(this, preferences ? std::move(preferences)
                                                               : Preferences::standard());
}

void ScreenshotEditorWindow::setExportServices(ScreenshotExportServices services)
{
    if (!services.saveDialog)
        services.saveDialog = screenshotFileDialog();
    if (!services.vault)
        services.vault = m_vault;
    m_model->setExportServices(std::move(services));
}

ScreenshotEditorWindow::~ScreenshotEditorWindow()
{
    finish();
    // m_model is a member, destroyed before the QWidget base deletes child widgets, so without
    // this the view would outlive the model it reads.
    delete m_view; // before the model it reads
}

void ScreenshotEditorWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    // The continuation is empty and tied to the model, so the load's result is dropped and nothing
    // runs if the model is gone.
    QCoro::connect(m_model->load(), m_model.get(), [] {});
}

void ScreenshotEditorWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    finish();
    // Emitted after finish, so listeners see the folder already removed.
    Q_EMIT closed();
}

void ScreenshotEditorWindow::finish()
{
    m_model->teardown();
    // Teardown runs on every call, including close followed by destruction; the folder removal
    // below happens only on the first call, and an empty path skips it.
    if (m_finished)
        return;
    m_finished = true;
    if (!m_ownedFolder.isEmpty())
        QDir(m_ownedFolder).removeRecursively(); // a failure is ignored
}

} // namespace wm

#include "moc_screenshoteditorwindow.cpp"
