#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Friend codes read out of pictures of QR codes. Pictures come from anywhere, so they are
// decoded only within fixed limits: a file above `maximumFileBytes`, or a picture whose header
// declares more than `maximumPixels`, is refused before any decoding.
namespace wm::FriendCodePicture {

inline constexpr qint64 maximumFileBytes = 64LL * 1024 * 1024;
inline constexpr qint64 maximumPixels = 100'000'000;

// What a friend link starts with, compared exactly (no trimming, no case folding).
inline constexpr char16_t linkPrefix[] = u"wrenmantle://friend?";

struct Scan {
    enum class Outcome { read, refused, unreadable };
    Outcome outcome = Outcome::unreadable;
    QStringList texts; // the decoded QR texts in the detector's order
};

// Blocking: checks the limits, decodes the picture and finds its QR codes.
Scan scan(const QString &path);

// The first text that starts with `linkPrefix`.
std::optional<QString> firstFriendLink(const QStringList &texts);

} // namespace wm::FriendCodePicture
