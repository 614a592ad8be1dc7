/*
 * Builds the widgets of the account screen and keeps them in step with an AccountAccessPresenter,
 * which holds all state and rules. `build` creates the sheet once: a close button, a scroll area
 * with logo, title and subtitle, one stacked page per Card, a feedback row and a footnote. Every
 * control refresh must reach is registered by object name in `m_controls`. Each `changed` signal
 * re-runs `refresh`, which copies presenter state into those controls, while user edits and clicks
 * flow back through presenter setters and `run`. Alerts and confirmations are opened later from
 * the event loop, one at a time. An event filter on the window keeps it open while work is
 * running.
 */
#include "sharing/ui/accountaccessview.h"

#include "core/localizedtext.h"
#include "sharing/identityservice.h"
#include "ui/brandlogo.h"
#include "ui/pagescroll.h"
#include "ui/systemsymbol.h"
#include "ui/viewenvironment.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

namespace wm {

namespace {

using Card = AccountAccessPresenter::Card;
using Mode = AccountAccessPresenter::Mode;
using Operation = AccountAccessPresenter::Operation;

// Writes only on a real difference, so a refresh during typing leaves the cursor and selection
// where they are. QLineEdit::setText does not emit textEdited, so this write never comes back to
// the presenter's setters.
void setTextIfChanged(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

// A named symbol in the secondary label colour of the widget's scheme.
class SymbolGlyph : public QWidget {
public:
    // The glyph is a fixed `side` by `side` square. It ignores the mouse, so clicks reach the
    // widget underneath it.
    SymbolGlyph(QString name, int side) : m_name(std::move(name))
    {
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // The colour is looked up on every paint, so the glyph uses the scheme the widget is in when
    // it is drawn.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        SystemSymbol::draw(painter, QRectF(rect()), m_name,
                           ViewEnvironment::secondaryLabel(ViewEnvironment::colorScheme(this)));
    }

private:
    QString m_name;
};

// A symbol as a button icon of `side` points, drawn for screens of up to twice the density.
QIcon symbolIcon(const QString &name, const QColor &color, int side)
{
    // The pixmap has twice the pixel size, and a device pixel ratio of 2 keeps the icon's logical
    // size at `side`. For example, side 16 gives a 32×32 pixel image that lays out as 16×16.
    QPixmap pixmap(side * 2, side * 2);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        SystemSymbol::draw(painter, QRectF(0, 0, side * 2, side * 2), name, color);
    }
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

// Gives back the page and, through the reference, its margin-free vertical layout, so each card
// builder can fill the layout and return the page.
QWidget *column(QVBoxLayout *&layout, int spacing)
{
    auto *page = new QWidget;
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return page;
}

} // namespace

// `build` has to run before `refresh` and the connections, because `refresh` looks up controls
// that only `build` registers. The closing `refresh` makes the first frame match the presenter.
AccountAccessView::AccountAccessView(AccountAccessPresenter &presenter, QWidget *parent)
    : QWidget(parent), m_presenter(presenter)
{
    setWindowTitle(tr8("账户与安全"));
    setMinimumSize(490, 570);
    build();
    connect(&m_presenter, &AccountAccessPresenter::changed, this, &AccountAccessView::refresh);
    // When the view is embedded in a larger window, that top window is closed. A standalone view
    // closes itself.
    connect(&m_presenter, &AccountAccessPresenter::dismissRequested, this, [this] {
        if (QWidget *top = window(); top != this)
            top->close();
        else
            close();
    });
    // Coming back to the foreground is reported only while the view is shown, so a hidden sheet
    // does not trigger rechecks.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive && isVisible())
                    m_presenter.becameActive();
            });
    refresh();
}

// Looks up any control registered by name. An unregistered name gives a null pointer.
QWidget *AccountAccessView::control(const QString &name) const
{
    return m_controls.value(name);
}

// Registers the button under `name`, replacing any earlier entry with that name. Primary buttons
// are 52 high with a 26px radius, which is half the height, so their ends are fully round.
QPushButton *AccountAccessView::button(const QString &name, const char *text, bool primary)
{
    auto *b = new QPushButton(tr8(text));
    b->setObjectName(name);
    // Return in a field must start nothing: no button is ever a default button.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setMinimumHeight(primary ? 52 : 44);
    if (primary) {
        const BrandPalette palette = ViewEnvironment::palette(this);
        b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border-radius:26px;"
                                        "font-weight:600;padding:12px 18px;}"
                                        "QPushButton:disabled{background:%3;}")
                             .arg(palette.accent().name(), palette.onAccent().name(),
                                  palette.accentTint().name()));
    } else {
        b->setFlat(true);
    }
    m_controls.insert(name, b);
    return b;
}

