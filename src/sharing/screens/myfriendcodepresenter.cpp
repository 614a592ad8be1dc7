/*
 * Derives the friend code sheet's texts from the profile callback on every read, so no copy of the
 * profile is kept, and a missing profile yields neither a name line nor a link.
 */
#include "sharing/screens/myfriendcodepresenter.h"

#include "core/localizedtext.h"
#include "core/pasteboard.h"
#include "sharing/sharingmodel.h"

namespace wm {

MyFriendCodePresenter::MyFriendCodePresenter(ProfileSource profile, Pasteboard *pasteboard,
                                             QObject *parent)
    : QObject(parent), m_profile(std::move(profile)), m_pasteboard(pasteboard)
{}

std::optional<QString> MyFriendCodePresenter::nameLine() const
{
    const std::optional<SharingUser> user = m_profile();
    if (!user)
        return std::nullopt;
    return LocalizedText(QStringLiteral("{{0}} · @{{1}}"), {user->displayName, user->username})
        .resolved();
}

std::optional<QString> MyFriendCodePresenter::link() const
{
    const std::optional<SharingUser> user = m_profile();
    if (!user)
        return std::nullopt;
    return SharingModel::friendCodeOf(*user);
}

bool MyFriendCodePresenter::copy()
{
    const std::optional<QString> code = link();
    // Without a link or without a pasteboard, copy reports false and writes nothing.
    if (!code || !m_pasteboard)
        return false;
    // The bundle holds one entry, the link's UTF-8 bytes under text/plain.
    PasteboardBundle bundle;
    bundle.set(QStringLiteral("text/plain"), code->toUtf8());
    return m_pasteboard->write(bundle);
}

} // namespace wm

#include "moc_myfriendcodepresenter.cpp"
