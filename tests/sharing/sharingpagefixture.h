#pragma once

// The sharing page over real sharing models and the fake sharing service: "me" (the page's
// user) and "amy", a friend who can send files, plus pictures of QR codes.
#include "core/base64.h"
#include "core/crypto.h"
#include "sharing/screens/sharingpagepresenter.h"
#include "sharing/screens/sharingpagestate.h"
#include "sharingperson.h"
#include "support/testfiles.h"
#include "ui/pairingqrcode.h"

#include <QImage>
#include <QPainter>
#include <QUuid>

namespace wm::test {

// A user the service does not know, with a valid id and key.
inline SharingUser strangerUser(const QString &name)
{
    return {QUuid::createUuid().toString(QUuid::WithoutBraces), name, name,
            base64::encode(crypto::x25519Generate().publicKey)};
}

// A white picture with the QR codes of `texts` stacked from top to bottom.
inline QImage qrPicture(const QStringList &texts)
{
    QList<QImage> codes;
    int width = 0;
    int height = 40;
    for (const QString &text : texts) {
        codes.append(PairingQRCode::image(text));
        width = std::max(width, int(codes.last().width()));
        height += codes.last().height() + 80;
    }
    QImage picture(width + 80, height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    int y = 40;
    for (const QImage &code : codes) {
        painter.drawImage(40, y, code);
        y += code.height() + 80;
    }
    return picture;
}

class SharingPageFixture {
public:
    FakeSharingService service;
    std::unique_ptr<QTemporaryDir> dir = makeTempDir();

    // Amy sends each file to me; my model lists the messages afterwards.
    void befriend(SharingPerson &me, SharingPerson &amy)
    {
        service.setFriends(me.user().id, FriendList{{amy.user()}, {}, {}});
        service.setFriends(amy.user().id, FriendList{{me.user()}, {}, {}});
        run(me.model->refresh());
        run(amy.model->refresh());
    }
    void send(SharingPerson &from, SharingPerson &to, const QString &name, const QByteArray &bytes)
    {
        run(from.model->send(writeTestFile(dir->path(), name, bytes), to.user()));
        run(to.model->refresh());
    }
    QString picture(const QString &name, const QImage &image)
    {
        const QString path = writeTestFile(dir->path(), name, {});
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    int requestsStartingWith(const QByteArray &method, const QString &prefix) const
    {
        int count = 0;
        for (const RecordedRequest &request : service.requests())
            count += request.method == method &&
                     QString::fromUtf8(request.target).startsWith(QStringLiteral("/v2/") + prefix);
        return count;
    }
};

// Runs until a refresh of the model has ended.
inline void waitForRefresh(const SharingModel &model)
{
    spinUntil([&] { return !model.isRefreshing(); });
}

} // namespace wm::test
