// wrenmantle-capture: takes a picture of the screen (-m), of a region the user drags (-s) or of
// the window the user clicks (-w) on X11 and writes it as PNG to the path given last. "-i",
// "-o" and "-x" are accepted. Exit status 0 when the picture was written; 1 with "user
// canceled" on standard error when the user pressed Escape or clicked the right button; 2 when
// it cannot run here (no X11 display, Wayland, bad arguments); 3 when the picture could not be
// taken or written.
#include "screenshots/capture/captureoverlay.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <optional>
#include <utility>

namespace {

int fail(int status, const QString &reason)
{
    std::fprintf(stderr, "wrenmantle-capture: %s\n", reason.toLocal8Bit().constData());
    return status;
}

struct Arguments {
    enum class Mode { screen, region, window } mode = Mode::screen;
    QString path;
};

std::optional<Arguments> parse(const QStringList &arguments, QString &problem)
{
    Arguments result;
    int modes = 0;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (i == arguments.size() - 1 && !argument.startsWith(QLatin1Char('-'))) {
            result.path = argument;
        } else if (argument == QLatin1String("-m")) {
            result.mode = Arguments::Mode::screen;
            ++modes;
        } else if (argument == QLatin1String("-s")) {
            result.mode = Arguments::Mode::region;
            ++modes;
        } else if (argument == QLatin1String("-w")) {
            result.mode = Arguments::Mode::window;
            ++modes;
        } else if (argument != QLatin1String("-i") && argument != QLatin1String("-o") &&
                   argument != QLatin1String("-x")) {
            problem = QStringLiteral("unknown option %1").arg(argument);
            return std::nullopt;
        }
    }
    if (modes > 1) {
        problem = QStringLiteral("choose one of -m, -s and -w");
        return std::nullopt;
    }
    if (result.path.isEmpty()) {
        problem = QStringLiteral("usage: wrenmantle-capture [-i] [-m | -s | -w] [-o] [-x] FILE");
        return std::nullopt;
    }
    return result;
}

int save(const QImage &image, const QString &path)
{
    if (image.isNull())
        return fail(3, QStringLiteral("the screen could not be read"));
    if (!image.save(path, "PNG"))
        return fail(3, QStringLiteral("cannot write %1").arg(path));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString problem;
    const std::optional<Arguments> parsed = parse(arguments, problem);
    if (!parsed)
        return fail(2, problem);

    // Only X11 lets a program read the screen; Wayland compositors keep it to themselves.
    const bool wayland = qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
                         (qEnvironmentVariableIsEmpty("DISPLAY") &&
                          !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
    if (wayland)
        return fail(2, QStringLiteral("screenshots need an X11 session; this is a Wayland session"));
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return fail(2, QStringLiteral("screenshots need an X11 display; DISPLAY is not set"));
    qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication application(argc, argv);
    QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return fail(3, QStringLiteral("no screen"));
    if (parsed->mode == Arguments::Mode::screen)
        return save(primary->grabWindow(0).toImage(), parsed->path);

    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = primary;
    const QRect geometry = screen->geometry();
    const QImage frozen = screen->grabWindow(0).toImage();
    if (frozen.isNull())
        return fail(3, QStringLiteral("the screen could not be read"));
    QList<QRect> windows;
    if (parsed->mode == Arguments::Mode::window)
        for (const QRect &frame : wm::x11TopLevelFrames())
            windows << frame.translated(-geometry.topLeft());

    wm::CaptureOverlay overlay(parsed->mode == Arguments::Mode::region
                                   ? wm::CaptureOverlay::Mode::region
                                   : wm::CaptureOverlay::Mode::window,
                               frozen, windows);
    overlay.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint);
    overlay.setWindowTitle(QStringLiteral("wrenmantle-capture"));
    overlay.setGeometry(geometry);
    int status = 1;
    // The first of a cancel and a choice ends the capture: the events read with it (a button
    // released right after Escape, on a busy machine) are still handled before the loop ends.
    bool ended = false;
    QObject::connect(&overlay, &wm::CaptureOverlay::cancelled, &application, [&] {
        if (std::exchange(ended, true))
            return;
        std::fprintf(stderr, "user canceled\n");
        status = 1;
        application.exit();
    });
    QObject::connect(&overlay, &wm::CaptureOverlay::chosen, &application, [&](const QRect &area) {
        if (std::exchange(ended, true))
            return;
        overlay.hide();
        status = save(overlay.crop(area), parsed->path);
        application.exit();
    });
    // It shows with the keyboard: a key pressed as soon as it shows (Escape) must not go to the
    // window in front, whatever the machine's load delays here.
    wm::x11ShowHoldingKeyboard(overlay);
    overlay.activateWindow();
    overlay.setFocus();
    // The overlay bypasses the window manager, so it takes the pointer (and the keyboard, when
    // another program held it above) itself, trying again until the server lets it.
    QTimer grab;
    int attempts = 0;
    QObject::connect(&grab, &QTimer::timeout, &overlay, [&] {
        QWindow *window = overlay.windowHandle();
        const bool keyboard = window && window->setKeyboardGrabEnabled(true);
        const bool mouse = window && window->setMouseGrabEnabled(true);
        if ((keyboard && mouse) || ++attempts > 100)
            grab.stop();
    });
    grab.start(20);
    application.exec();
    return status;
}