// Secret fields hide their echo and ask input methods not to predict or auto-capitalise, so
// passwords and recovery codes stay out of suggestion lists.
QLineEdit *AccountAccessView::field(const QString &name, const char *placeholder, bool secret)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(tr8(placeholder));
    if (secret) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                  Qt::ImhNoAutoUppercase);
    }
    m_controls.insert(name, edit);
    return edit;
}

// The symbol stays at the top of the row while the label takes the remaining width. This keeps the
// icon aligned with the first line when the text wraps.
QWidget *AccountAccessView::withSymbol(const QString &symbol, int side, QWidget *label)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SymbolGlyph(symbol, side), 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return row;
}

// Every note wraps. A secondary note takes the placeholder text colour, which dims it against
// ordinary labels.
QLabel *AccountAccessView::note(const QString &text, bool secondary)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The close button sits outside the scroll area, so it stays reachable however long the card is.
void AccountAccessView::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 8, 12, 0);
    // The close request goes through the presenter, which refuses it while an operation or an
    // Apple request is running.
    m_close = button(QStringLiteral("close"), "关闭");
    connect(m_close, &QPushButton::clicked, this, [this] { m_presenter.close(); });
    toolbar->addWidget(m_close);
    toolbar->addStretch();
    outer->addLayout(toolbar);

    // The scroll area is kept in a member so `refresh` can return to the top when the card
    // changes.
    auto *scroll = new QScrollArea;
    m_scroll = scroll;
    PageScroll::install(scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *holder = new QWidget;
    // Never squeezed below the height its content asks for: a sheet shorter than the card
    // scrolls instead of cutting the header and the texts.
    holder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(28, 28, 28, 28);
    // The content is capped at 460 wide and centred by the surrounding horizontal layout inside
    // the 28px margins.
    auto *content = new QWidget;
    content->setMaximumWidth(460);
    centre->addWidget(content);
    scroll->setWidget(holder);

    auto *stack = new QVBoxLayout(content);
    stack->setSpacing(26);
    auto *header = new QVBoxLayout;
    header->setSpacing(14);
    header->setContentsMargins(0, 10, 0, 0);
    auto *logo = new BrandLogo(AppLogoStyle::crystal);
    logo->setFixedSize(72, 72);
    header->addWidget(logo, 0, Qt::AlignHCenter);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("title"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignHCenter);
    m_subtitle = note(QString());
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setAlignment(Qt::AlignHCenter);
    header->addWidget(m_title);
    header->addWidget(m_subtitle);
    stack->addLayout(header);

    // Cards are later shown by looking up their widget in `m_cardPages`, not by stack index, so
    // the order of this list only decides the order in which the builders run. Object names must
    // be unique across all cards, because each builder registers into the same `m_controls` map.
    m_cards = new QStackedWidget;
    const QList<QPair<Card, QWidget *>> pages{
        {Card::PendingDeletion, buildDeletion()}, {Card::Verification, buildVerification()},
        {Card::Recovery, buildRecovery()},        {Card::Management, buildManagement()},
        {Card::Loading, buildLoading()},          {Card::SignIn, buildSignIn()},
        {Card::Unavailable, buildUnavailable()}};
    for (const auto &[card, page] : pages) {
        m_cards->addWidget(page);
        m_cardPages.insert(card, page);
    }
    stack->addWidget(m_cards);

    // Feedback text shows only when the presenter has feedback. `refresh` toggles the whole row,
    // including its info symbol.
    m_feedback = note(QString());
    m_feedback->setObjectName(QStringLiteral("account-operation-feedback"));
    m_controls.insert(m_feedback->objectName(), m_feedback);
    m_footnote = note(tr8("登录是可选的，不影响本机收藏和已配对设备接力。"));
    m_footnote->setAlignment(Qt::AlignHCenter);
    m_feedbackRow = withSymbol(QStringLiteral("info.circle"), 16, m_feedback);
    stack->addWidget(m_feedbackRow);
    stack->addWidget(m_footnote);
    stack->addStretch();
}

