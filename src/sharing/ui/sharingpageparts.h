#pragma once

#include "platform/sharemenu.h"
#include "settings/colorscheme.h"
#include "sharing/sharingrecords.h"
#include "ui/roundedcard.h"

#include <QColor>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QLabel;

namespace wm {

class SharingPagePresenter;

// What the sharing page does with a file on this computer: open it with the desktop's default
// application, show it in the file manager, or hand it to the application's one share menu.
struct SharingFileActions {
    std::function<void(const QString &path)> open;
    std::function<void(const QString &path)> reveal;
    platform::ShareMenuOpener share;
};

// The card of one message: the tile, the file name (two lines at the most), the caption
// "sender · size" and the delete button; for a received message also the actions: "下载" until a
// local copy exists, then "打开", "在 Finder 显示" and "分享". Names are shown as plain text.
// The send tab shows sent messages with `incoming` false.
class SharingMessageCard : public RoundedCard {
    Q_OBJECT
public:
    SharingMessageCard(SharingPagePresenter &presenter, const SharingFileActions &actions,
                       const SharingMessage &message, bool incoming, QWidget *parent = nullptr);

    QLabel *nameLabel() const { return m_name; }
    QLabel *captionLabel() const { return m_caption; }
    QAbstractButton *deleteButton() const { return m_delete; }
    // Set while no local copy exists (received messages only).
    QAbstractButton *downloadButton() const { return m_download; }
    // Set once a local copy exists.
    QAbstractButton *openButton() const { return m_open; }
    QAbstractButton *revealButton() const { return m_reveal; }
    QAbstractButton *shareButton() const { return m_share; }

private:
    QLabel *m_name;
    QLabel *m_caption;
    QAbstractButton *m_delete;
    QAbstractButton *m_download = nullptr;
    QAbstractButton *m_open = nullptr;
    QAbstractButton *m_reveal = nullptr;
    QAbstractButton *m_share = nullptr;
};

// The row of one finished download: tile, name, size, "打开", "Finder", share and trash (the
// trash only asks, through the page's "删除本机文件？", and is off while the model is busy).
class SharingDownloadedFileRow : public RoundedCard {
    Q_OBJECT
public:
    SharingDownloadedFileRow(SharingPagePresenter &presenter, const SharingFileActions &actions,
                             const LocalSharedFile &file, QWidget *parent = nullptr);

    QLabel *nameLabel() const { return m_name; }
    QLabel *sizeLabel() const { return m_size; }
    QAbstractButton *openButton() const { return m_open; }
    QAbstractButton *revealButton() const { return m_reveal; }
    QAbstractButton *shareButton() const { return m_share; }
    QAbstractButton *trashButton() const { return m_trash; }

private:
    QLabel *m_name;
    QLabel *m_size;
    QAbstractButton *m_open;
    QAbstractButton *m_reveal;
    QAbstractButton *m_share;
    QAbstractButton *m_trash;
};

namespace SharingPageParts {

// A plain-text file name in the headline style, cut after two lines.
QLabel *fileNameLabel(const QString &name, QWidget *parent);
// A bordered push button with a fixed text.
QAbstractButton *button(const QString &text, QWidget *parent);
// A borderless button showing one symbol, with its help text as tooltip and accessible name.
QAbstractButton *symbolButton(const QString &symbol, const QString &help, QWidget *parent,
                              bool bordered = false);
// Hands one file to the share menu, anchored at `anchor`.
void shareFile(const SharingFileActions &actions, QWidget *anchor, const QString &path);

} // namespace SharingPageParts

} // namespace wm
