/*
 * Shows the presenter's move destinations as a list and passes a clicked row's folder to the
 * presenter's choose. The presenter drives the sheet: its changed signal rebuilds the list, and
 * its dismissed signal rejects the dialog. Cancel also goes through the presenter. List rows line
 * up with destinations() by index, because refresh adds exactly one item per destination, in
 * order.
 */
#include "vault/ui/vaultmovesheet.h"

#include "core/localizedtext.h"
#include "settings/themecolors.h"
#include "ui/viewenvironment.h"
#include "vault/browser/vaultmovepresenter.h"
#include "vault/ui/vaultuiparts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace wm {

VaultMoveSheet::VaultMoveSheet(VaultMovePresenter &presenter, QWidget *parent)
    : QDialog(parent), m_presenter(presenter)
{
    setObjectName(QStringLiteral("vaultMoveSheet"));
    setWindowTitle(tr8("移动到"));
    setMinimumSize(460, 360);
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(tr8("移动到"), this);
    VaultUi::setFont(title, 15, 600);
    column->addWidget(title);
    m_list = new QListWidget(this);
    m_list->setAccessibleName(title->text());
    m_list->setIconSize(QSize(16, 16));
    column->addWidget(m_list, 1);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(tr8("取消"), QDialogButtonBox::RejectRole);
    column->addWidget(buttons);
    // Cancel goes to the presenter instead of rejecting the dialog, so the sheet closes only when
    // the presenter emits dismissed.
    connect(buttons, &QDialogButtonBox::rejected, &m_presenter, &VaultMovePresenter::cancel);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const int row = m_list->row(item);
        // A row is valid only if it still indexes destinations(), which refresh filled one item
        // per entry in the same order. A destination whose folder tests false is the root row, and
        // it is passed on the same way.
        if (row >= 0 && row < m_presenter.destinations().size())
            m_presenter.choose(m_presenter.destinations()[row].folder);
    });
    connect(&m_presenter, &VaultMovePresenter::dismissed, this, &QDialog::reject);
    connect(&m_presenter, &VaultMovePresenter::changed, this, &VaultMoveSheet::refresh);
    // Fills the list once before any changed signal arrives.
    refresh();
}

void VaultMoveSheet::refresh()
{
    const QColor ink = ThemeColors::ink(ViewEnvironment::colorScheme(this));
    // A throwaway tool button lets setSymbol produce the two icons. Both icons are read back
    // before the button is deleted, and it never belongs to any parent.
    auto *probe = new QToolButton;
    VaultUi::setSymbol(probe, QStringLiteral("star"), ink);
    const QIcon star = probe->icon();
    VaultUi::setSymbol(probe, QStringLiteral("folder"), ink);
    const QIcon folder = probe->icon();
    delete probe;
    // The list is rebuilt from scratch on each change, so the row-to-destination mapping used by
    // the click handler stays exact.
    m_list->clear();
    for (const VaultMoveDestination &destination : m_presenter.destinations())
        new QListWidgetItem(destination.folder ? folder : star,
                            destination.folder ? destination.pathText : tr8("收藏根目录"), m_list);
    m_list->setEnabled(m_presenter.listEnabled());
}

} // namespace wm

#include "moc_vaultmovesheet.cpp"