// One page serves the SignIn, Register and Reset modes. `refresh` shows or hides its parts
// according to the presenter's mode, so the mode buttons only ask the presenter to switch.
QWidget *AccountAccessView::buildSignIn()
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = column(layout, 18);

    auto *modes = new QHBoxLayout;
    QPushButton *signInMode = button(QStringLiteral("mode-signIn"), "登录");
    QPushButton *registerMode = button(QStringLiteral("mode-register"), "注册");
    // Clicking a checkable button flips its own check state. `refresh` then sets both check states
    // from the presenter's mode, so the presenter decides which one stays checked.
    for (QPushButton *b : {signInMode, registerMode}) {
        b->setCheckable(true);
        b->setFlat(false);
        modes->addWidget(b);
    }
    connect(signInMode, &QPushButton::clicked, this,
            [this] { m_presenter.switchMode(Mode::SignIn); });
    connect(registerMode, &QPushButton::clicked, this,
            [this] { m_presenter.switchMode(Mode::Register); });
    auto *modeRow = new QWidget;
    modeRow->setObjectName(QStringLiteral("modes"));
    modeRow->setLayout(modes);
    m_controls.insert(modeRow->objectName(), modeRow);
    layout->addWidget(modeRow);

    layout->addWidget(note(tr8("邮箱"), false));
    QLineEdit *email = field(QStringLiteral("email"), "输入邮箱地址", false);
    email->setAccessibleName(tr8("邮箱"));
    // `textEdited` fires only for user edits, never for programmatic text. This avoids a loop with
    // the `setTextIfChanged` writes in `refresh`.
    connect(email, &QLineEdit::textEdited, &m_presenter, &AccountAccessPresenter::setEmail);
    layout->addWidget(email);

    QLabel *passwordLabel = note(tr8("密码"), false);
    m_controls.insert(QStringLiteral("password-label"), passwordLabel);
    layout->addWidget(passwordLabel);
    QLineEdit *password = field(QStringLiteral("password"), "输入密码", true);
    password->setAccessibleName(tr8("密码"));
    connect(password, &QLineEdit::textEdited, &m_presenter, &AccountAccessPresenter::setPassword);
    layout->addWidget(password);

    QLabel *confirmationLabel = note(tr8("确认密码"), false);
    m_controls.insert(QStringLiteral("confirmation-label"), confirmationLabel);
    layout->addWidget(confirmationLabel);
    QLineEdit *confirmation = field(QStringLiteral("confirmation"), "再次输入密码", true);
    confirmation->setAccessibleName(tr8("确认密码"));
    connect(confirmation, &QLineEdit::textEdited, &m_presenter,
            &AccountAccessPresenter::setConfirmation);
    layout->addWidget(confirmation);
    QLabel *registerNote = note(tr8("我们会发送验证邮件，确认邮箱后即可继续。"));
    m_controls.insert(QStringLiteral("register-note"), registerNote);
    layout->addWidget(registerNote);

    // The operation follows the mode: Register runs Register, Reset runs Reset, and SignIn or any
    // other mode runs SignIn. The presenter itself ignores the click unless the screen is idle.
    QPushButton *primary = button(QStringLiteral("primary"), "登录", true);
    connect(primary, &QPushButton::clicked, this, [this] {
        const Operation operation = m_presenter.mode() == Mode::Register ? Operation::Register
                                    : m_presenter.mode() == Mode::Reset  ? Operation::Reset
                                                                         : Operation::SignIn;
        m_presenter.run(operation);
    });
    layout->addWidget(primary);

    auto *links = new QHBoxLayout;
    QPushButton *forgot = button(QStringLiteral("forgot"), "忘记密码？");
    connect(forgot, &QPushButton::clicked, this, [this] { m_presenter.switchMode(Mode::Reset); });
    QPushButton *resend = button(QStringLiteral("resend"), "重新发送验证邮件");
    connect(resend, &QPushButton::clicked, this,
            [this] { m_presenter.run(Operation::ResendVerification); });
    links->addWidget(forgot);
    links->addWidget(resend);
    links->addStretch();
    auto *linkRow = new QWidget;
    linkRow->setObjectName(QStringLiteral("signin-extras"));
    auto *extras = new QVBoxLayout(linkRow);
    extras->setContentsMargins(0, 0, 0, 0);
    extras->addLayout(links);
    extras->addWidget(note(tr8("首次在新设备登录，需要原设备的账户恢复码。")));
    // The "账户管理" disclosure is purely local widget state. The presenter never learns whether it is
    // open, and `refresh` does not touch it.
    auto *management = new QToolButton;
    management->setObjectName(QStringLiteral("management-group"));
    management->setText(tr8("账户管理"));
    management->setCheckable(true);
    management->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    management->setArrowType(Qt::RightArrow);
    extras->addWidget(management);
    auto *deletion = new QWidget;
    auto *deletionLayout = new QVBoxLayout(deletion);
    deletionLayout->setContentsMargins(0, 10, 0, 0);
    deletionLayout->addWidget(
        note(tr8("已注册但尚未验证邮箱的账户，也可以在此删除。请先填写要删除账户的邮箱和密码。")));
    QPushButton *remove = button(QStringLiteral("delete-form"), "删除此邮箱账户");
    // This button only raises the confirmation flag. The Delete operation itself starts from the
    // confirmation dialog in `presentDialogs`.
    connect(remove, &QPushButton::clicked, this, [this] { m_presenter.setConfirmsDeletion(true); });
    deletionLayout->addWidget(remove);
    deletion->setVisible(false);
    connect(management, &QToolButton::toggled, deletion, [management, deletion](bool open) {
        deletion->setVisible(open);
        management->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    extras->addWidget(deletion);
    m_controls.insert(linkRow->objectName(), linkRow);
    layout->addWidget(linkRow);

    // Shown only in Reset mode. It replaces the sign-in extras and offers the way back to SignIn.
    auto *resetRow = new QWidget;
    resetRow->setObjectName(QStringLiteral("reset-extras"));
    auto *resetLayout = new QVBoxLayout(resetRow);
    resetLayout->setContentsMargins(0, 0, 0, 0);
    resetLayout->addWidget(note(tr8("重设密码不会更改或补发账户恢复码。")));
    QPushButton *back = button(QStringLiteral("back-to-signin"), "返回登录");
    connect(back, &QPushButton::clicked, this, [this] { m_presenter.switchMode(Mode::SignIn); });
    resetLayout->addWidget(back);
    m_controls.insert(resetRow->objectName(), resetRow);
    layout->addWidget(resetRow);
    return page;
}

// The envelope card shows the address that is waiting for verification. `refresh` fills it from
// the model state's `verificationEmail` and gives an empty text when there is none.
QWidget *AccountAccessView::buildVerification()
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = column(layout, 20);
    layout->addWidget(new SymbolGlyph(QStringLiteral("envelope.open"), 56), 0, Qt::AlignHCenter);
    QLabel *address = new QLabel;
    address->setObjectName(QStringLiteral("verification-email"));
    address->setAlignment(Qt::AlignHCenter);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_controls.insert(address->objectName(), address);
    layout->addWidget(address);
    QLabel *hint =
        note(tr8("打开邮件中的验证链接，再回到 Wrenmantle。没有收到时，也可以检查垃圾邮件。"));
    hint->setAlignment(Qt::AlignHCenter);
    layout->addWidget(hint);
    QPushButton *verify = button(QStringLiteral("verify"), "继续登录", true);
    connect(verify, &QPushButton::clicked, this,
            [this] { m_presenter.run(Operation::VerifyEmail); });
    layout->addWidget(verify);
    QPushButton *resend = button(QStringLiteral("resend-pending"), "重新发送验证邮件");
    connect(resend, &QPushButton::clicked, this,
            [this] { m_presenter.run(Operation::ResendPendingVerification); });
    layout->addWidget(resend);
    QPushButton *other = button(QStringLiteral("other-email"), "使用其他邮箱");
    connect(other, &QPushButton::clicked, &m_presenter, &AccountAccessPresenter::useOtherEmail);
    layout->addWidget(other);
    return page;
}

