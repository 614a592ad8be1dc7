/*
 * Builds the rows of the sharing page's inbox and send tabs from a few small helpers. fileLine
 * lays out the tile, name and caption and returns the row so that callers can append buttons to
 * it. connectFileButtons hooks open, reveal and share to the optional SharingFileActions
 * callbacks. SharingMessageCard and SharingDownloadedFileRow combine these, and their delete,
 * trash and download buttons call the presenter through a QPointer, so nothing is called once it
 * is gone.
 */
#include "sharing/ui/sharingpageparts.h"

#include "core/localizedtext.h"
#include "sharing/screens/sharingpagepresenter.h"
#include "sharing/ui/sharingparts.h"
#include "ui/glasstile.h"
#include "ui/settingslabels.h"
#include "ui/viewenvironment.h"
#include "vault/ui/vaultuiparts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace wm {

using SettingsLabels::Style;
using SettingsLabels::Tone;

namespace SharingPageParts {

QLabel *fileNameLabel(const QString &name, QWidget *parent)
{
    // Two lines at the most, the second cut with "…"; the caption below is never pushed away
    // by a long name.
    auto *label = new SharingParts::ClippedLabel(name, Style::headline, 2, parent);
    // Ignored horizontally: the name's width hint never widens the row, and the label takes
    // whatever width the buttons leave.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setObjectName(QStringLiteral("fileName"));
    return label;
}

QAbstractButton *button(const QString &text, QWidget *parent)
{
    auto *result = new QPushButton(text, parent);
    // Not auto-default, so pressing Return in a surrounding dialog does not click it.
    result->setAutoDefault(false);
    return result;
}

QAbstractButton *symbolButton(const QString &symbol, const QString &help, QWidget *parent,
                              bool bordered)
{
    QAbstractButton *result;
    // A bordered symbol button is a text-less push button; otherwise an auto-raise tool button
    // shows its frame only while hovered.
    if (bordered) {
        result = button(QString(), parent);
    } else {
        auto *tool = new QToolButton(parent);
        tool->setAutoRaise(true);
        result = tool;
    }
    const ColorScheme scheme = ViewEnvironment::colorScheme(parent);
    VaultUi::setSymbol(result, symbol, ViewEnvironment::secondaryLabel(scheme), 14);
    result->setToolTip(help);
    // The help text doubles as the accessible name because the button has no visible text.
    result->setAccessibleName(help);
    return result;
}

void shareFile(const SharingFileActions &actions, QWidget *anchor, const QString &path)
{
    // With no share callback set the call does nothing, and the completion handler ignores the
    // outcome.
    if (actions.share)
        actions.share(anchor, {platform::ShareItem::fileItem(path, true)},
                      [](platform::ShareOutcome) {});
}

} // namespace SharingPageParts

