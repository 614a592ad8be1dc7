/*
 * Lays out the devices section shown before pairing: a column widget holding the logo, the
 * greeting, a RelaySetupForm built from the given presenter and account, and a footnote. The
 * column is centred both ways in the section. After a palette change, changeEvent re-applies the
 * tones of the three labels made here.
 */
#include "app/pairing/setupview.h"

#include "app/pairing/relaysetupform.h"
#include "core/localizedtext.h"
#include "ui/brandlogo.h"
#include "ui/pairingwidgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace wm {

SetupView::SetupView(RelaySetupPresenter &form, SharingAccountAccess &account,
                     std::shared_ptr<Preferences> preferences, QWidget *parent)
    : QWidget(parent)
{
    using namespace PairingWidgets;
    m_column = new QWidget(this);
    // 465 + 2 × 45 = 555. The margins count inside the maximum, so the content itself is at most
    // 465 wide.
    m_column->setMaximumWidth(465 + 2 * 45);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(45, 45, 45, 45);
    column->setSpacing(22);

    auto *logo = new BrandLogo(std::move(preferences), m_column);
    logo->setFixedSize(48, 48);
    column->addWidget(logo, 0, Qt::AlignLeft);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(10);
    QLabel *headline =
        label(tr8("分享一下，直接粘贴。"), 24, QFont::DemiBold, Tone::primary, m_column);
    QLabel *body = label(tr8("连接 iPhone 与这台 Mac。\n内容收到后，就已经在你的剪贴板里。"), 15,
                         QFont::Normal, Tone::secondary, m_column);
    setLineSpacing(body, 5);
    texts->addWidget(headline);
    texts->addWidget(body);
    column->addLayout(texts);

    m_form = new RelaySetupForm(form, account, m_column);
    column->addWidget(m_form);

    QLabel *footnote = label(tr8("首次连接后，传输路径由 Wrenmantle 自动选择。"), 11, QFont::Normal,
                             Tone::tertiary, m_column);
    column->addWidget(footnote);
    // Only these three labels are re-toned in changeEvent; labels inside the form are not in the
    // list.
    m_labels = {headline, body, footnote};

    // The column takes the width offered up to its maximum and sits in the middle.
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    // Stretch 1000 against 1 on each side gives the column nearly all the width up to its maximum.
    // Past that, the two equal stretches share what is left, which centres the column.
    outer->addWidget(m_column, 1000, Qt::AlignVCenter);
    outer->addStretch(1);
}

void SetupView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        for (QLabel *label : m_labels)
            PairingWidgets::applyTone(label);
}

} // namespace wm

#include "moc_setupview.cpp"