// The recovery code field is a secret field. It feeds `setRecoveryInput`, and `refresh` enables
// the recover button only when `recoverEnabled` allows it.
QWidget *AccountAccessView::buildRecovery()
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = column(layout, 18);
    layout->addWidget(note(tr8("账户恢复码"), false));
    QLineEdit *code = field(QStringLiteral("recovery-input"), "输入完整的 43 位恢复码", true);
    code->setAccessibleName(tr8("账户恢复码"));
    connect(code, &QLineEdit::textEdited, &m_presenter, &AccountAccessPresenter::setRecoveryInput);
    layout->addWidget(code);
    layout->addWidget(note(tr8("在原设备的账户页面展开“账户恢复码”获取。它用于解密分享身份；"
                               "密码找回邮件不能代替恢复码。")));
    QPushButton *recover = button(QStringLiteral("recover"), "恢复账户", true);
    connect(recover, &QPushButton::clicked, this, [this] { m_presenter.run(Operation::Recover); });
    layout->addWidget(recover);
    QPushButton *back = button(QStringLiteral("leave-recovery"), "返回登录");
    connect(back, &QPushButton::clicked, &m_presenter, &AccountAccessPresenter::leaveRecovery);
    layout->addWidget(back);
    return page;
}

// The deletion card's password field edits the same presenter password as the sign-in form.
// `refresh` writes `p.password()` into both, so they always show the same text. The field and its
// label are visible only when `deletionAsksForPassword` is true.
QWidget *AccountAccessView::buildDeletion()
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = column(layout, 18);
    QLabel *address = new QLabel;
    address->setObjectName(QStringLiteral("deletion-email"));
    address->setTextFormat(Qt::PlainText);
    m_controls.insert(address->objectName(), address);
    layout->addWidget(withSymbol(QStringLiteral("envelope"), 16, address));
    layout->addWidget(note(tr8("继续检查云端删除结果并完成本机清理，无需再次输入密码。"
                               "本机收藏、历史、已下载文件和设备配对会保留。")));
    QLabel *passwordLabel = note(tr8("密码"), false);
    m_controls.insert(QStringLiteral("deletion-password-label"), passwordLabel);
    layout->addWidget(passwordLabel);
    QLineEdit *password = field(QStringLiteral("deletion-password"), "密码", true);
    connect(password, &QLineEdit::textEdited, &m_presenter, &AccountAccessPresenter::setPassword);
    layout->addWidget(password);
    QPushButton *resume = button(QStringLiteral("resume-deletion"), "继续完成删除", true);
    connect(resume, &QPushButton::clicked, this,
            [this] { m_presenter.run(Operation::ResumeDeletion); });
    layout->addWidget(resume);
    return page;
}

