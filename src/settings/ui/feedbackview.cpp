/*
 * Builds the feedback sheet as a thin view over FeedbackPresenter. Each edit is pushed into the
 * presenter's draft, the copy and mail buttons call the presenter directly, and export and share
 * go through small view handlers. The presenter's changed signal drives refresh, which copies the
 * draft, notice, mail error, button enablement and any export error back onto the widgets. Export
 * does not block: a SaveDialogOpener asks for a path and hands the answer to the presenter later,
 * through a QPointer that skips the call if the presenter is gone. textSaveDialog supplies the
 * default opener and uses the portal chooser when it is offered.
 */
#include "settings/ui/feedbackview.h"

#include "core/localizedtext.h"
#include "platform/portalfilechooser.h"
#include "settings/support/feedbackpresenter.h"
#include "ui/roundedcard.h"
#include "ui/settingslabels.h"
#include "ui/settingssheetheader.h"
#include "ui/sheetframe.h"
#include "ui/systemsymbol.h"
#include "ui/viewenvironment.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace wm {

namespace {

using SettingsLabels::Style;
using SettingsLabels::Tone;

// The share control: a pill in neutral greys, darker or lighter by the scheme, dimmed while
// the draft is blank.
class SharePill : public QAbstractButton {
public:
    explicit SharePill(QWidget *parent) : QAbstractButton(parent)
    {
        setText(tr8("分享"));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        SettingsLabels::follow(this, Style::body);
    }

    // The width is 12 of left padding, the 14-pixel symbol, a 5-pixel gap, the text advance and 12
    // of right padding, so text 24 pixels wide gives 12+14+5+24+12 = 67. The height adds 6 above
    // and 6 below the taller of the font height and the symbol.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {12 + 14 + 5 + metrics.horizontalAdvance(text()) + 12,
                6 + std::max(metrics.height(), 14) + 6};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool dark = ViewEnvironment::colorScheme(this) == ColorScheme::dark;
        // Disabled, it is a faint grey plate with grey text, as the other disabled buttons of
        // the sheet are; enabled, the strong pill.
        const qreal white = isEnabled() ? (dark ? 1.0 : 0.0) : (dark ? 0.24 : 0.88);
        const QColor fill = QColor::fromRgbF(float(white), float(white), float(white));
        // The ink contrasts with the enabled fill: black on the white pill of the dark scheme and
        // white on the black pill of the light one. When disabled, the text takes the scheme's
        // secondary label colour.
        const QColor ink =
            isEnabled() ? (dark ? QColor(Qt::black) : QColor(Qt::white))
                        : ViewEnvironment::secondaryLabel(ViewEnvironment::colorScheme(this));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath pill;
        pill.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(pill, fill);
        const QFontMetrics metrics(font());
        // Centres the 14-pixel symbol vertically; at a height of 28 it starts at y = 7.
        const qreal symbolTop = (height() - 14) / 2.0;
        SystemSymbol::draw(painter, QRectF(12, symbolTop, 14, 14),
                           QStringLiteral("square.and.arrow.up"), ink);
        painter.setPen(ink);
        painter.setFont(font());
        // The text box begins after the padding, symbol and gap (31 pixels) and runs to the right
        // edge. The right padding comes only from the trailing 12 in sizeHint.
        painter.drawText(QRectF(12 + 14 + 5, 0, width() - 31, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// Renders the envelope symbol into a transparent 32×32 pixmap, inset 2 on each side, and uses it
// as the button's icon. The colour is the parent's button text colour, read once when the button
// is made, so parent must not be null.
QPushButton *envelopeButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    QPixmap symbol(32, 32);
    symbol.fill(Qt::transparent);
    QPainter painter(&symbol);
    painter.setRenderHint(QPainter::Antialiasing);
    SystemSymbol::draw(painter, QRectF(2, 2, 28, 28), QStringLiteral("envelope"),
                       parent->palette().color(QPalette::ButtonText));
    // Painting is ended before the pixmap is turned into the icon.
    painter.end();
    button->setIcon(QIcon(symbol));
    return button;
}

} // namespace

// The returned opener never blocks. It uses the desktop portal's save chooser when that is
// offered, otherwise a QFileDialog. Either way, `chosen` is called later with a path or with
// nothing.
SaveDialogOpener textSaveDialog()
{
    return [](QWidget *parent, const QString &defaultName,
              std::function<void(std::optional<QString>)> chosen) {
        if (platform::PortalFileChooser::offered()) {
            platform::PortalFileChooser::save(
                parent, parent ? parent->window()->windowHandle() : nullptr, QString(),
                defaultName, QString(), std::move(chosen));
            return;
        }
        auto *dialog = new QFileDialog(parent);
        // The dialog deletes itself once closed, so the opener keeps no pointer to it.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setMimeTypeFilters({QStringLiteral("text/plain")});
        dialog->setDefaultSuffix(QStringLiteral("txt"));
        dialog->selectFile(defaultName);
        // The shared flag records whether a path arrived. On acceptance fileSelected comes before
        // finished, so finished reports a cancel only when no path came first. Both lambdas hold a
        // copy of the flag, which keeps it alive as long as the connections.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [chosen, answered](const QString &path) {
                             *answered = true;
                             chosen(path);
                         });
        QObject::connect(dialog, &QDialog::finished, dialog, [chosen, answered] {
            if (!*answered)
                chosen(std::nullopt);
        });
        // open() shows the dialog window-modally and returns at once.
        dialog->open();
    };
}

