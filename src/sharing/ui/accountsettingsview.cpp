/*
 * Builds the account settings sheet as a dialog: a login row that opens the account screen, a
 * profile form with display name and username, a guest welcome view shown instead of the form when
 * there is no profile, an error line, and a bar with delete, a busy indicator and save. Edits,
 * clicks and the delete confirmation's answer go to the presenter. The presenter's `changed`
 * drives refresh(), which sets every text, visibility and enabled state from the presenter and
 * opens the delete confirmation when the presenter asks for it. `loginRequested` opens the account
 * screen in a dialog of its own, and `closeRequested` accepts the sheet.
 */
#include "sharing/ui/accountsettingsview.h"

#include "core/localizedtext.h"
#include "sharing/screens/accountsettingspresenter.h"
#include "sharing/ui/guestwelcomeview.h"
#include "sharing/ui/sharingparts.h"
#include "ui/roundedcard.h"
#include "ui/settingslabels.h"
#include "ui/settingssheetheader.h"
#include "ui/sheetframe.h"
#include "ui/viewenvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace wm {

namespace {

using SettingsLabels::Style;
using SettingsLabels::Tone;

// Takes the primary label colour of the widget's current scheme and applies the given alpha; with
// 0.08 this gives the separator's hairline.
QColor faint(const QWidget *widget, float alpha)
{
    QColor colour = ViewEnvironment::primaryLabel(ViewEnvironment::colorScheme(widget));
    colour.setAlphaF(alpha);
    return colour;
}

// The login row: a rounded, faintly filled row that is one button.
class LoginRow : public QAbstractButton {
public:
    explicit LoginRow(QWidget *parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
    }
    // The row has no text of its own, so its size is whatever its layout of symbols and labels
    // asks for, and an invalid size before a layout is set.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The quaternary fill (a tenth of the label colour) at 0.4.
        QPainter painter(this);
        // The fill alpha is 0.1 × 0.4 = 0.04 of the label colour, with a corner radius of 14,
        // repainted over the whole rect each time.
        RoundedCard::paint(painter, QRectF(rect()), {14, RoundedCard::label(0.1f * 0.4f)}, this);
    }
};

// Both profile fields share this look: frameless and right-aligned beside their separate QLabel.
// The label text doubles as the accessible name because the visible label is not tied to the edit,
// and the macOS focus ring is turned off.
QLineEdit *field(const QString &label, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setAccessibleName(label);
    edit->setFrame(false);
    edit->setAlignment(Qt::AlignRight);
    SettingsLabels::follow(edit, Style::body);
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    return edit;
}

} // namespace

