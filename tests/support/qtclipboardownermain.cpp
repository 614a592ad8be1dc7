// wrenmantle-qt-clipboard-owner: copies its standard input (UTF-8 text) as a Qt program does
// (QClipboard::setText) and serves it until another program takes the clipboard. Prints "owning"
// once it owns the clipboard and "lost" when another program took it, then ends. Test support:
// never installed.
//
//   wrenmantle-qt-clipboard-owner <TEXT
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 1;
    const QString text = QString::fromUtf8(input.readAll());
    QClipboard *clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::dataChanged, &application, [clipboard] {
        if (clipboard->ownsClipboard())
            return;
        std::printf("lost\n");
        std::fflush(stdout);
        QGuiApplication::quit();
    });
    clipboard->setText(text);
    if (!clipboard->ownsClipboard())
        return 1;
    std::printf("owning\n");
    std::fflush(stdout);
    return application.exec();
}
