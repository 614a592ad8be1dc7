/*
 * Builds the content of the friend-code sheet and refreshes it from MyFriendCodePresenter on each
 * `changed` signal. The name line, the QR plate and the copy/share row follow whether the
 * presenter has a name and a link. Copy goes straight to the presenter. Share gives the link to
 * the share-menu opener passed in at construction. "完成" re-emits as `done` for the host to act on.
 */
#include "sharing/ui/myfriendcodesheet.h"

#include "core/localizedtext.h"
#include "sharing/screens/myfriendcodepresenter.h"
#include "ui/pairingqrcode.h"
#include "ui/pairingwidgets.h"
#include "ui/settingslabels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace wm {

namespace {

using SettingsLabels::Style;
using SettingsLabels::Tone;

} // namespace

MyFriendCodeSheet::MyFriendCodeSheet(MyFriendCodePresenter &presenter,
                                     platform::ShareMenuOpener share, QWidget *parent)
    : QWidget(parent), m_presenter(presenter), m_shareMenu(std::move(share))
{
    setFixedWidth(sheetWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(18);

    QLabel *title =
        SettingsLabels::make(tr8("我的好友码"), Style::body, Tone::primary, this, QFont::Bold);
    SettingsLabels::follow(title, 17, QFont::Bold);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);

    m_name = SettingsLabels::make(QString(), Style::body, Tone::secondary, this);
    m_name->setAlignment(Qt::AlignHCenter);
    m_name->setObjectName(QStringLiteral("friendCodeName"));
    column->addWidget(m_name);

    m_plate = new PairingWidgets::CodePlate(codeSide, 18, this);
    m_plate->setObjectName(QStringLiteral("friendCodePlate"));
    column->addWidget(m_plate, 0, Qt::AlignHCenter);

    m_buttons = new QWidget(this);
    auto *row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    auto *copy = new QPushButton(tr8("复制好友码"), m_buttons);
    auto *shareButton = new QPushButton(tr8("分享好友码"), m_buttons);
    // Turning off autoDefault on copy and share means Enter falls to "完成", the default button,
    // instead of whichever of the two has focus.
    for (QPushButton *each : {copy, shareButton}) {
        each->setAutoDefault(false);
        row->addWidget(each);
    }
    m_copy = copy;
    m_share = shareButton;
    column->addWidget(m_buttons, 0, Qt::AlignHCenter);

    QLabel *caption = SettingsLabels::make(tr8("让好友用 Wrenmantle 扫码，或输入你的用户名。"),
                                           Style::caption, Tone::secondary, this);
    caption->setAlignment(Qt::AlignHCenter);
    column->addWidget(caption);

    auto *done = new QPushButton(tr8("完成"), this);
    done->setDefault(true);
    m_done = done;
    column->addWidget(m_done, 0, Qt::AlignHCenter);

    connect(m_copy, &QAbstractButton::clicked, &m_presenter, &MyFriendCodePresenter::copy);
    connect(m_share, &QAbstractButton::clicked, this, [this] {
        // The link as it is now, as one text.
        if (const std::optional<QString> link = m_presenter.link(); link && m_shareMenu)
            m_shareMenu(m_share, {platform::ShareItem::textItem(*link)},
                        [](platform::ShareOutcome) {});
    });
    connect(m_done, &QAbstractButton::clicked, this, &MyFriendCodeSheet::done);
    connect(&m_presenter, &MyFriendCodePresenter::changed, this, &MyFriendCodeSheet::refresh);
    refresh();
}

QImage MyFriendCodeSheet::codeImage(const QString &link)
{
    return PairingQRCode::image(link);
}

void MyFriendCodeSheet::refresh()
{
    const std::optional<QString> name = m_presenter.nameLine();
    m_name->setText(name.value_or(QString()));
    m_name->setVisible(name.has_value());
    const std::optional<QString> link = m_presenter.link();
    // codeImage returns a null image when no code can be made. The plate is then hidden, while the
    // copy and share row still follows the link alone.
    const QImage image = link ? codeImage(*link) : QImage();
    static_cast<PairingWidgets::CodePlate *>(m_plate)->setImage(image);
    m_plate->setVisible(!image.isNull());
    m_buttons->setVisible(link.has_value());
    // The colours are reapplied on each refresh so the name label, shown or not, keeps the current
    // scheme.
    SettingsLabels::applyColours(this);
}

} // namespace wm

#include "moc_myfriendcodesheet.cpp"