AccountSettingsView::AccountSettingsView(AccountSettingsPresenter &presenter,
                                         std::shared_ptr<Preferences> preferences,
                                         AccountViewMaker makeAccountView, QWidget *parent)
    : QDialog(parent), m_presenter(presenter), m_makeAccountView(std::move(makeAccountView)),
      m_preferences(preferences)
{
    const SheetFrame::SettingsSheet frame =
        SheetFrame::installSettings(*this, tr8("账户与安全"), sheetWidth, 22);
    QVBoxLayout *column = frame.column;
    m_header = frame.header;
    // Every block in the column gets this one fixed width so their edges line up.
    const int inner = sheetWidth - 52;

    m_loginRow = new LoginRow(this);
    m_loginRow->setObjectName(QStringLiteral("loginRow"));
    m_loginRow->setFixedWidth(inner);
    auto *row = new QHBoxLayout(m_loginRow);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(new SharingParts::Symbol(QStringLiteral("person.crop.circle"), 22, Tone::primary, m_loginRow));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    m_loginHeadline = SettingsLabels::make(QString(), Style::headline, Tone::primary, m_loginRow);
    m_loginHeadline->setObjectName(QStringLiteral("loginHeadline"));
    m_loginSubtitle = SettingsLabels::make(QString(), Style::caption, Tone::secondary, m_loginRow);
    m_loginSubtitle->setObjectName(QStringLiteral("loginSubtitle"));
    // The labels let mouse events through, so a click anywhere on the row reaches the button
    // beneath.
    for (QLabel *label : {m_loginHeadline, m_loginSubtitle}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        lines->addWidget(label);
    }
    row->addLayout(lines, 1);
    row->addWidget(new SharingParts::Symbol(QStringLiteral("chevron.right"), 12, Tone::secondary, m_loginRow));
    column->addWidget(m_loginRow);

    // Must run before the connects below, because it creates m_displayName and m_username and
    // fills them from the presenter's current values.
    m_form = makeForm();
    m_form->setFixedWidth(inner);
    column->addWidget(m_form);
    // `preferences` is moved out here; the account screen later uses the copy kept in
    // m_preferences.
    m_welcome = new GuestWelcomeView(presenter.welcome(), std::move(preferences), this);
    m_welcome->setObjectName(QStringLiteral("guestWelcome"));
    column->addWidget(m_welcome, 0, Qt::AlignHCenter);

    m_error = SettingsLabels::make(QString(), Style::callout, Tone::secondary, this);
    m_error->setObjectName(QStringLiteral("accountError"));
    m_error->setFixedWidth(inner);
    column->addWidget(m_error);

    m_actions = new QWidget(this);
    m_actions->setFixedWidth(inner);
    auto *bar = new QHBoxLayout(m_actions);
    bar->setContentsMargins(0, 0, 0, 0);
    m_delete = new QPushButton(tr8("删除分享账户"), m_actions);
    m_delete->setObjectName(QStringLiteral("deleteAccount"));
    bar->addWidget(m_delete);
    bar->addStretch(1);
    m_spinner = new QProgressBar(m_actions);
    // A range of 0 to 0 turns the progress bar into an indeterminate busy indicator.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(16, 16);
    bar->addWidget(m_spinner);
    m_save = SharingParts::button(tr8("保存"), m_actions, true);
    m_save->setObjectName(QStringLiteral("save"));
    // Being the default button, save is triggered by Return in either field.
    m_save->setDefault(true);
    bar->addWidget(m_save);
    column->addWidget(m_actions);

    connect(m_loginRow, &QAbstractButton::clicked, &m_presenter,
            &AccountSettingsPresenter::openLogin);
    // textEdited fires only on user edits, not on setText, so filling the fields never echoes back
    // into the presenter.
    connect(m_displayName, &QLineEdit::textEdited, &m_presenter,
            &AccountSettingsPresenter::setDisplayName);
    connect(m_username, &QLineEdit::textEdited, &m_presenter,
            &AccountSettingsPresenter::setUsername);
    connect(m_save, &QPushButton::clicked, &m_presenter, &AccountSettingsPresenter::save);
    connect(m_delete, &QPushButton::clicked, &m_presenter,
            &AccountSettingsPresenter::requestDelete);
    connect(&m_presenter, &AccountSettingsPresenter::changed, this,
            &AccountSettingsView::refresh);
    connect(&m_presenter, &AccountSettingsPresenter::loginRequested, this,
            &AccountSettingsView::presentAccountScreen);
    // Accepting goes straight to QDialog::accept, so it is not held back by the canDismiss check
    // in reject().
    connect(&m_presenter, &AccountSettingsPresenter::closeRequested, this, &QDialog::accept);

    ViewEnvironment::followTheme(this);
    // The first refresh makes the sheet match the presenter before any `changed` arrives.
    refresh();
}

QWidget *AccountSettingsView::makeForm()
{
    auto *form = new QWidget(this);
    form->setObjectName(QStringLiteral("profileForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QLabel *section =
        SettingsLabels::make(tr8("个人资料"), Style::caption, Tone::secondary, form, QFont::Medium);
    section->setContentsMargins(10, 0, 0, 0);
    column->addWidget(section);

    // The grouped form's card: a rounded surface with a faint border.
    auto *group = new RoundedCard({.radius = 10,
                                   .fill = RoundedCard::surface(),
                                   .border = RoundedCard::label(0.08f),
                                   .borderWidth = 1,
                                   .inset = 0.5,
                                   .padding = {12, 4, 12, 4}},
                                  Qt::Vertical, form);
    QBoxLayout *rows = group->boxLayout();
    rows->setSpacing(0);
    const auto addRow = [group, rows](const QString &label, QLineEdit *edit) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 6, 0, 6);
        line->addWidget(SettingsLabels::make(label, Style::body, Tone::primary, group));
        line->addWidget(edit, 1);
        rows->addLayout(line);
    };
    m_displayName = field(tr8("昵称"), group);
    m_displayName->setObjectName(QStringLiteral("displayName"));
    m_displayName->setText(m_presenter.displayName());
    addRow(tr8("昵称"), m_displayName);
    auto *separator = new QWidget(group);
    separator->setFixedHeight(1);
    separator->setObjectName(QStringLiteral("separator"));
    rows->addWidget(separator);
    m_username = field(tr8("用户名"), group);
    m_username->setObjectName(QStringLiteral("username"));
    m_username->setText(m_presenter.username());
    addRow(tr8("用户名"), m_username);
    column->addWidget(group);

    QLabel *note = SettingsLabels::make(tr8("用户名支持 3–24 位小写字母、数字和下划线。"),
                                        Style::caption, Tone::secondary, form);
    note->setContentsMargins(10, 0, 0, 0);
    column->addWidget(note);
    return form;
}

