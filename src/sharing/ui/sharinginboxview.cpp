/*
 * Shows the inbox tab as one column that is torn down and rebuilt on each of six model signals.
 * rebuild() drops the previous widgets, then creates one SharingMessageCard per inbox message or
 * else the empty state. When saved files exist it also adds a heading and one
 * SharingDownloadedFileRow per file. The accessors return the pointers set by the last rebuild,
 * and the empty state's button sends the presenter to its friends tab.
 */
#include "sharing/ui/sharinginboxview.h"

#include "core/localizedtext.h"
#include "sharing/screens/sharingpagepresenter.h"
#include "sharing/sharingmodel.h"
#include "ui/settingslabels.h"
#include "ui/viewenvironment.h"
#include "vault/ui/vaultuiparts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace wm {

using SettingsLabels::Style;
using SettingsLabels::Tone;

SharingInboxView::SharingInboxView(SharingPagePresenter &presenter, SharingFileActions actions,
                                   QWidget *parent)
    : QWidget(parent), m_presenter(presenter), m_actions(std::move(actions)),
      m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(18);
    m_column->addWidget(SettingsLabels::make(
        tr8("文件在云端保留 7 天。打开 Wrenmantle 后领取，可继续未完成的下载。"), Style::callout,
        Tone::secondary, this));
    SharingModel &model = presenter.model();
    // Any change to what the cards and rows show triggers a full rebuild, because the card
    // constructors copy names, captions and enabled states only when they run.
    for (auto signal : {&SharingModel::inboxChanged, &SharingModel::savedFilesChanged,
                        &SharingModel::isBusyChanged, &SharingModel::friendsChanged,
                        &SharingModel::profileChanged, &SharingModel::messageDetailsChanged})
        connect(&model, signal, this, &SharingInboxView::rebuild);
    // Builds the first state at once, so the tab is filled before any signal fires.
    rebuild();
}

void SharingInboxView::rebuild()
{
    // The old widgets may be the sender of what caused this: they go later.
    for (QWidget *old : std::as_const(m_built)) {
        // Hidden and taken out of the layout now, so the new widgets take their place in this same
        // pass even though deletion waits.
        old->hide();
        m_column->removeWidget(old);
        old->deleteLater();
    }
    m_built.clear();
    m_cards.clear();
    m_rows.clear();
    // Reset so the accessors return null rather than pointers to widgets queued for deletion;
    // makeEmptyState sets m_addFriend again only when the inbox is empty.
    m_empty = nullptr;
    m_addFriend = nullptr;
    m_heading = nullptr;

    const SharingModel &model = m_presenter.model();
    for (const SharingMessage &message : model.inbox()) {
        auto *card = new SharingMessageCard(m_presenter, m_actions, message, true, this);
        m_cards.append(card);
        m_built.append(card);
    }
    // Exactly one of the two is built: with three messages there are three cards and m_empty stays
    // null; with none there is only the empty state.
    if (model.inbox().isEmpty())
        m_built.append(m_empty = makeEmptyState());
    if (!model.savedFiles().isEmpty()) {
        m_heading = SettingsLabels::make(tr8("已下载到本机"), Style::headline, Tone::primary, this);
        // The 8-pixel top margin adds to the column's spacing of 18, so the heading sits 26 pixels
        // below the last card.
        m_heading->setContentsMargins(0, 8, 0, 0);
        m_built.append(m_heading);
        for (const LocalSharedFile &file : model.savedFiles()) {
            auto *row = new SharingDownloadedFileRow(m_presenter, m_actions, file, this);
            m_rows.append(row);
            m_built.append(row);
        }
    }
    // The note added in the constructor is not in m_built, so it survives every rebuild and stays
    // first; the new widgets follow in the order they were built.
    for (QWidget *each : std::as_const(m_built))
        m_column->addWidget(each);
    // Runs after building, so the labels just created are covered as well.
    SettingsLabels::applyColours(this);
}

QWidget *SharingInboxView::makeEmptyState()
{
    auto *state = new QWidget(this);
    state->setObjectName(QStringLiteral("inboxEmptyState"));
    // Together with the equal stretches above and below, this keeps the symbol, texts and button
    // centred vertically in a block at least 240 pixels tall.
    state->setMinimumHeight(240);
    auto *column = new QVBoxLayout(state);
    column->setSpacing(12);
    column->addStretch(1);
    const ColorScheme scheme = ViewEnvironment::colorScheme(this);
    column->addWidget(VaultUi::symbolLabel(QStringLiteral("tray"),
                                           ViewEnvironment::secondaryLabel(scheme), 30, state),
                      0, Qt::AlignHCenter);
    QLabel *title = SettingsLabels::make(tr8("还没有收到文件"), Style::body, Tone::primary, state,
                                         QFont::DemiBold);
    SettingsLabels::follow(title, 16, QFont::DemiBold);
    title->setAlignment(Qt::AlignHCenter);
    // The whole width: an aligned label is given its unwrapped hint's height, and a second
    // line would be cut.
    column->addWidget(title);
    QLabel *hint = SettingsLabels::make(tr8("添加好友后，让对方向你发送照片、视频或文件。"),
                                        Style::body, Tone::secondary, state);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setMaximumWidth(300);
    // Placed without an alignment (in a centring row) so its height follows the width it gets
    // and every wrapped line shows.
    auto *hintRow = new QHBoxLayout;
    hintRow->addStretch(1);
    hintRow->addWidget(hint, 1000);
    hintRow->addStretch(1);
    column->addLayout(hintRow);
    column->addSpacing(3);
    // Created only here, so addFriendButton() is non-null exactly while the empty state exists.
    m_addFriend = new QPushButton(tr8("添加好友"), state);
    static_cast<QPushButton *>(m_addFriend)->setAutoDefault(false);
    connect(m_addFriend, &QAbstractButton::clicked, &m_presenter,
            &SharingPagePresenter::showFriendsTab);
    column->addWidget(m_addFriend, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return state;
}

} // namespace wm

#include "moc_sharinginboxview.cpp"
