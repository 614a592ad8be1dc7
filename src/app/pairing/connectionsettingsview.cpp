/*
 * Lays out the connection settings sheet in one column at a fixed width of 460: the header, the
 * note and the relay form. The presenter's `changed` refreshes whether the close button works and
 * the window title; a different title means swapping in a new header widget. On show, the view
 * finds its enclosing dialog and links that dialog's finished signal to the presenter, so any way
 * the dialog ends is reported.
 */
#include "app/pairing/connectionsettingsview.h"

#include "app/pairing/connectionsettingspresenter.h"
#include "app/pairing/relaysetupform.h"
#include "ui/pairingwidgets.h"
#include "ui/settingssheetheader.h"

#include <QDialog>
#include <QEvent>
#include <QVBoxLayout>

namespace wm {

ConnectionSettingsView::ConnectionSettingsView(ConnectionSettingsPresenter &presenter,
                                               RelaySetupPresenter &form,
                                               SharingAccountAccess &account, QWidget *parent)
    : QWidget(parent), m_presenter(presenter)
{
    setFixedWidth(460);
    setWindowTitle(presenter.title());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(20);
    m_header = new SettingsSheetHeader(presenter.title(), presenter.canDismiss(), this);
    column->addWidget(m_header);
    m_note = PairingWidgets::label(presenter.note(), 13, QFont::Normal,
                                   PairingWidgets::Tone::secondary, this);
    PairingWidgets::setLineSpacing(m_note, 5);
    column->addWidget(m_note);
    m_form = new RelaySetupForm(form, account, this);
    column->addWidget(m_form);
    // No first refresh is needed: the header and title were built from the presenter's current
    // values just above.
    connect(&m_presenter, &ConnectionSettingsPresenter::changed, this,
            &ConnectionSettingsView::refresh);
}

void ConnectionSettingsView::refresh()
{
    m_header->setCanDismiss(m_presenter.canDismiss());
    setWindowTitle(m_presenter.title());
    if (m_header->title() != m_presenter.title()) {
        // The header shows a fixed title; a changed pairing gets a fresh one.
        auto *fresh =
            new SettingsSheetHeader(m_presenter.title(), m_presenter.canDismiss(), this);
        // replaceWidget keeps the header's place at the top of the column; the old header is
        // deleted at once, because the layout no longer refers to it.
        layout()->replaceWidget(m_header, fresh);
        delete m_header;
        m_header = fresh;
    }
}

void ConnectionSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    auto *sheet = qobject_cast<QDialog *>(window());
    // window() is a QDialog only once the view sits inside one. m_watched connects each dialog
    // once, even though showEvent runs at every show, and as a QPointer it clears when that dialog
    // is destroyed, so a later dialog gets connected in turn.
    if (sheet && sheet != m_watched) {
        m_watched = sheet;
        connect(sheet, &QDialog::finished, &m_presenter,
                &ConnectionSettingsPresenter::sheetDismissed);
    }
}

void ConnectionSettingsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        PairingWidgets::applyTone(m_note);
}

} // namespace wm

#include "moc_connectionsettingsview.cpp"
