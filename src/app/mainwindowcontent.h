#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace wm {

// What the main window shows inside its frame: the page of each section, the banner above the
// pages, the error banner below them, and the sheets the receiver model asks for (pairing code,
// connection settings, background help). The host owns the frame, the toolbar, the menu bar and
// its own sheets; without a content it shows placeholder pages.
class MainWindowContent : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MainWindowContent() override = default;

    // The page of `section` (one of the five titles); null keeps the host's placeholder.
    virtual QWidget *makePage(const QString &section, QWidget *parent) = 0;
    // Shown above the pages; null for none. Hides itself while it has nothing to say.
    virtual QWidget *makeTopBanner(QWidget *parent) = 0;
    // Shown below the pages; null for none. Hides itself while it has nothing to say.
    virtual QWidget *makeBottomBanner(QWidget *parent) = 0;
    // The window the content's sheets hang on; called once, after the pages were made.
    virtual void attach(QWidget *window) = 0;
    // The content's sheets on screen now, so that they hide and return with the window.
    virtual QList<QDialog *> openSheets() const = 0;
};

using MainWindowContentFactory = std::function<std::unique_ptr<MainWindowContent>()>;

} // namespace wm