// Builds the sheet from top to bottom and wires the editor, the buttons and the presenter. It then
// runs refresh, so the widgets start from the presenter's state and not from empty defaults.
FeedbackView::FeedbackView(FeedbackPresenter &presenter, SaveDialogOpener saveDialog,
                                 QWidget *parent)
    : QDialog(parent), m_presenter(presenter), m_saveDialog(std::move(saveDialog))
{
    // The frame helper returns the column that holds everything below and the header, which is
    // kept for header().
    const SheetFrame::SettingsSheet frame =
        SheetFrame::installSettings(*this, tr8("意见反馈"), sheetWidth, 18);
    QVBoxLayout *column = frame.column;
    m_header = frame.header;
    column->addWidget(SettingsLabels::make(tr8("记录遇到的问题，或你想要的改进。"), Style::callout,
                                           Tone::secondary, this));

    // The editor's rounded field: the text background colour, and a faint border drawn over it.
    auto *field = new RoundedCard(
        {.radius = 12,
         .fill = [](const QWidget *w) { return w->palette().color(QPalette::Base); },
         .border = RoundedCard::label(0.12f),
         .borderWidth = 1,
         .inset = 0.5,
         .padding = {10, 10, 10, 10}},
        Qt::Vertical, this);
    // The field keeps a fixed height of 200; a longer draft scrolls inside the editor.
    field->setFixedHeight(200);
    QBoxLayout *fieldLayout = field->boxLayout();
    m_editor = new QPlainTextEdit(field);
    m_editor->setFrameShape(QFrame::NoFrame);
    SettingsLabels::follow(m_editor, Style::body);
    // Neither the editor nor its viewport fills its own background, so the rounded field's Base
    // fill and rounded corners show through.
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setAutoFillBackground(false);
    m_editor->setPlaceholderText(tr8("发生了什么？你希望怎样改进？"));
    m_editor->setAccessibleName(tr8("反馈内容"));
    // Tab moves focus instead of inserting a tab character, so keyboard users can leave the
    // editor.
    m_editor->setTabChangesFocus(true);
    fieldLayout->addWidget(m_editor);
    column->addWidget(field);

    column->addWidget(SettingsLabels::make(tr8("附带 App 与系统版本，由你选择如何分享。"),
                                           Style::caption, Tone::secondary, this));

    auto *contact = new QVBoxLayout;
    contact->setSpacing(6);
    auto *addressRow = new QHBoxLayout;
    addressRow->addWidget(SettingsLabels::make(tr8("反馈邮箱"), Style::body, Tone::primary, this));
    addressRow->addStretch(1);
    QLabel *address =
        SettingsLabels::make(presenter.supportEmail(), Style::body, Tone::secondary, this);
    address->setWordWrap(false);
    // The address stays on one line and can be selected by mouse or keyboard, so it can be copied.
    address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    address->setObjectName(QStringLiteral("supportEmail"));
    addressRow->addWidget(address);
    contact->addLayout(addressRow);
    contact->addWidget(SettingsLabels::make(tr8("在邮件 App 中编辑后发送；也可复制或分享报告。"),
                                            Style::caption, Tone::secondary, this));
    // Starts empty; refresh sets its text and shows it only while the presenter reports a mail
    // error.
    m_mailError = SettingsLabels::make(QString(), Style::caption, Tone::secondary, this);
    m_mailError->setObjectName(QStringLiteral("mailError"));
    contact->addWidget(m_mailError);
    column->addLayout(contact);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    // Like the mail error, this is filled and shown by refresh only while the presenter has a
    // notice.
    m_notice = SettingsLabels::make(QString(), Style::caption, Tone::secondary, this);
    m_notice->setWordWrap(false);
    m_notice->setObjectName(QStringLiteral("notice"));
    actions->addWidget(m_notice);
    actions->addStretch(1);
    actions->addSpacing(8);
    m_copy = new QPushButton(tr8("复制"), this);
    m_export = new QPushButton(tr8("导出文本"), this);
    m_mail = envelopeButton(tr8("邮件反馈"), this);
    m_share = new SharePill(this);
    // Copy, export, mail and share sit in that order at the right end of the row. The casts give
    // the braced list a single element type, so QPushButton and SharePill pointers can share it.
    for (QAbstractButton *button :
         {static_cast<QAbstractButton *>(m_copy), static_cast<QAbstractButton *>(m_export),
          static_cast<QAbstractButton *>(m_mail), m_share})
        actions->addWidget(button, 0, Qt::AlignVCenter);
    column->addLayout(actions);

    // Every edit updates the presenter's draft. Refresh writes back only when the texts differ, so
    // the echo ends after one round.
    connect(m_editor, &QPlainTextEdit::textChanged, this,
            [this] { m_presenter.setDraft(m_editor->toPlainText()); });
    connect(m_copy, &QPushButton::clicked, &m_presenter, &FeedbackPresenter::copyReport);
    connect(m_mail, &QPushButton::clicked, &m_presenter, &FeedbackPresenter::openMail);
    // Export goes through the view because it first needs the save dialog.
    connect(m_export, &QPushButton::clicked, this, &FeedbackView::startExport);
    // The pill itself is handed to the presenter together with the request.
    connect(m_share, &QAbstractButton::clicked, this, [this] { m_presenter.share(m_share); });
    connect(&m_presenter, &FeedbackPresenter::changed, this, &FeedbackView::refresh);

    // ViewEnvironment is asked to keep this sheet in line with the theme before the first refresh
    // fills it.
    ViewEnvironment::followTheme(this);
    refresh();
}

