/*
 * Builds the placeholder account screen for UnavailableSharingAccount: a widget fixed at 360 wide,
 * parented to the caller's widget, holding one secondary-tone label.
 */
#include "app/pairing/sharingaccountaccess.h"

#include "core/localizedtext.h"
#include "ui/pairingwidgets.h"

#include <QVBoxLayout>

namespace wm {

QWidget *UnavailableSharingAccount::makeAccountView(QWidget *parent)
{
    auto *view = new QWidget(parent);
    // Within the 360, the 30-point margins on each side leave 300 for the text.
    view->setFixedWidth(360);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(30, 30, 30, 30);
    column->addWidget(PairingWidgets::label(tr8("分享账户尚未可用。"), 14, QFont::Normal,
                                            PairingWidgets::Tone::secondary, view));
    return view;
}

} // namespace wm

#include "moc_sharingaccountaccess.cpp"
