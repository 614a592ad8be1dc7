#pragma once

#include "settings/colorscheme.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;

namespace wm {

class ScreenshotCanvasArea;
class ScreenshotEditorModel;
class ScreenshotKeyboardScope;
class ScreenshotShareCoordinator;
class ScreenshotInkSwatch;
class ScreenshotSpinner;
class ScreenshotToolButton;
class VaultStore;

// The editor's content, top to bottom: the toolbar, the tool options band, the canvas (or the
// failure, or the opening indicator), the status row; and the alert "截图操作未完成" while the
// model has an issue. Everything it shows follows the model.
class ScreenshotEditorView : public QWidget {
    Q_OBJECT
public:
    // `vault` may be null: "保存到收藏" then stays enabled.
    ScreenshotEditorView(ScreenshotEditorModel &model, VaultStore *vault,
                         QWidget *parent = nullptr);

    ScreenshotEditorModel &model() const { return m_model; }
    ScreenshotCanvasArea *canvasArea() const { return m_canvasArea; }
    QMessageBox *alert() const { return m_alert; }
    QToolButton *shareButton() const { return m_share; }
    QLineEdit *textField() const { return m_textField; }
    ScreenshotShareCoordinator *shareCoordinator() const { return m_shareCoordinator; }

Q_SIGNALS:
    // The export and share controls; their work is done by whoever listens.
    void copyRequested();
    void saveRequested();
    void vaultRequested();
    void shareRequested();

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildToolbar();
    QWidget *buildOptions();
    QWidget *buildContent();
    QWidget *buildStatusRow();
    void refresh();
    void connectExports();
    void reportWindowLater();
    void refreshColors();
    void refreshAlert();
    ColorScheme scheme() const;

    ScreenshotEditorModel &m_model;
    QPointer<VaultStore> m_vault;

    QLabel *m_titleIcon = nullptr;
    QToolButton *m_undo = nullptr;
    QPushButton *m_copy = nullptr;
    QToolButton *m_save = nullptr;
    QAction *m_saveVault = nullptr;
    QToolButton *m_share = nullptr;
    QToolButton *m_close = nullptr;

    QWidget *m_options = nullptr;
    QList<ScreenshotToolButton *> m_tools;
    QList<ScreenshotInkSwatch *> m_inks;
    QLabel *m_lineweight = nullptr;
    QSlider *m_thickness = nullptr;
    QWidget *m_textRow = nullptr;
    QLineEdit *m_textField = nullptr;
    QWidget *m_cropRow = nullptr;
    QPushButton *m_cancelCrop = nullptr;
    QPushButton *m_applyCrop = nullptr;

    QStackedWidget *m_content = nullptr;
    ScreenshotCanvasArea *m_canvasArea = nullptr;
    QLabel *m_failureSymbol = nullptr;

    ScreenshotSpinner *m_busy = nullptr;
    QLabel *m_status = nullptr;
    QSlider *m_zoom = nullptr;
    QLabel *m_percent = nullptr;

    QPointer<QMessageBox> m_alert;
    ScreenshotShareCoordinator *m_shareCoordinator = nullptr;
    ScreenshotKeyboardScope *m_keyboard = nullptr;
};

} // namespace wm