// Does nothing while actions are disabled or when no opener was given. The dialog answers later,
// possibly after the presenter is destroyed, so the presenter is held by QPointer. A cancelled
// dialog still reaches exportTo, with nullopt.
void FeedbackView::startExport()
{
    if (!m_presenter.actionsEnabled() || !m_saveDialog)
        return;
    QPointer<FeedbackPresenter> presenter(&m_presenter);
    // The name carries its extension: the desktop's own save dialog adds none.
    m_saveDialog(this, tr8("Wrenmantle 意见反馈") + QStringLiteral(".txt"),
                 [presenter](std::optional<QString> path) {
                     if (presenter)
                         presenter->exportTo(path);
                 });
}

// Mirrors the presenter onto the widgets. It runs once from the constructor and again on every
// changed signal.
void FeedbackView::refresh()
{
    const FeedbackPresenter &p = m_presenter;
    // The editor is the draft's source: it is written back only when they differ.
    if (m_editor->toPlainText() != p.draft())
        m_editor->setPlainText(p.draft());
    m_notice->setText(p.notice().value_or(QString()));
    // A notice with no value hides its label rather than leaving an empty line in the action row.
    m_notice->setVisible(p.notice().has_value());
    m_mailError->setText(p.mailError().value_or(QString()));
    m_mailError->setVisible(p.mailError().has_value());
    // All four actions share one enabled state from the presenter.
    const bool enabled = p.actionsEnabled();
    for (QAbstractButton *button :
         {static_cast<QAbstractButton *>(m_copy), static_cast<QAbstractButton *>(m_export),
          static_cast<QAbstractButton *>(m_mail), m_share})
        button->setEnabled(enabled);
    // Asks the pill to repaint so its fill and ink follow the new enabled state.
    m_share->update();

    // Shows at most one alert at a time. m_alert is a QPointer that becomes null once the
    // self-deleting box closes, so further refreshes while the error persists do not stack another
    // box.
    if (p.exportError() && !m_alert) {
        m_alert = new QMessageBox(QMessageBox::NoIcon, tr8("无法导出"), tr8("无法导出"),
                                  QMessageBox::NoButton, this);
        m_alert->setInformativeText(*p.exportError());
        m_alert->setObjectName(QStringLiteral("exportAlert"));
        m_alert->setAttribute(Qt::WA_DeleteOnClose);
        m_alert->addButton(tr8("好"), QMessageBox::AcceptRole);
        QPointer<FeedbackPresenter> presenter(&m_presenter);
        // Closing the alert clears the error in the presenter, unless the presenter is already
        // gone.
        connect(m_alert, &QMessageBox::finished, this, [presenter] {
            if (presenter)
                presenter->dismissExportError();
        });
        m_alert->open();
    }
}

// On a palette change, recolours the tagged labels. It also gives the editor the scheme's primary
// label colour for its text, and the same colour at 26% opacity for its placeholder.
void FeedbackView::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        SettingsLabels::applyColours(this);
        QPalette palette = m_editor->palette();
        QColor placeholder = ViewEnvironment::primaryLabel(ViewEnvironment::colorScheme(this));
        placeholder.setAlphaF(0.26f);
        palette.setColor(QPalette::PlaceholderText, placeholder);
        palette.setColor(QPalette::Text,
                         ViewEnvironment::primaryLabel(ViewEnvironment::colorScheme(this)));
        m_editor->setPalette(palette);
    }
}

// Sends itself a PaletteChange before showing, so the colours match the current scheme even when
// no real palette change arrived while the sheet was hidden.
void FeedbackView::showEvent(QShowEvent *event)
{
    QEvent change(QEvent::PaletteChange);
    changeEvent(&change);
    QDialog::showEvent(event);
    // The sheet is there to write in: the editor has the keyboard from the start.
    m_editor->setFocus(Qt::OtherFocusReason);
}

} // namespace wm

#include "moc_feedbackview.cpp"
