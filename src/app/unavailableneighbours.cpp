#include "app/unavailableneighbours.h"

#include "core/localizedtext.h"
#include "vault/vaultdisk.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace wm {

namespace {

QLabel *centredNote(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

UnavailableDesktopTools::UnavailableDesktopTools(NoticeSink notice, QObject *parent)
    : DesktopToolsService(parent), m_notice(std::move(notice))
{}

void UnavailableDesktopTools::configure(std::function<void()> openMain)
{
    m_openMain = std::move(openMain);
}

void UnavailableDesktopTools::perform(DesktopAction action)
{
    if (action == DesktopAction::app) {
        if (m_openMain)
            m_openMain();
        return;
    }
    m_notice(tr8("桌面工具尚未可用。"));
}

void UnavailableDesktopTools::toggleHistoryPanel()
{
    m_notice(tr8("剪贴板历史面板尚未可用。"));
}

void UnavailableDesktopTools::toggleShelfPanel()
{
    m_notice(tr8("暂存台尚未可用。"));
}

void UnavailableDesktopTools::flushShelfNote()
{
    if (m_shelf.flushNote)
        m_shelf.flushNote();
}

QWidget *UnavailableDesktopTools::makeShelfView(ShelfActions actions, QWidget *parent)
{
    if (m_shelf.makeView)
        return m_shelf.makeView(std::move(actions), parent);
    auto *view = new QWidget(parent);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(24, 48, 24, 48);
    auto *title = new QLabel(tr8("暂存台"), view);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(centredNote(tr8("暂存台尚未可用。"), view));
    layout->addStretch();
    view->setMinimumHeight(380);
    return view;
}

void UnavailableDesktopTools::openEditor(const QString &, const QString &temporaryDirectory)
{
    if (!temporaryDirectory.isEmpty())
        VaultDisk::removeItemIgnoringErrors(temporaryDirectory);
    m_notice(tr8("图片编辑尚未可用。"));
}

UnavailablePublicLinks::UnavailablePublicLinks(NoticeSink notice, QObject *parent)
    : PublicLinkService(parent), m_notice(std::move(notice))
{}

void UnavailablePublicLinks::openIncoming(const QUrl &)
{
    m_notice(tr8("公开链接尚未可用。"));
}

QWidget *UnavailablePublicLinks::makeReceiveView(QWidget *parent)
{
    return centredNote(tr8("公开链接尚未可用。"), parent);
}

QCoro::Task<> UnavailableSharing::addFriend(QString)
{
    m_notice(tr8("分享功能尚未可用。"));
    co_return;
}

QWidget *makePlaceholderSetupGuide(std::function<void()> onFinish, QWidget *parent)
{
    auto *view = new QWidget(parent);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(28, 8, 28, 24);
    layout->setSpacing(14);
    layout->addWidget(
        centredNote(tr8("设置向导尚未可用。关闭主窗口后，Wrenmantle 仍在系统托盘中运行。"), view));
    auto *finish = new QPushButton(tr8("完成"), view);
    finish->setDefault(true);
    QObject::connect(finish, &QPushButton::clicked, view, [onFinish] {
        if (onFinish)
            onFinish();
    });
    layout->addWidget(finish, 0, Qt::AlignCenter);
    return view;
}

} // namespace wm
