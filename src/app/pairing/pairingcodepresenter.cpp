/*
 * Backs the pairing code sheet with texts and state drawn from the receiver model. The link and QR
 * image come from the model's current configuration, copying goes through PairingOperations, and
 * closing goes through ReceiverSheets. The only state it keeps is whether copy was pressed. A
 * configuration change or a copy emits changed, which the view uses to redraw.
 */
#include "app/pairing/pairingcodepresenter.h"

#include "app/pairing/pairingoperations.h"
#include "core/localizedtext.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/receiversheets.h"
#include "ui/pairingqrcode.h"

namespace wm {

PairingCodePresenter::PairingCodePresenter(ReceiverModel &model, ReceiverSheets &sheets,
                                           PairingOperations &operations, QObject *parent)
    : QObject(parent), m_model(model), m_sheets(sheets), m_operations(operations)
{
    // Forwarding configurationChanged lets a new or removed pairing reach the view without the
    // presenter caching the link.
    connect(&m_model, &ReceiverModel::configurationChanged, this, &PairingCodePresenter::changed);
}

QString PairingCodePresenter::link() const
{
    const auto &configuration = m_model.configuration();
    // No configuration means no pairing, so the empty string flows on into codeImage.
    return configuration ? configuration->pairingURL() : QString();
}

QImage PairingCodePresenter::codeImage() const
{
    const QString text = link();
    // An empty link skips encoding, and the resulting null image makes the view hide the code
    // card.
    return text.isEmpty() ? QImage() : PairingQRCode::image(text);
}

QString PairingCodePresenter::title() const
{
    return tr8("连接 iPhone");
}

QString PairingCodePresenter::instructions() const
{
    return tr8("在 iPhone 的 Wrenmantle 中扫描配对码。\n完成后，从其他 App 分享内容即可。");
}

QString PairingCodePresenter::copyTitle() const
{
    return m_copied ? tr8("配对码已复制") : tr8("复制配对码");
}

QString PairingCodePresenter::note() const
{
    return tr8("配对码用于授权你的设备，请仅与你自己的设备共享。");
}

QString PairingCodePresenter::doneTitle() const
{
    return tr8("完成");
}

void PairingCodePresenter::copy()
{
    m_operations.copyPairingLink();
    // Never reset, so the button keeps the copied wording for this presenter's whole life; the
    // emit makes the view pick up the new title.
    m_copied = true;
    Q_EMIT changed();
}

void PairingCodePresenter::dismiss()
{
    // Only lowers the sheet flag; the view's close additionally accepts the enclosing dialog.
    m_sheets.setShowPairing(false);
}

} // namespace wm

#include "moc_pairingcodepresenter.cpp"