namespace {

using namespace SharingPageParts;

// Tile, name over caption, flexible space, and whatever follows.
QHBoxLayout *fileLine(QWidget *owner, QLabel *name, QLabel *caption, QBoxLayout *into)
{
    auto *line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(new GlassTile(QStringLiteral("doc"), owner), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    texts->addWidget(name);
    texts->addWidget(caption);
    // Stretch 1 gives the texts all the spare width, so buttons appended later sit at the right
    // edge.
    line->addLayout(texts, 1);
    into->addLayout(line);
    return line;
}

// Opening, revealing and sharing one local file.
void connectFileButtons(QAbstractButton *open, QAbstractButton *reveal, QAbstractButton *share,
                        const SharingFileActions &actions, const QString &path)
{
    // Each lambda holds its own copies of the actions and the path, so it does not depend on the
    // caller's objects; the button is the context, so the connection ends when the button is
    // deleted.
    QObject::connect(open, &QAbstractButton::clicked, open, [actions, path] {
        if (actions.open)
            actions.open(path);
    });
    QObject::connect(reveal, &QAbstractButton::clicked, reveal, [actions, path] {
        if (actions.reveal)
            actions.reveal(path);
    });
    // The share button itself is the anchor, so the share menu opens at it.
    QObject::connect(share, &QAbstractButton::clicked, share,
                     [share, actions, path] { shareFile(actions, share, path); });
}

} // namespace

SharingMessageCard::SharingMessageCard(SharingPagePresenter &presenter,
                                       const SharingFileActions &actions,
                                       const SharingMessage &message, bool incoming,
                                       QWidget *parent)
    : RoundedCard({.radius = 12, .fill = RoundedCard::surface(), .padding = {16, 16, 16, 16}},
                  Qt::Vertical, parent),
      m_name(fileNameLabel(presenter.fileName(message), this)),
      m_caption(SettingsLabels::make(presenter.caption(message, incoming), Style::caption,
                                     Tone::secondary, this))
{
    QBoxLayout *column = boxLayout();
    column->setSpacing(12);
    QHBoxLayout *line = fileLine(this, m_name, m_caption, column);
    m_delete = symbolButton(QStringLiteral("trash"), tr8("删除分享"), this);
    // Read once here; the inbox view rebuilds its cards on isBusyChanged to bring this up to date.
    m_delete->setEnabled(presenter.canDelete());
    // The lambda checks the guarded pointer before calling, and holds its own copy of the message,
    // so a click after the presenter is destroyed does nothing.
    QPointer<SharingPagePresenter> page(&presenter);
    connect(m_delete, &QAbstractButton::clicked, this, [page, message] {
        if (page)
            page->askToDeleteMessage(message);
    });
    line->addWidget(m_delete, 0, Qt::AlignVCenter);
    // Sent messages (incoming false) stop after the delete button and get no row of actions.
    if (!incoming)
        return;

    auto *buttons = new QHBoxLayout;
    column->addLayout(buttons);
    // A local path selects open, reveal and share; without one, a single download button is shown
    // instead.
    if (const std::optional<QString> local = presenter.downloadedPath(message)) {
        const QString path = *local;
        m_open = button(tr8("打开"), this);
        m_reveal = button(tr8("在 Finder 显示"), this);
        m_share = button(tr8("分享"), this);
        const ColorScheme scheme = ViewEnvironment::colorScheme(parent);
        VaultUi::setSymbol(m_share, QStringLiteral("square.and.arrow.up"),
                           ViewEnvironment::primaryLabel(scheme), 14);
        connectFileButtons(m_open, m_reveal, m_share, actions, path);
        for (QAbstractButton *each : {m_open, m_reveal, m_share})
            buttons->addWidget(each);
    } else {
        auto *download = new QPushButton(tr8("下载"), this);
        download->setDefault(true); // the prominent style
        download->setAutoDefault(false);
        // Decided per message, so one card's download can be off while another's is on.
        download->setEnabled(presenter.canDownload(message));
        connect(download, &QAbstractButton::clicked, this, [page, message] {
            if (page)
                page->download(message);
        });
        m_download = download;
        buttons->addWidget(m_download);
    }
    // The trailing stretch keeps the buttons packed at the left.
    buttons->addStretch(1);
}

SharingDownloadedFileRow::SharingDownloadedFileRow(SharingPagePresenter &presenter,
                                                   const SharingFileActions &actions,
                                                   const LocalSharedFile &file, QWidget *parent)
    : RoundedCard({.radius = 12, .fill = RoundedCard::surface(), .padding = {14, 14, 14, 14}},
                  Qt::Vertical, parent),
      m_name(fileNameLabel(file.name, this)),
      m_size(SettingsLabels::make(SharingPagePresenter::sizeCaption(file.byteCount), Style::caption,
                                  Tone::secondary, this))
{
    QBoxLayout *column = boxLayout();
    QHBoxLayout *line = fileLine(this, m_name, m_size, column);
    // Taken from the file URL; a URL that is not a local file gives an empty path, which is what
    // the buttons then receive.
    const QString path = file.url.toLocalFile();
    m_open = button(tr8("打开"), this);
    // The key of the desktop's file manager, shown under its own name.
    m_reveal = button(tr8("Finder"), this);
    m_share = symbolButton(QStringLiteral("square.and.arrow.up"), tr8("分享"), this, true);
    m_trash = symbolButton(QStringLiteral("trash"), tr8("删除本机副本"), this, true);
    // Read once at construction, like the message card's delete button, and refreshed only when
    // the view rebuilds the row.
    m_trash->setEnabled(presenter.canDelete());
    connectFileButtons(m_open, m_reveal, m_share, actions, path);
    QPointer<SharingPagePresenter> page(&presenter);
    connect(m_trash, &QAbstractButton::clicked, this, [page, file] {
        if (page)
            page->askToRemoveDownload(file);
    });
    // All four buttons go on the file line to the right of the texts, so the row stays a single
    // line, unlike the message card's separate button row.
    for (QAbstractButton *each : {m_open, m_reveal, m_share, m_trash})
        line->addWidget(each, 0, Qt::AlignVCenter);
}

} // namespace wm

#include "moc_sharingpageparts.cpp"
