#pragma once

#include "platform/sharemenu.h"

#include <QImage>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace wm {

class MyFriendCodePresenter;

// The content of the sheet "我的好友码", 410 wide: the title, "name · @username", the friend
// link as a 230 × 230 QR code (drawn without smoothing on a white plate), "复制好友码" and
// "分享好友码", the caption and "完成". Without a link only the title, the caption and "完成".
class MyFriendCodeSheet : public QWidget {
    Q_OBJECT
public:
    MyFriendCodeSheet(MyFriendCodePresenter &presenter, platform::ShareMenuOpener share,
                      QWidget *parent = nullptr);

    static constexpr int sheetWidth = 410;
    static constexpr int codeSide = 230;

    // The QR code of a link (level M, five pixels a module); null when it cannot be made.
    static QImage codeImage(const QString &link);

    QLabel *nameLine() const { return m_name; }
    // The white plate with the code; hidden without a link or an image.
    QWidget *codePlate() const { return m_plate; }
    QAbstractButton *copyButton() const { return m_copy; }
    QAbstractButton *shareButton() const { return m_share; }
    QAbstractButton *doneButton() const { return m_done; }

Q_SIGNALS:
    void done();

private:
    void refresh();

    MyFriendCodePresenter &m_presenter;
    platform::ShareMenuOpener m_shareMenu;
    QLabel *m_name;
    QWidget *m_plate;
    QWidget *m_buttons;
    QAbstractButton *m_copy;
    QAbstractButton *m_share;
    QAbstractButton *m_done;
};

} // namespace wm
