#pragma once

#include "sharing/sharingrecords.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace wm {

class Pasteboard;

// The sheet "我的好友码": the own profile's name line and friend link, read from the profile
// each time they are asked for (the sheet follows a profile that goes away), and the copy
// action that puts exactly the link on the clipboard.
class MyFriendCodePresenter : public QObject {
    Q_OBJECT
public:
    using ProfileSource = std::function<std::optional<SharingUser>()>;
    MyFriendCodePresenter(ProfileSource profile, Pasteboard *pasteboard, QObject *parent = nullptr);

    // "{{0}} · @{{1}}" with the display name and the user name; none without a profile.
    std::optional<QString> nameLine() const;
    // "wrenmantle://friend?data=…" of the profile; none without a profile.
    std::optional<QString> link() const;
    // Replaces the clipboard with the link as one plain text; false without a link or when the
    // clipboard refused.
    bool copy();

    // The profile may have changed.
    void profileChanged() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();

private:
    ProfileSource m_profile;
    Pasteboard *m_pasteboard;
};

} // namespace wm