// The management card lists sign-in methods, the recovery code section, the session note and the
// sign-out controls. Each of them is filled or toggled by `refresh` from the model state.
QWidget *AccountAccessView::buildManagement()
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = column(layout, 20);
    layout->addWidget(note(tr8("登录方式"), false));
    QLabel *methodEmail = new QLabel;
    methodEmail->setObjectName(QStringLiteral("method-email"));
    methodEmail->setTextFormat(Qt::PlainText);
    methodEmail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_controls.insert(methodEmail->objectName(), methodEmail);
    QWidget *methodEmailRow = withSymbol(QStringLiteral("envelope"), 16, methodEmail);
    methodEmailRow->setObjectName(QStringLiteral("method-email-row"));
    m_controls.insert(methodEmailRow->objectName(), methodEmailRow);
    layout->addWidget(methodEmailRow);
    QLabel *methods = new QLabel;
    methods->setObjectName(QStringLiteral("methods"));
    methods->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_controls.insert(methods->objectName(), methods);
    layout->addWidget(methods);

    // The section's check state mirrors `showsRecoveryCode`. A user toggle goes to the presenter,
    // and `refresh` writes the value back along with the arrow and the body's visibility.
    auto *section = new QToolButton;
    section->setObjectName(QStringLiteral("recovery-section"));
    section->setText(tr8("账户恢复码"));
    section->setCheckable(true);
    section->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(section, &QToolButton::toggled, &m_presenter,
            &AccountAccessPresenter::setShowsRecoveryCode);
    m_controls.insert(section->objectName(), section);
    layout->addWidget(section);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("recovery-body"));
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setSpacing(14);
    QLabel *intro = note(QString());
    intro->setObjectName(QStringLiteral("recovery-intro"));
    m_controls.insert(intro->objectName(), intro);
    bodyLayout->addWidget(intro);
    QLabel *code = new QLabel;
    code->setObjectName(QStringLiteral("recovery-code"));
    code->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    code->setWordWrap(true);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_controls.insert(code->objectName(), code);
    bodyLayout->addWidget(code);
    QPushButton *copy = button(QStringLiteral("copy-code"), "复制恢复码");
    connect(copy, &QPushButton::clicked, &m_presenter, &AccountAccessPresenter::copyRecoveryCode);
    bodyLayout->addWidget(copy);
    QPushButton *save = button(QStringLiteral("save-code"), "保存恢复码");
    // The button itself is passed as the anchor, so the share menu can be placed at the control
    // that opened it.
    connect(save, &QPushButton::clicked, this,
            [this, save] { m_presenter.shareRecoveryCode(save); });
    bodyLayout->addWidget(save);
    m_controls.insert(body->objectName(), body);
    layout->addWidget(body);

    layout->addWidget(note(tr8("本机收藏、剪贴板历史和设备配对不会因登录而删除。")));
    QLabel *session = note(tr8("在这台设备重新验证登录后，可继续管理账户。"));
    session->setObjectName(QStringLiteral("session-note"));
    m_controls.insert(session->objectName(), session);
    layout->addWidget(session);
    QPushButton *again = button(QStringLiteral("reauthenticate"), "重新登录");
    connect(again, &QPushButton::clicked, &m_presenter, &AccountAccessPresenter::reauthenticate);
    layout->addWidget(again);
    QPushButton *signOut = button(QStringLiteral("sign-out"), "退出登录");
    // Like account deletion, signing out only raises a confirmation flag. `performSignOut` runs
    // only after the dialog is confirmed.
    connect(signOut, &QPushButton::clicked, this, [this] { m_presenter.setConfirmsSignOut(true); });
    layout->addWidget(signOut);
    return page;
}

// The headline and hint are left empty here. `refresh` chooses their text depending on whether a
// configuration was received.
QWidget *AccountAccessView::buildUnavailable()
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = column(layout, 16);
    layout->addWidget(new SymbolGlyph(QStringLiteral("envelope"), 40), 0, Qt::AlignHCenter);
    QLabel *headline = new QLabel;
    headline->setObjectName(QStringLiteral("unavailable-title"));
    headline->setAlignment(Qt::AlignHCenter);
    QFont bold = headline->font();
    bold.setWeight(QFont::DemiBold);
    headline->setFont(bold);
    m_controls.insert(headline->objectName(), headline);
    layout->addWidget(headline);
    QLabel *hint = note(QString());
    hint->setObjectName(QStringLiteral("unavailable-hint"));
    hint->setAlignment(Qt::AlignHCenter);
    m_controls.insert(hint->objectName(), hint);
    layout->addWidget(hint);
    QPushButton *retry = button(QStringLiteral("retry"), "重新检查");
    connect(retry, &QPushButton::clicked, this, [this] { m_presenter.retryConfiguration(); });
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    return page;
}

