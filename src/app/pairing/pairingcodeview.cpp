/*
 * Builds the sheet's fixed-width column once from the presenter's texts and wires its buttons back
 * to the presenter. After that, only the QR card and the copy button's title change, through
 * refresh on each changed signal. Closing tells the presenter first and then accepts the enclosing
 * dialog, if there is one.
 */
#include "app/pairing/pairingcodeview.h"

#include "app/pairing/pairingcodepresenter.h"
#include "ui/pairingwidgets.h"
#include "ui/settingssheetheader.h"

#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace wm {

PairingCodeView::PairingCodeView(PairingCodePresenter &presenter, QWidget *parent)
    : QWidget(parent), m_presenter(presenter)
{
    using namespace PairingWidgets;
    setFixedWidth(430);
    setWindowTitle(presenter.title());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(19);

    // The header's dismissal goes straight to the presenter, unlike the done button, which goes
    // through close and also accepts the dialog.
    m_header = new SettingsSheetHeader(presenter.title(), true, this);
    connect(m_header, &SettingsSheetHeader::dismissed, &m_presenter,
            &PairingCodePresenter::dismiss);
    column->addWidget(m_header);

    m_instructions = label(presenter.instructions(), 14, QFont::Normal, Tone::secondary, this);
    m_instructions->setAlignment(Qt::AlignHCenter);
    setLineSpacing(m_instructions, 5);
    column->addWidget(m_instructions);

    // Kept as a plain QWidget and cast back to CodePlate in refresh; codeSide and codeMargin size
    // the image and its border.
    m_codeCard = new PairingWidgets::CodePlate(codeSide, codeMargin, this);
    column->addWidget(m_codeCard, 0, Qt::AlignHCenter);

    m_copy = new QPushButton(this);
    m_copy->setMinimumHeight(32);
    connect(m_copy, &QPushButton::clicked, &m_presenter, &PairingCodePresenter::copy);
    column->addWidget(m_copy, 0, Qt::AlignHCenter);

    m_note = label(presenter.note(), 11, QFont::Normal, Tone::secondary, this);
    m_note->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_note);

    m_done = new QPushButton(presenter.doneTitle(), this);
    m_done->setDefault(true);
    m_done->setMinimumHeight(32);
    m_done->setMinimumWidth(120);
    connect(m_done, &QPushButton::clicked, this, &PairingCodeView::close);
    column->addWidget(m_done, 0, Qt::AlignHCenter);

    connect(&m_presenter, &PairingCodePresenter::changed, this, &PairingCodeView::refresh);
    // Run once here so the card and the copy title are filled before the first show, ahead of any
    // changed signal.
    refresh();
}

void PairingCodeView::refresh()
{
    const QImage image = m_presenter.codeImage();
    static_cast<PairingWidgets::CodePlate *>(m_codeCard)->setImage(image);
    // A null image, from no pairing or failed encoding, hides the whole card rather than showing
    // an empty plate.
    m_codeCard->setVisible(!image.isNull());
    m_copy->setText(m_presenter.copyTitle());
}

void PairingCodeView::close()
{
    m_presenter.dismiss();
    // qobject_cast yields null when the view's window is not a QDialog, and then only the
    // presenter is told.
    if (auto *sheet = qobject_cast<QDialog *>(window()))
        sheet->accept();
}

void PairingCodeView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The labels took their tone from the old palette, so it is applied again after a palette
    // change to match the new one.
    if (event->type() == QEvent::PaletteChange) {
        PairingWidgets::applyTone(m_instructions);
        PairingWidgets::applyTone(m_note);
    }
}

} // namespace wm

#include "moc_pairingcodeview.cpp"
