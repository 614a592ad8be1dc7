/*
 * Shows a window-modal tip sheet built from a fixed intro, a product area and status lines. It
 * owns a `SupportDeveloperPresenter` created over the given `TipStore`. The presenter's `changed`
 * signal triggers `refresh`, which tears down and rebuilds the product area for the presenter's
 * current state. Labels made through `label` are tracked in two lists of guarded pointers, primary
 * and secondary, which `applyColours` recolours after every rebuild and on every palette change.
 * The presenter hears `appeared` on shows the application itself requests and `closed` whenever
 * the dialog finishes.
 */
#include "settings/ui/supportdeveloperview.h"

#include "core/localizedtext.h"
#include "settings/support/supportdeveloperpresenter.h"
#include "settings/support/tipstore.h"
#include "settings/themecolors.h"
#include "ui/brandlogo.h"
#include "ui/glasstile.h"
#include "ui/pagescroll.h"
#include "ui/roundedcard.h"
#include "ui/settingslabels.h"
#include "ui/viewenvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace wm {

namespace {

ColorScheme schemeOf(const QWidget *widget)
{
    return ViewEnvironment::colorScheme(widget);
}

// A rounded translucent card behind the status texts and each product row.
RoundedCard *translucentCard(qreal radius, bool outlined, int padding, Qt::Orientation flow,
                             QWidget *parent)
{
    // The look starts with no border. Only outlined cards, which are the product rows, get a faint
    // label-coloured edge added below.
    RoundedCard::Look look{.radius = radius,
                           .fill = RoundedCard::surface(0.72f),
                           .inset = 0.5,
                           .padding = {padding, padding, padding, padding}};
    if (outlined) {
        look.border = RoundedCard::label(0.07f);
        look.borderWidth = 0.7;
    }
    return new RoundedCard(std::move(look), flow, parent);
}

// A product row: the whole row is one button.
class ProductRow : public QPushButton {
public:
    // The content is placed in the button's own layout, which reparents it to the button. It then
    // lets clicks through, so a press anywhere on the row triggers the button.
    ProductRow(QWidget *content, QWidget *parent) : QPushButton(parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {}
    // The constructor always installs a layout, so `layout` is never null here.
    QSize sizeHint() const override { return layout()->sizeHint(); }
};

} // namespace

SupportDeveloperView::SupportDeveloperView(TipStore &store,
                                           std::shared_ptr<Preferences> preferences,
                                           QWidget *parent)
    : QDialog(parent), m_presenter(std::make_unique<SupportDeveloperPresenter>(store))
{
    setWindowModality(Qt::WindowModal);
    setFixedSize(width, height);
    setWindowTitle(tr8("支持开发者"));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(22, 22, 22, 22);
    header->addWidget(label(tr8("支持开发者"), 13, QFont::DemiBold, false));
    header->addStretch(1);
    auto *done = new QPushButton(tr8("完成"), this);
    // "完成" rejects the dialog. This goes through `done`, which tells the presenter that the sheet
    // closed.
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(done);
    root->addLayout(header);

    auto *scroll = new QScrollArea(this);
    PageScroll::install(scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(30, 8, 30, 30);
    column->setSpacing(24);

    auto *logo = new BrandLogo(std::move(preferences), content);
    logo->setFixedSize(84, 84);
    column->addWidget(logo, 0, Qt::AlignHCenter);

    auto *intro = new QVBoxLayout;
    intro->setSpacing(9);
    intro->addWidget(label(tr8("让好用的小工具，继续变好。"), 19, QFont::DemiBold, false));
    intro->addWidget(
        label(tr8("如果 Wrenmantle 帮到了你，可以请开发者喝杯咖啡。"), 13, QFont::Normal, true));
    column->addLayout(intro);

    // `m_area` is the only part emptied and refilled by `refresh`. Everything else in the column
    // is built once here.
    m_areaContent = new QWidget(content);
    m_area = new QVBoxLayout(m_areaContent);
    m_area->setContentsMargins(0, 0, 0, 0);
    m_area->setSpacing(10);
    column->addWidget(m_areaContent);

    m_message = label(QString(), 13, QFont::Normal, false);
    m_message->setAccessibleDescription(QStringLiteral("updates frequently"));
    column->addWidget(m_message);
    m_error = label(QString(), 13, QFont::Normal, true);
    column->addWidget(m_error);
    column->addWidget(label(tr8("自愿单次打赏，不会自动续费，也不影响任何功能或云存储容量。付款由 Apple 处理。"),
                            11, QFont::Normal, true));
    column->addStretch(1);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);

    connect(m_presenter.get(), &SupportDeveloperPresenter::changed, this,
            &SupportDeveloperView::refresh);
    ViewEnvironment::followTheme(this);
    refresh();
}

SupportDeveloperView::~SupportDeveloperView() = default;

// Every label is first parented to the dialog. Callers that place it in a card reparent it
// afterwards. Its entry in the colour list is a guarded pointer, which becomes null once the label
// is deleted.
QLabel *SupportDeveloperView::label(const QString &text, int size, QFont::Weight weight,
                                    bool secondary)
{
    auto *l = new QLabel(text, this);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignHCenter);
    SettingsLabels::follow(l, size, weight);
    (secondary ? m_secondary : m_primary).append(l);
    return l;
}