QWidget *AccountAccessView::buildLoading()
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = column(layout, 12);
    layout->setContentsMargins(0, 28, 0, 28);
    auto *bar = new QProgressBar;
    // A range of 0 to 0 turns QProgressBar into an indeterminate busy indicator.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    layout->addWidget(bar);
    QLabel *label = note(tr8("正在连接账户服务"));
    label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(label);
    return page;
}

// Recomputes every control from presenter and model state on each change rather than patching
// single widgets. Controls on hidden cards are updated as well, so a card is already current when
// it becomes visible.
void AccountAccessView::refresh()
{
    const AccountAccessPresenter &p = m_presenter;
    const AccountScreenModel::State s = p.modelState();
    const bool idle = p.isIdle();
    const AccountAccessPresenter::Header header = p.header();
    m_title->setText(header.title);
    m_subtitle->setText(header.subtitle);
    QWidget *page = m_cardPages.value(p.card());
    if (page != m_shownPage) {
        // The stack is as tall as the card shown (not the tallest card), and a new card is seen
        // from its top.
        for (QWidget *other : std::as_const(m_cardPages))
            other->setSizePolicy(QSizePolicy::Preferred,
                                 other == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        m_cards->setCurrentWidget(page);
        m_cards->updateGeometry();
        m_scroll->verticalScrollBar()->setValue(0);
        m_shownPage = page;
    }
    // The close button is disabled under the same condition the event filter uses to hold the
    // window open.
    m_close->setEnabled(!p.working() && !p.appleAuthorizing());
    m_feedbackRow->setVisible(p.feedback().has_value());
    m_feedback->setText(p.feedback().value_or(QString()));
    m_footnote->setVisible(p.showsFootnote());

    // Each name used below must have been registered in `build`. The casts assume the widget type
    // that was registered under that name.
    auto edit = [this](const char *name) {
        return static_cast<QLineEdit *>(m_controls.value(QLatin1String(name)));
    };
    auto widget = [this](const char *name) { return m_controls.value(QLatin1String(name)); };

    // Sign-in form.
    const Mode mode = p.mode();
    // The mode switch is hidden in Reset mode, where the reset extras provide the way back
    // instead.
    widget("modes")->setVisible(mode != Mode::Reset);
    widget("modes")->setEnabled(idle);
    static_cast<QPushButton *>(widget("mode-signIn"))->setChecked(mode == Mode::SignIn);
    static_cast<QPushButton *>(widget("mode-register"))->setChecked(mode == Mode::Register);
    // Only the e-mail field follows `showsCredentialsForm`. The password and confirmation fields
    // follow the mode alone.
    widget("email")->setVisible(p.showsCredentialsForm());
    setTextIfChanged(edit("email"), p.email());
    setTextIfChanged(edit("password"), p.password());
    setTextIfChanged(edit("confirmation"), p.confirmation());
    edit("password")
        ->setPlaceholderText(mode == Mode::Register ? tr8("至少 12 位") : tr8("输入密码"));
    for (const char *name : {"password", "password-label"})
        widget(name)->setVisible(mode != Mode::Reset);
    for (const char *name : {"confirmation", "confirmation-label", "register-note"})
        widget(name)->setVisible(mode == Mode::Register);
    for (const char *name : {"email", "password", "confirmation"})
        widget(name)->setEnabled(idle);
    auto *primary = static_cast<QPushButton *>(widget("primary"));
    // While an operation runs, the title gets a leading ellipsis. For example, "登录" becomes "…
    // 登录".
    primary->setText(p.working() ? QStringLiteral("… ") + p.primaryTitle() : p.primaryTitle());
    primary->setEnabled(p.primaryEnabled());
    // The forgot-password, resend and management extras appear only in SignIn mode.
    widget("signin-extras")->setVisible(mode == Mode::SignIn);
    widget("forgot")->setEnabled(idle);
    widget("resend")->setEnabled(p.resendVerificationEnabled());
    widget("delete-form")->setEnabled(p.deleteFormEnabled());
    widget("reset-extras")->setVisible(mode == Mode::Reset);
    widget("back-to-signin")->setEnabled(idle);

    // Verification, recovery and deletion cards.
    static_cast<QLabel *>(widget("verification-email"))
        ->setText(s.verificationEmail.value_or(QString()));
    for (const char *name : {"verify", "resend-pending", "other-email", "leave-recovery"})
        widget(name)->setEnabled(idle);
    setTextIfChanged(edit("recovery-input"), p.recoveryInput());
    widget("recovery-input")->setEnabled(idle);
    widget("recover")->setEnabled(p.recoverEnabled());
    static_cast<QLabel *>(widget("deletion-email"))
        ->setText(s.pendingDeletionEmail.value_or(QString()));
    for (const char *name : {"deletion-password", "deletion-password-label"})
        widget(name)->setVisible(p.deletionAsksForPassword());
    // The deletion password mirrors the same `p.password()` as the sign-in password above.
    setTextIfChanged(edit("deletion-password"), p.password());
    widget("deletion-password")->setEnabled(idle);
    widget("resume-deletion")->setEnabled(p.resumeDeletionEnabled());

    // Management card.
    QStringList methods;
    // An e-mail counts only when a binding exists, it has an e-mail, and that e-mail is not empty.
    // Otherwise the row is hidden and its label is cleared.
    const bool hasEmail = s.binding && s.binding->email && !s.binding->email->isEmpty();
    static_cast<QLabel *>(widget("method-email"))->setText(hasEmail ? *s.binding->email : QString());
    widget("method-email-row")->setVisible(hasEmail);
    // One line is added for the Apple provider and one for the "password" provider. With both, the
    // label reads "Apple" and then the e-mail line on a second line. With neither, the label is
    // hidden.
    if (s.binding && s.binding->providers.contains(FirebaseAccountClient::appleProviderID()))
        methods << QStringLiteral("Apple");
    if (s.binding && s.binding->providers.contains(QStringLiteral("password")))
        methods << tr8("邮箱与密码已绑定");
    static_cast<QLabel *>(widget("methods"))->setText(methods.join(u'\n'));
    widget("methods")->setVisible(!methods.isEmpty());
    auto *section = static_cast<QToolButton *>(widget("recovery-section"));
    // The check state is written only when it differs, which keeps the presenter's value and the
    // button from fighting each other.
    if (section->isChecked() != p.showsRecoveryCode())
        section->setChecked(p.showsRecoveryCode());
    section->setArrowType(p.showsRecoveryCode() ? Qt::DownArrow : Qt::RightArrow);
    widget("recovery-body")->setVisible(p.showsRecoveryCode());
    // Without a recovery code, the intro explains where to get one and the code text and both
    // buttons are hidden.
    const bool hasCode = s.recoveryCode.has_value();
    static_cast<QLabel *>(widget("recovery-intro"))
        ->setText(hasCode ? tr8("请保存到可信位置，勿发给他人。换设备登录时，需要此码恢复你的好友与"
                                "分享密钥。")
                          : tr8("这台设备尚无可导出的恢复码。请在完成首次绑定的设备上获取，或重新"
                                "登录后恢复。"));
    static_cast<QLabel *>(widget("recovery-code"))->setText(s.recoveryCode.value_or(QString()));
    for (const char *name : {"recovery-code", "copy-code", "save-code"})
        widget(name)->setVisible(hasCode);
    auto *copy = static_cast<QPushButton *>(widget("copy-code"));
    copy->setText(p.copiedRecoveryCode() ? tr8("已复制恢复码") : tr8("复制恢复码"));
    // The icons are redrawn on every refresh in the current button text colour. The copy icon
    // turns into a checkmark once `copiedRecoveryCode` is set.
    const QColor ink = palette().color(QPalette::ButtonText);
    copy->setIcon(symbolIcon(
        p.copiedRecoveryCode() ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), ink, 16));
    static_cast<QPushButton *>(widget("save-code"))
        ->setIcon(symbolIcon(QStringLiteral("square.and.arrow.up"), ink, 16));
    // The re-login hint is shown only when there is no Firebase session.
    widget("session-note")->setVisible(!s.hasFirebaseSession);
    widget("reauthenticate")->setEnabled(idle);
    widget("sign-out")->setEnabled(idle);

    // Unavailable card.
    const bool received = s.configuration.has_value();
    static_cast<QLabel *>(widget("unavailable-title"))
        ->setText(received ? tr8("登录暂未开放") : tr8("暂时无法连接账户服务"));
    static_cast<QLabel *>(widget("unavailable-hint"))
        ->setText(received ? tr8("现有内容和设备配对不受影响，可以稍后再来。")
                           : tr8("检查网络后重试，或先关闭此页继续使用。"));
    widget("retry")->setEnabled(idle);

    // Dialogs open from the event loop, never inside the change that asked for them.
    QMetaObject::invokeMethod(this, &AccountAccessView::presentDialogs, Qt::QueuedConnection);
}

