/*
 * Carries out the share menu's targets. Copy gathers texts, links and a picture into one
 * pasteboard bundle. Email and open-with run as coroutines: they first get store copies of files
 * from the external-open store, then start the mail program or launch the chosen application, and
 * report through the `done` callback. Reveal hands a path to the file manager. Each optional part
 * is checked before use.
 */
#include "app/share/desktopshareactions.h"

#include "core/clipboardwriter.h"
#include "core/errordescription.h"
#include "core/localizedtext.h"
#include "core/pasteboard.h"
#include "platform/desktopapplications.h"
#include "preview/clipexternalopenstore.h"
#include "receiver/receiverports.h"

#include <QFile>
#include <QProcess>
#include <memory>

namespace wm {

namespace {

QString copyFailure()
{
    return tr8("暂时无法写入 Mac 剪贴板，请重试。");
}

// The picture as PNG bytes; empty when it cannot be read.
QByteArray pngOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads the whole file and converts it with pngRendering. An unreadable file gives empty
    // bytes, which copy() treats as a failure.
    return pngRendering(file.readAll(), true);
}

bool isFile(const platform::ShareItem &item)
{
    return item.kind == platform::ShareItem::Kind::File ||
           item.kind == platform::ShareItem::Kind::Image;
}

} // namespace

DesktopShareActions::DesktopShareActions(Parts parts, QObject *parent)
    : QObject(parent), m_parts(std::move(parts))
{}

std::optional<QString> DesktopShareActions::copy(const QList<platform::ShareItem> &items)
{
    if (!m_parts.pasteboard)
        return copyFailure();
    QStringList texts;
    QByteArray uris;
    QByteArray png;
    for (const platform::ShareItem &item : items) {
        switch (item.kind) {
        case platform::ShareItem::Kind::Text:
            texts << item.text;
            break;
        case platform::ShareItem::Kind::Link:
            texts << item.url.toString();
            // Each link becomes one uri-list line ending in CRLF.
            uris += item.url.toEncoded() + "\r\n";
            break;
        case platform::ShareItem::Kind::Image:
            png = pngOfFile(item.filePath);
            if (png.isEmpty())
                return tr8("图片暂时无法导出，请重试。");
            break;
        case platform::ShareItem::Kind::File:
            break; // files are not copied from here
        }
    }
    PasteboardBundle bundle;
    if (!png.isEmpty())
        bundle.set(QStringLiteral("image/png"), png);
    if (!uris.isEmpty())
        bundle.set(QStringLiteral("text/uri-list"), uris);
    if (!texts.isEmpty())
        bundle.set(QStringLiteral("text/plain;charset=utf-8"), texts.join(u'\n').toUtf8());
    if (bundle.isEmpty())
        return tr8("没有可粘贴的内容。");
    if (!m_parts.pasteboard->write(bundle))
        return copyFailure();
    return std::nullopt;
}

void DesktopShareActions::email(const QList<platform::ShareItem> &items, Done done)
{
    // Starts the coroutine with an empty continuation in this object's context; the outcome
    // reaches the caller only through `done`.
    QCoro::connect(sendEmail(items, std::move(done)), this, [] {});
}

