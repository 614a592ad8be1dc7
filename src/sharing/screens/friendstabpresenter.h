#pragma once

#include "sharing/sharingrecords.h"

#include <QList>
#include <QObject>
#include <QString>

namespace wm {

class SharingModel;
class SharingPageState;

// Where a person is listed, which decides the control at the end of the row.
enum class UserRowMode {
    candidate, // a search result or a person found nearby
    incoming,  // asked the user to be friends
    outgoing,  // the user asked them
    accepted,  // a friend
};

// The trailing control of a person row: a text or a button.
struct PersonRowEnd {
    enum class Kind { text, button };
    Kind kind = Kind::text;
    QString label;
    bool caption = false; // caption font; otherwise the page's base font
    bool operator==(const PersonRowEnd &) const = default;
};

// The "好友" tab of the sharing page: the user-name search and the friend code ("添加好友"),
// nearby people ("附近用户"), incoming and sent requests, and the friends with a shortcut to
// the send tab. It keeps no state of its own beyond the page state's fields; every change is
// an operation of the model, whose outcome the model publishes (its `error` is the page's
// banner).
class FriendsTabPresenter : public QObject {
    Q_OBJECT
public:
    FriendsTabPresenter(SharingModel &sharing, SharingPageState &state, QObject *parent = nullptr);

    // "好友请求" and "等待确认" only while their lists are not empty.
    bool showsIncoming() const;
    bool showsOutgoing() const;

    QString search() const;
    void setSearch(const QString &text);
    // "查找": off for an empty field (nothing trimmed) and while busy.
    bool searchEnabled() const;
    void searchPressed();
    // Return in the field searches whatever it holds, also while busy.
    void searchReturned();

    QString invitation() const;
    void setInvitation(const QString &text);
    // "添加": off for an empty field (nothing trimmed) and while busy; sends the trimmed code.
    bool addEnabled() const;
    void add();
    // "读取二维码图片": the page reads the picture.
    bool importEnabled() const;
    void importPicture();

    // "开始搜索" / "停止搜索": flips the page's own flag, then starts or stops discovery.
    QString nearbyTitle() const;
    bool nearbyEnabled() const;
    void toggleNearby();
    // The hint while the flag is on and nobody has been found.
    bool showsNearbyHint() const;

    // Every person row is off while the model is busy.
    bool rowsEnabled() const;
    PersonRowEnd rowEnd(const SharingUser &person, UserRowMode mode) const;
    // The row's button: ask, accept, or go to the send tab with this friend chosen.
    void activate(const SharingUser &person, UserRowMode mode);

Q_SIGNALS:
    void changed();

private:
    SharingModel &m_sharing;
    SharingPageState &m_state;
};

} // namespace wm
