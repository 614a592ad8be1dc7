/*
 * Builds the placeholder first-run guide: a centred note and a finish button that calls the
 * caller's callback.
 */
#include "app/unavailableneighbours.h"

#include "core/localizedtext.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace wm {

namespace {

QLabel *centredNote(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // The placeholder text role gives the note the palette's muted text colour.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

QWidget *makePlaceholderSetupGuide(std::function<void()> onFinish, QWidget *parent)
{
    auto *view = new QWidget(parent);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(28, 8, 28, 24);
    layout->setSpacing(14);
    layout->addWidget(
        centredNote(tr8("设置向导尚未可用。关闭主窗口后，Wrenmantle 仍在系统托盘中运行。"), view));
    auto *finish = new QPushButton(tr8("完成"), view);
    // As the default button, it is the one that activates when Enter is pressed.
    finish->setDefault(true);
    // The callback is copied into the lambda and checked, so a guide made with an empty callback
    // ignores clicks. The connection ends when the view is destroyed.
    QObject::connect(finish, &QPushButton::clicked, view, [onFinish] {
        if (onFinish)
            onFinish();
    });
    layout->addWidget(finish, 0, Qt::AlignCenter);
    return view;
}

} // namespace wm

#include "moc_unavailableneighbours.cpp"