void SupportDeveloperView::applyColours()
{
    const ColorScheme scheme = schemeOf(this);
    // Null entries belong to labels already deleted and are skipped. The scheme is read once for
    // all labels.
    for (const QPointer<QLabel> &l : std::as_const(m_primary)) {
        if (!l)
            continue;
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, ViewEnvironment::primaryLabel(scheme));
        l->setPalette(p);
    }
    for (const QPointer<QLabel> &l : std::as_const(m_secondary)) {
        if (!l)
            continue;
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, ViewEnvironment::secondaryLabel(scheme));
        l->setPalette(p);
    }
}

void SupportDeveloperView::refresh()
{
    // Rebuild the product area for its current state.
    while (QLayoutItem *item = m_area->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Labels of widgets already deleted leave the colour lists.
    m_primary.removeAll(QPointer<QLabel>());
    m_secondary.removeAll(QPointer<QLabel>());

    const SupportDeveloperPresenter &p = *m_presenter;
    switch (p.productArea()) {
    case SupportDeveloperPresenter::ProductArea::loading: {
        auto *box = new QWidget(m_areaContent);
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(24, 24, 24, 24);
        auto *spinner = new QProgressBar(box);
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setMaximumHeight(6);
        layout->addWidget(spinner);
        // The loading text is a plain `QLabel` added to the secondary list directly. It does not
        // go through `label`, so it does not wrap and its font is left as is.
        auto *text = new QLabel(tr8("正在连接 App Store…"), box);
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignHCenter);
        m_secondary.append(text);
        layout->addWidget(text);
        m_area->addWidget(box);
        break;
    }
    // Failure and an empty list share one card. Only the presenter's status title and description
    // differ between the two.
    case SupportDeveloperPresenter::ProductArea::failed:
    case SupportDeveloperPresenter::ProductArea::empty: {
        RoundedCard *card = translucentCard(18, false, 24, Qt::Vertical, m_areaContent);
        QBoxLayout *layout = card->boxLayout();
        layout->setSpacing(12);
        QLabel *title = label(p.statusTitle(), 13, QFont::DemiBold, false);
        title->setParent(card);
        layout->addWidget(title);
        QLabel *description = label(p.statusDescription(), 13, QFont::Normal, true);
        description->setParent(card);
        layout->addWidget(description);
        auto *retry = new QPushButton(tr8("重新加载"), card);
        retry->setEnabled(p.retryEnabled());
        // Retry is connected to the presenter and not to the view. The rebuild it leads to arrives
        // through `changed`.
        connect(retry, &QPushButton::clicked, m_presenter.get(),
                &SupportDeveloperPresenter::retry);
        layout->addWidget(retry, 0, Qt::AlignHCenter);
        m_area->addWidget(card);
        break;
    }
    case SupportDeveloperPresenter::ProductArea::list:
        for (const TipProduct &product : p.store().products()) {
            // The card starts without a parent. `ProductRow` below adopts it through its layout.
            RoundedCard *card = translucentCard(17, true, 14, Qt::Horizontal, nullptr);
            QBoxLayout *row = card->boxLayout();
            row->setSpacing(14);
            row->addWidget(new GlassTile(QStringLiteral("cup.and.saucer"), card));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(3);
            QLabel *name = label(product.displayName, 13, QFont::DemiBold, false);
            name->setParent(card);
            name->setAlignment(Qt::AlignLeft);
            texts->addWidget(name);
            // A product without a description gets only its name line.
            if (!product.description.isEmpty()) {
                QLabel *description = label(product.description, 11, QFont::Normal, true);
                description->setParent(card);
                description->setAlignment(Qt::AlignLeft);
                texts->addWidget(description);
            }
            row->addLayout(texts, 1);
            row->addSpacing(10);
            // A row shows either the busy indicator or the price, never both, depending on
            // `rowShowsSpinner` for that product.
            if (p.rowShowsSpinner(product)) {
                auto *spinner = new QProgressBar(card);
                spinner->setRange(0, 0);
                spinner->setTextVisible(false);
                spinner->setFixedSize(28, 6);
                row->addWidget(spinner);
            } else {
                QLabel *price = label(product.displayPrice, 13, QFont::DemiBold, false);
                price->setParent(card);
                QFont font = price->font();
                // The monospace style hint is applied to the price font.
                font.setStyleHint(QFont::Monospace);
                price->setFont(font);
                row->addWidget(price);
            }
            auto *button = new ProductRow(card, m_areaContent);
            button->setAccessibleName(SupportDeveloperPresenter::rowAccessibleLabel(product));
            button->setEnabled(p.rowsEnabled());
            connect(button, &QPushButton::clicked, m_presenter.get(),
                    [presenter = m_presenter.get(), product] { presenter->buy(product); });
            m_area->addWidget(button);
        }
        break;
    }

    const auto message = p.messageText();
    // Each optional line is hidden when the presenter gives no value, and its text is cleared so
    // nothing stale remains.
    m_message->setVisible(message.has_value());
    m_message->setText(message.value_or(QString()));
    const auto error = p.errorUnderList();
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    // Colours are applied last, so the labels just created get their tone before they are first
    // painted.
    applyColours();
}

void SupportDeveloperView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows, which come from the window system, do not count. `appeared` runs for each
    // show the application requests, so it runs again if the dialog is hidden and shown again.
    if (!event->spontaneous())
        m_presenter->appeared();
}

void SupportDeveloperView::done(int result)
{
    // `done` is the single exit for accept, reject and the "完成" button, so the presenter hears
    // `closed` before the dialog finishes in every case.
    m_presenter->closed();
    QDialog::done(result);
}

void SupportDeveloperView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemeColors::background(schemeOf(this)));
}

void SupportDeveloperView::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

} // namespace wm

#include "moc_supportdeveloperview.cpp"