// Cancel is the default button, so pressing Return in the box cancels. The destructive button is
// stored in `m_dialogConfirm` so that completion and later refreshes can recognise it and enable
// or disable it.
QMessageBox *AccountAccessView::confirmation(const char *title, const char *text,
                                             const char *confirm)
{
    // The title stands in the box itself too: a window manager may show no title bar.
    auto *box =
        new QMessageBox(QMessageBox::Warning, tr8(title), tr8(title), QMessageBox::NoButton, this);
    box->setInformativeText(tr8(text));
    QPushButton *yes = box->addButton(tr8(confirm), QMessageBox::DestructiveRole);
    yes->setObjectName(QStringLiteral("confirm"));
    QPushButton *no = box->addButton(tr8("取消"), QMessageBox::RejectRole);
    box->setDefaultButton(no);
    m_dialogConfirm = yes;
    return box;
}

// Opens at most one box at a time, choosing in this order: the alert for `issue`, then the
// sign-out confirmation, then the deletion confirmation. A hidden view opens none.
void AccountAccessView::presentDialogs()
{
    // Re-run on every refresh, so an open confirmation is disabled while the screen is busy and
    // enabled again once it is idle.
    if (m_dialogConfirm)
        m_dialogConfirm->setEnabled(m_presenter.isIdle());
    if (m_dialog || !isVisible())
        return;
    AccountAccessPresenter &p = m_presenter;
    QMessageBox *box = nullptr;
    std::function<void(bool confirmed)> ended;
    if (p.issue()) {
        box = new QMessageBox(QMessageBox::Warning, tr8("账户操作未完成"), tr8("账户操作未完成"),
                              QMessageBox::NoButton, this);
        box->setTextFormat(Qt::PlainText);
        box->setInformativeText(*p.issue());
        box->setObjectName(QStringLiteral("account-alert"));
        box->addButton(tr8("好"), QMessageBox::RejectRole);
        // The alert has no confirming button. `m_dialogConfirm` is null at this point, so
        // `confirmed` is always false and closing the alert only clears the issue.
        ended = [this](bool) { m_presenter.clearIssue(); };
    } else if (p.confirmsSignOut()) {
        box = confirmation("退出此账户？",
                           "本机内容和设备配对保留，待发任务暂停；重新登录原账户后可以继续。"
                           "此操作不会删除账户。",
                           "退出登录");
        box->setObjectName(QStringLiteral("account-sign-out"));
        ended = [this](bool confirmed) {
            m_presenter.setConfirmsSignOut(false);
            if (confirmed)
                m_presenter.performSignOut();
        };
    } else if (p.confirmsDeletion()) {
        box = confirmation(
            "永久删除此邮箱账户？",
            "将验证下方填写的邮箱和密码，删除该登录账户及关联的好友关系与云端分享。此操作无法"
            "撤销；本机收藏、已下载文件、剪贴板历史和设备配对保留。",
            "删除账户");
        box->setObjectName(QStringLiteral("account-deletion"));
        ended = [this](bool confirmed) {
            m_presenter.setConfirmsDeletion(false);
            if (confirmed)
                m_presenter.run(Operation::Delete);
        };
    }
    if (!box)
        return;
    if (m_dialogConfirm)
        m_dialogConfirm->setEnabled(p.isIdle());
    // The box deletes itself when closed and blocks only its parent window, not the whole
    // application.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Any way of closing counts: the confirming button only when it was the one pressed.
    connect(box, &QMessageBox::finished, this, [this, box, ended] {
        // Clears the open-dialog state before `ended` runs. The queued check afterwards then opens
        // the next pending box, for example the alert raised by a failed Delete.
        const bool confirmed = m_dialogConfirm && box->clickedButton() == m_dialogConfirm;
        m_dialog = nullptr;
        m_dialogConfirm = nullptr;
        ended(confirmed);
        QMetaObject::invokeMethod(this, &AccountAccessView::presentDialogs, Qt::QueuedConnection);
    });
    m_dialog = box;
    box->open();
}