void AccountSettingsView::refresh()
{
    const AccountSettingsPresenter &p = m_presenter;
    m_header->setCanDismiss(p.canDismiss());
    m_loginHeadline->setText(p.loginHeadline());
    m_loginSubtitle->setText(p.loginSubtitle());
    // The row reads as what it shows: "登录或注册" and whose account it is.
    m_loginRow->setAccessibleName(p.loginHeadline());
    m_loginRow->setAccessibleDescription(p.loginSubtitle());

    const bool profile = p.hasProfile();
    // Exactly one of the profile form and the guest welcome is visible at a time.
    m_form->setVisible(profile);
    m_form->setEnabled(p.formEnabled());
    m_welcome->setVisible(!profile);
    // When there is no error, the label is both emptied and hidden.
    m_error->setText(p.accountError().value_or(QString()));
    m_error->setVisible(p.accountError().has_value());

    m_actions->setVisible(profile);
    m_delete->setVisible(p.deleteVisible());
    m_delete->setEnabled(p.deleteEnabled());
    m_spinner->setVisible(p.showsProgress());
    m_save->setEnabled(p.saveEnabled());
    m_save->update();

    // The null check keeps repeated refreshes during one confirmation from stacking a second box.
    if (p.confirmingDelete() && !m_confirmation)
        askDelete();
}

void AccountSettingsView::askDelete()
{
    m_confirmation = new QMessageBox(QMessageBox::Warning, tr8("删除此分享账户？"),
                                     tr8("删除此分享账户？"), QMessageBox::NoButton, this);
    m_confirmation->setObjectName(QStringLiteral("deleteConfirmation"));
    m_confirmation->setTextFormat(Qt::PlainText);
    // clang-format off
    m_confirmation->setInformativeText(tr8("此账户、好友关系及云端分享将被删除，本机待发任务会取消。已下载文件、剪贴板历史和设备配对会保留。此操作无法撤销。"));
    // clang-format on
    m_confirmation->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *remove = m_confirmation->addButton(tr8("删除账户"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmDelete"));
    QPushButton *cancel = m_confirmation->addButton(tr8("取消"), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so neither Return nor Escape deletes the
    // account.
    m_confirmation->setDefaultButton(cancel);
    m_confirmation->setEscapeButton(cancel);
    // The guarded pointer lets both handlers skip the call if the presenter is gone while the box
    // is still open.
    QPointer<AccountSettingsPresenter> presenter(&m_presenter);
    connect(m_confirmation, &QMessageBox::buttonClicked, this,
            [presenter, remove](QAbstractButton *button) {
                if (!presenter)
                    return;
                if (button == remove)
                    presenter->confirmDelete();
                else
                    presenter->cancelDelete();
            });
    // Covers a close that did not go through a button; the confirmingDelete check skips it when
    // the button handler has already cancelled.
    connect(m_confirmation, &QDialog::rejected, this, [presenter] {
        if (presenter && presenter->confirmingDelete())
            presenter->cancelDelete();
    });
    // open() is window-modal and returns at once; the answer arrives only through the connected
    // signals.
    m_confirmation->open();
}

void AccountSettingsView::presentAccountScreen()
{
    // While m_accountSheet is set, a further request is ignored, and without a view maker nothing
    // opens.
    if (m_accountSheet || !m_makeAccountView)
        return;
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("accountScreen"));
    // A window of its own: it resolves the appearance like every other window.
    SheetFrame::install(*sheet, m_makeAccountView(sheet), {}, m_preferences);
    m_accountSheet = sheet;
    sheet->open();
}

void AccountSettingsView::reject()
{
    // The window's close button and Escape, like the header's button, wait for the work.
    if (m_presenter.canDismiss())
        QDialog::reject();
}

void AccountSettingsView::showEvent(QShowEvent *event)
{
    // A synthetic palette change before showing puts the scheme-dependent colours in place for the
    // first paint; the presenter hears `appeared` only after the base show.
    QEvent change(QEvent::PaletteChange);
    changeEvent(&change);
    QDialog::showEvent(event);
    m_presenter.appeared();
}

void AccountSettingsView::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        SettingsLabels::applyColours(this);
        const ColorScheme scheme = ViewEnvironment::colorScheme(this);
        // A transparent base and an explicit text colour let the fields blend into the card in
        // either scheme.
        for (QLineEdit *edit : {m_displayName, m_username}) {
            QPalette palette = edit->palette();
            palette.setColor(QPalette::Text, ViewEnvironment::primaryLabel(scheme));
            palette.setColor(QPalette::Base, Qt::transparent);
            edit->setPalette(palette);
        }
        // "删除分享账户" is destructive: the system red.
        QPalette deletePalette = m_delete->palette();
        deletePalette.setColor(QPalette::ButtonText, scheme == ColorScheme::dark
                                                         ? QColor(255, 69, 58)
                                                         : QColor(255, 59, 48));
        m_delete->setPalette(deletePalette);
        // Found through the object name set in makeForm, and skipped if it is absent.
        QWidget *separator = findChild<QWidget *>(QStringLiteral("separator"));
        if (separator) {
            separator->setAutoFillBackground(true);
            QPalette palette = separator->palette();
            palette.setColor(QPalette::Window, faint(this, 0.08f));
            separator->setPalette(palette);
        }
    }
}

} // namespace wm

#include "moc_accountsettingsview.cpp"