QCoro::Task<> DesktopShareActions::sendEmail(QList<platform::ShareItem> items, Done done)
{
    QStringList body;
    QList<ClipActionFile> attachments;
    auto discardAll = [&attachments] {
        for (const ClipActionFile &copy : attachments)
            copy.discard();
    };
    // The mail program reads its attachments after the share has ended: each is a store copy
    // for it, kept and pruned like the copies for other applications.
    QString mailID = QStringLiteral("xdg-email");
    // Without an applications part, the copies are prepared for the literal "xdg-email" ID and the
    // running set stays empty.
    QSet<QString> running;
    if (m_parts.applications) {
        if (const auto mail = m_parts.applications->defaultForScheme(QStringLiteral("mailto")))
            mailID = mail->id;
        running = m_parts.applications->runningApplicationIDs();
    }
    for (const platform::ShareItem &item : items) {
        if (item.kind == platform::ShareItem::Kind::Text) {
            body << item.text;
        } else if (item.kind == platform::ShareItem::Kind::Link) {
            body << item.url.toString();
        } else if (isFile(item)) {
            // A missing store or a single failed copy ends the whole email. The copies already
            // made are discarded first, so none is left behind.
            if (!m_parts.externalOpen) {
                discardAll();
                done(tr8("文件暂时无法打开，请重新预览。"));
                co_return;
            }
            try {
                QCoro::Task<ClipActionFile> preparing = m_parts.externalOpen->prepareCopy(
                    item.filePath, mailID, running, QDateTime::currentDateTimeUtc());
                attachments.append(co_await preparing);
            } catch (...) {
                discardAll();
                done(errorDescription(std::current_exception()));
                co_return;
            }
        }
    }
    // Example: text "hi" plus one file give `--utf8 --body hi --attach <copy path>`. The program
    // is started directly with these arguments, not through a shell.
    QStringList arguments{QStringLiteral("--utf8")};
    if (!body.isEmpty())
        arguments << QStringLiteral("--body") << body.join(u'\n');
    for (const ClipActionFile &copy : attachments)
        arguments << QStringLiteral("--attach") << copy.path;

    // Parented to this object, and `end` schedules its deletion once the mail program has ended or
    // failed to start.
    auto *process = new QProcess(this);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // A shared flag makes `end` act only once, whichever of `finished` and `errorOccurred` reaches
    // it first.
    auto finished = std::make_shared<bool>(false);
    auto end = [process, finished, done, attachments](bool handedOver) {
        if (std::exchange(*finished, true))
            return;
        process->deleteLater();
        // A normal exit with code 0 counts as handed over. The attachments are then kept for the
        // mail program to read.
        if (handedOver) {
            done(std::nullopt);
            return;
        }
        for (const ClipActionFile &copy : attachments)
            copy.discard();
        done(tr8("无法打开邮件 App，请检查默认的邮件设置。"));
    };
    connect(process, &QProcess::finished, this, [process, end](int code, QProcess::ExitStatus) {
        end(process->exitStatus() == QProcess::NormalExit && code == 0);
    });
    connect(process, &QProcess::errorOccurred, this, [end](QProcess::ProcessError error) {
        // Only FailedToStart ends the share here; other errors are left to the finished signal.
        if (error == QProcess::FailedToStart)
            end(false);
    });
    process->start(m_parts.emailProgram, arguments);
}

QList<DesktopApplication> DesktopShareActions::applications()
{
    return m_parts.applications ? m_parts.applications->allApplications()
                                : QList<DesktopApplication>{};
}

void DesktopShareActions::openWith(const QString &applicationID, const QString &filePath, Done done)
{
    QCoro::connect(open(applicationID, filePath, std::move(done)), this, [] {});
}

QCoro::Task<> DesktopShareActions::open(QString applicationID, QString filePath, Done done)
{
    // An empty application ID is treated like a missing part, and the failure sentence is reported
    // before any copy is made.
    if (!m_parts.applications || !m_parts.externalOpen || applicationID.isEmpty()) {
        done(tr8("文件暂时无法打开，请重新预览。"));
        co_return;
    }
    std::optional<ClipActionFile> copy;
    try {
        QCoro::Task<ClipActionFile> preparing = m_parts.externalOpen->prepareCopy(
            filePath, applicationID, m_parts.applications->runningApplicationIDs(),
            QDateTime::currentDateTimeUtc());
        copy = co_await preparing;
    } catch (...) {
        done(errorDescription(std::current_exception()));
        co_return;
    }
    // launch returns a failure sentence, or nullopt on success. On failure, the copy that no
    // application will read is discarded.
    if (const std::optional<QString> failure =
            m_parts.applications->launch(applicationID, copy->path)) {
        copy->discard();
        done(*failure);
        co_return;
    }
    done(std::nullopt);
}

void DesktopShareActions::reveal(const QString &path)
{
    // Without a file manager, the reveal does nothing.
    if (m_parts.fileManager)
        m_parts.fileManager->reveal(path);
}

} // namespace wm

#include "moc_desktopshareactions.cpp"