// Installs this view as the event filter of an enclosing top window so it can hold that window
// open. A standalone view filters nothing.
void AccountAccessView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (QWidget *top = window(); top != this)
        top->installEventFilter(this);
    // `appeared` is sent only on the first show in the view's lifetime. Later shows rely on
    // `becameActive` instead.
    if (!m_appeared) {
        m_appeared = true;
        m_presenter.appeared();
    }
}

void AccountAccessView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Spontaneous hides come from the window system, such as minimising, and are not treated as
    // leaving the screen.
    if (!event->spontaneous())
        m_presenter.disappeared();
}

bool AccountAccessView::eventFilter(QObject *watched, QEvent *event)
{
    // The sheet stays while an operation or an Apple request runs.
    const bool running = m_presenter.working() || m_presenter.appleAuthorizing();
    // Only events for the top window are intercepted while work runs. A close is ignored, and
    // Escape is swallowed so it cannot dismiss the sheet.
    if (watched == window() && running) {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The presenter is created without a parent and then handed to the view, so it is deleted together
// with the view. The view's reference to it stays valid for the view's whole life.
QWidget *makeAccountAccessView(AccountAccessPresenter::Collaborators collaborators, QWidget *parent)
{
    auto *presenter = new AccountAccessPresenter(std::move(collaborators));
    auto *view = new AccountAccessView(*presenter, parent);
    presenter->setParent(view);
    return view;
}

} // namespace wm

#include "moc_accountaccessview.cpp"
