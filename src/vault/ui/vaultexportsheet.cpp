/*
 * Builds the export dialog for one vault entry and keeps it in step with a VaultExportPresenter.
 * The constructor builds every widget once: a header with the done button, then a scrolling body
 * with the file card, three action buttons, a saving indicator, a notice, and the share-link
 * section. The presenter's changed signal drives refresh, which sets each variable part's
 * visibility, text and enabled state from the presenter's getters, so the sheet holds no export
 * state of its own beyond m_loaded. The first show asks the presenter to load details, and closing
 * goes through reject, which the presenter can refuse. Saving starts with beginSave and then ends
 * in finishSave, through either the portal chooser or a QFileDialog.
 */
#include "vault/ui/vaultexportsheet.h"

#include "core/localizedtext.h"
#include "platform/portalfilechooser.h"
#include "ui/pagescroll.h"
#include "ui/viewenvironment.h"
#include "vault/browser/vaultexportpresenter.h"
#include "vault/ui/vaultuiparts.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

namespace wm {

namespace {
// Makes a word-wrapped label with the given point size and weight; the weight defaults to 400, the
// normal weight.
QLabel *text(const QString &value, qreal points, QWidget *parent, int weight = 400)
{
    auto *label = new QLabel(value, parent);
    label->setWordWrap(true);
    VaultUi::setFont(label, points, weight);
    return label;
}
} // namespace

VaultExportSheet::VaultExportSheet(VaultExportPresenter &presenter, QWidget *parent)
    : QDialog(parent), m_presenter(presenter)
{
    setObjectName(QStringLiteral("vaultExportSheet"));
    setWindowTitle(tr8("导出收藏"));
    setMinimumSize(520, 380);
    // The scheme comes from the parent when there is one, otherwise from the sheet. The colours
    // derived here are fixed at construction and are not recomputed by refresh.
    const ColorScheme scheme = ViewEnvironment::colorScheme(parent ? parent : this);
    const bool dark = scheme == ColorScheme::dark;
    const QColor ink = dark ? Qt::white : Qt::black;
    const QColor secondary = ViewEnvironment::secondaryLabel(scheme);
    // A sheet is a window of its own: it takes the scheme's palette, not the parent's.
    QPalette sheet = ViewEnvironment::widgetPalette(scheme);
    sheet.setColor(QPalette::Window, dark ? QColor::fromRgbF(0.075, 0.075, 0.075) : Qt::white);
    sheet.setColor(QPalette::WindowText, ink);
    setPalette(sheet);
    setAutoFillBackground(true);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 10, 16, 0);
    bar->addWidget(text(tr8("导出收藏"), 13, this, 600));
    bar->addStretch(1);
    m_done = new QPushButton(tr8("完成"), this);
    // Done goes through the overridden reject, so the presenter's canDismiss check covers this
    // button as well as Escape.
    connect(m_done, &QPushButton::clicked, this, &VaultExportSheet::reject);
    bar->addWidget(m_done);
    outer->addLayout(bar);

    auto *scroll = new QScrollArea(this);
    PageScroll::install(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable scroll widget lets the body follow the viewport's width, up to the 620-pixel
    // maximum set just below.
    scroll->setWidgetResizable(true);
    auto *body = new QWidget(scroll);
    body->setMaximumWidth(620);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);

    auto *card = new QHBoxLayout;
    card->setSpacing(16);
    // The icon's symbol is read once here and is not updated by refresh.
    m_icon = VaultUi::symbolLabel(m_presenter.symbol(), ink, 26, body);
    m_icon->setFixedSize(60, 64);
    m_icon->setStyleSheet(QStringLiteral("background: rgba(%1,%1,%1,0.065); border-radius: 16px;")
                              .arg(dark ? 255 : 0));
    card->addWidget(m_icon, 0, Qt::AlignTop);
    auto *facts = new QVBoxLayout;
    facts->setSpacing(7);
    // The file name is set once; the size, by contrast, is filled in by refresh.
    facts->addWidget(text(m_presenter.fileName(), 15, body, 600));
    m_size = text(QString(), 12, body);
    VaultUi::setInk(m_size, secondary);
    facts->addWidget(m_size);
    auto *ready = text(tr8("已准备好，可预览、保存或分享。"), 10.5, body);
    VaultUi::setInk(ready, secondary);
    facts->addWidget(ready);
    card->addLayout(facts, 1);
    column->addLayout(card);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    const struct {
        const char *title;
        const char *symbol;
    } buttons[] = {{"预览", "eye"}, {"保存到文件", "folder"}, {"分享文件", "square.and.arrow.up"}};
    for (const auto &button : buttons) {
        auto *push = new QPushButton(tr8(button.title), body);
        // The share button is drawn inverted: its symbol takes the page colour.
        const bool inverted = m_actions.size() == 2;
        VaultUi::setSymbol(push, QString::fromLatin1(button.symbol),
                           inverted ? QColor(dark ? Qt::black : Qt::white) : ink);
        push->setMinimumHeight(34);
        actions->addWidget(push, 1);
        m_actions.append(push);
    }
    // Gives the share button a filled background in the opposite of the scheme's page colour,
    // matching the inverted symbol.
    m_actions[2]->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; "
                                               "border-radius: 10px; padding: 8px 13px; }")
                                    .arg(dark ? "white" : "black", dark ? "black" : "white"));
    // Preview goes straight to the presenter. Save goes through the sheet because it needs a file
    // chooser. Share passes its own button to shareFile.
    connect(m_actions[0], &QPushButton::clicked, &m_presenter, &VaultExportPresenter::preview);
    connect(m_actions[1], &QPushButton::clicked, this, &VaultExportSheet::saveToFile);
    connect(m_actions[2], &QPushButton::clicked, this,
            [this] { m_presenter.shareFile(m_actions[2]); });
    column->addLayout(actions);

    // While saving: an indeterminate bar labelled with what runs.
    auto *savingRow = new QHBoxLayout;
    savingRow->setSpacing(8);
    m_savingBar = new QProgressBar(body);
    // A range of 0 to 0 makes the bar indeterminate, so it shows activity without a percentage.
    m_savingBar->setRange(0, 0);
    m_savingBar->setTextVisible(false);
    m_savingBar->setFixedWidth(120);
    savingRow->addWidget(m_savingBar);
    m_savingLabel = text(tr8("正在保存文件…"), 12, body);
    savingRow->addWidget(m_savingLabel, 1);
    column->addLayout(savingRow);
    m_notice = text(QString(), 12, body);
    VaultUi::setInk(m_notice, secondary);
    column->addWidget(m_notice);
    auto *divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    auto *links = new QVBoxLayout;
    links->setSpacing(12);
    auto *heading = new QHBoxLayout;
    heading->addWidget(VaultUi::symbolLabel(QStringLiteral("link"), ink, 14, body));
    heading->addWidget(text(tr8("创建分享链接"), 13, body, 600), 1);
    links->addLayout(heading);
    auto *about = text(tr8("有完整链接的人可下载，无需加好友。链接有效期 7 天，可在分享页管理和撤销。"),
                       12, body);
    VaultUi::setInk(about, secondary);
    links->addWidget(about);
    m_upload = new QProgressBar(body);
    // The range has 1000 steps. refresh scales the presenter's progress by 1000 and truncates it,
    // so 0.4567 becomes 456.
    m_upload->setRange(0, 1000);
    m_upload->setTextVisible(false);
    m_uploadLabel = text(QString(), 12, body);
    m_linkState = text(QString(), 12, body);
    m_linkButton = new QPushButton(body);
    m_linkButton->setMinimumHeight(34);
    m_linkNote = text(tr8("未完成的上传已保留，也可到“分享”页的链接分享中继续。"), 10.5, body);
    VaultUi::setInk(m_linkNote, secondary);
    m_issue = text(QString(), 12, body);
    VaultUi::setInk(m_issue, secondary);
    // All six link widgets are always added in this order; refresh decides which of them are
    // visible.
    for (QWidget *widget : {static_cast<QWidget *>(m_upload), static_cast<QWidget *>(m_uploadLabel),
                            static_cast<QWidget *>(m_linkState),
                            static_cast<QWidget *>(m_linkButton),
                            static_cast<QWidget *>(m_linkNote), static_cast<QWidget *>(m_issue)})
        links->addWidget(widget);
    // The action is chosen at click time from the current link case, which matches the text
    // refresh gave the button. Uploading and NoProfile do nothing here; refresh hides the button
    // in those cases.
    connect(m_linkButton, &QPushButton::clicked, this, [this] {
        using Case = VaultExportPresenter::LinkCase;
        switch (m_presenter.linkCase()) {
        case Case::Ready: m_presenter.shareLink(m_linkButton); break;
        case Case::Unready: m_presenter.resumeUpload(); break;
        case Case::Create: m_presenter.createLink(); break;
        default: break;
        }
    });
    column->addLayout(links);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Connect first, then refresh once, so the widgets show the presenter's state before any
    // changed signal arrives.
    connect(&m_presenter, &VaultExportPresenter::changed, this, &VaultExportSheet::refresh);
    refresh();
}

void VaultExportSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_loaded makes loadDetails run only on the first show; hiding the sheet and showing it again
    // does not reload.
    if (!m_loaded) {
        m_loaded = true;
        m_presenter.loadDetails();
    }
}

void VaultExportSheet::reject()
{
    // When the presenter refuses, the call is ignored and the sheet stays open.
    if (m_presenter.canDismiss())
        QDialog::reject();
}

void VaultExportSheet::saveToFile()
{
    // If the presenter does not accept the start of a save, no chooser opens.
    if (!m_presenter.beginSave())
        return;
    // The portal chooser is preferred when it is offered. It gets the top-level window's handle,
    // and its callback hands the choice, or nullopt, to finishSave.
    if (platform::PortalFileChooser::offered()) {
        platform::PortalFileChooser::save(this, window()->windowHandle(), tr8("保存收藏文件"),
                                          m_presenter.proposedName(), QString(),
                                          [this](std::optional<QString> chosen) {
                                              m_presenter.finishSave(std::move(chosen));
                                          });
        return;
    }
    auto *panel = new QFileDialog(this, tr8("保存收藏文件"));
    // Each save builds a fresh panel, which deletes itself when it closes.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->selectFile(m_presenter.proposedName());
    // A filter is applied only when the presenter supplies a non-empty one.
    if (!m_presenter.nameFilter().isEmpty())
        panel->setNameFilter(m_presenter.nameFilter());
    connect(panel, &QDialog::finished, this, [this, panel](int result) {
        const QStringList chosen = panel->selectedFiles();
        // A path is passed only for an accepted dialog with at least one selected file; a cancel
        // and an empty selection both give nullopt.
        m_presenter.finishSave(result == QDialog::Accepted && !chosen.isEmpty()
                                   ? std::optional<QString>(chosen.first())
                                   : std::nullopt);
    });
    // open() shows the panel modally and returns at once; the result arrives through finished.
    panel->open();
}

void VaultExportSheet::refresh()
{
    using Case = VaultExportPresenter::LinkCase;
    // A single flag enables or disables all three action buttons together.
    const bool enabled = m_presenter.actionsEnabled();
    m_done->setEnabled(m_presenter.canDismiss());
    for (QPushButton *action : m_actions)
        action->setEnabled(enabled);
    // Each optional getter drives its label: a value shows the label with that text, and none
    // hides it and clears the text.
    m_size->setVisible(m_presenter.sizeText().has_value());
    m_size->setText(m_presenter.sizeText().value_or(QString()));
    m_savingBar->setVisible(m_presenter.saving());
    m_savingLabel->setVisible(m_presenter.saving());
    m_notice->setVisible(m_presenter.notice().has_value());
    m_notice->setText(m_presenter.notice().value_or(QString()));
    m_issue->setVisible(m_presenter.issue().has_value());
    m_issue->setText(m_presenter.issue().value_or(QString()));

    const Case linkCase = m_presenter.linkCase();
    m_upload->setVisible(linkCase == Case::Uploading);
    // The progress value is set even when the bar is hidden, so it is already current when
    // uploading starts.
    m_upload->setValue(int(m_presenter.uploadProgress() * 1000));
    m_uploadLabel->setVisible(linkCase == Case::Uploading);
    m_uploadLabel->setText(m_presenter.uploadLabel());
    // One label serves two cases. The NoProfile text is the fallback for every case that is not
    // Ready, but the label is visible only for Ready and NoProfile.
    m_linkState->setVisible(linkCase == Case::Ready || linkCase == Case::NoProfile);
    m_linkState->setText(linkCase == Case::Ready
                             ? tr8("链接已就绪")
                             : tr8("请先在“分享”页启用文件分享，再来创建链接。"));
    m_linkNote->setVisible(linkCase == Case::Unready);
    m_linkButton->setVisible(linkCase == Case::Ready || linkCase == Case::Unready ||
                             linkCase == Case::Create);
    // Create is the fallback text; the button is shown only for Ready, Unready and Create.
    m_linkButton->setText(linkCase == Case::Ready     ? tr8("分享链接")
                          : linkCase == Case::Unready ? tr8("继续上传")
                                                      : tr8("上传并创建链接"));
    // Ready always enables the button; the other visible cases depend on linkButtonEnabled.
    m_linkButton->setEnabled(linkCase == Case::Ready || m_presenter.linkButtonEnabled());
}

} // namespace wm

#include "moc_vaultexportsheet.cpp"
