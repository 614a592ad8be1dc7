/*
 * Reads the system clipboard into a payload of inline items, a list of files for manual import, or
 * an ignored result with an optional reason. capture() first rejects stale, protected or secret
 * content, then splits a URI list into one item per entry, or treats the whole bundle as one item.
 * Lists made only of local files go to captureFiles, which surveys sizes with lstat before reading
 * any byte; everything else goes to captureOther, which makes image, link or text items. Both
 * count against the payload's byte limit and end in finish(), which drops the result if the
 * clipboard changed meanwhile.
 */
#include "core/clipboardcapture.h"

#include "core/errordescription.h"

#include "core/apperror.h"
#include "core/appidentity.h"
#include "core/localizedtext.h"
#include "core/pasteboard.h"
#include "core/typeidentifiers.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace wm {

namespace {

// Inline content shares the payload's total byte limit, so anything accepted here stays within
// what ClipboardPayload::validate allows.
constexpr qint64 inlineLimit = ClipboardPayload::maximumTotalBytes;

const QString uriListFormat = QStringLiteral("text/uri-list");
const QString utf8TextFormat = QStringLiteral("text/plain;charset=utf-8");
const QString plainTextFormat = QStringLiteral("text/plain");

// Image formats in the order they are preferred.
const QStringList &imageFormats()
{
    static const QStringList formats{QStringLiteral("image/png"), QStringLiteral("image/tiff"),
                                     QStringLiteral("image/jpeg")};
    return formats;
}

// One item of the clipboard as the capture sees it. The Linux clipboard holds one bundle; each
// URI of its URI list is an item of its own, otherwise the bundle is the one item.
struct CapturedItem {
    QString uri;           // set for an item of the URI list
    bool isBundle = false; // the bundle itself: images and text come from its formats
};

// Lines are trimmed, which also removes the carriage return of CRLF-separated lists; blank lines
// and lines starting with '#' (text/uri-list comments) are skipped.
QList<QByteArray> uriListEntries(const QByteArray &list)
{
    QList<QByteArray> entries;
    for (const QByteArray &line : list.split('\n')) {
        const QByteArray entry = line.trimmed();
        if (!entry.isEmpty() && !entry.startsWith('#'))
            entries.append(entry);
    }
    return entries;
}

// Format names match the hint format case-insensitively, and only the exact trimmed value secret
// counts; any other value lets the content through.
bool marksSecret(const Pasteboard &pasteboard, const QStringList &formats)
{
    for (const QString &format : formats) {
        if (format.compare(ClipboardCapture::passwordManagerHintFormat(), Qt::CaseInsensitive) ==
                0 &&
            pasteboard.data(format).trimmed() == "secret")
            return true;
    }
    return false;
}

// The change count is checked again after reading, so a clipboard that changed meanwhile gives an
// ignored result; validate() throws AppError for a payload that breaks its rules.
ClipboardCaptureResult finish(const Pasteboard &pasteboard, qint64 expectedChangeCount,
                              const QString &sourceDevice, QList<ClipboardItem> items)
{
    if (pasteboard.changeCount() != expectedChangeCount)
        return ClipboardCaptureResult::ignored();
    ClipboardPayload payload;
    payload.id = QUuid::createUuid();
    payload.createdAt = QDateTime::currentDateTimeUtc();
    payload.sourceDevice = sourceDevice;
    payload.items = std::move(items);
    payload.validate();
    return ClipboardCaptureResult::ofPayload(std::move(payload));
}

ClipboardCaptureResult captureFiles(const Pasteboard &pasteboard, qint64 expectedChangeCount,
                                    const QString &sourceDevice, const QList<QUrl> &urls,
                                    const ClipboardCapture::FileReader &readFile)
{
    // The decision between inline files and a manual import is made from the reported sizes,
    // before a single byte is read.
    QList<ClipboardFileCandidate> candidates;
    qint64 total = 0;
    bool allPass = true;
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        // A failed lstat aborts the whole capture with a file system error for that path.
        struct stat status {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            throw fileSystemError(path, errno);
        const bool isRegular = S_ISREG(status.st_mode);
        ClipboardFileCandidate candidate;
        candidate.url = url;
        candidate.name = url.fileName();
        // Only regular files get a size; directories and other types keep byteCount empty.
        if (isRegular)
            candidate.byteCount = static_cast<qint64>(status.st_size);
        candidate.isDirectory = S_ISDIR(status.st_mode);
        // Summed with a ceiling one past the limit, so the total can never overflow.
        const qint64 size = candidate.byteCount.value_or(inlineLimit + 1);
        // Example with the 8,388,608 limit: two 5,000,000-byte files give min(10,000,000,
        // 8,388,609) = 8,388,609, which exceeds the limit, so both go to manual import.
        total = std::min(total + std::min(size, inlineLimit + 1), inlineLimit + 1);
        // lstat does not follow links: a link is never a regular file here.
        allPass = allPass && isRegular;
        candidates.append(candidate);
    }
    // Any non-regular entry, such as a directory or link, or a total over the limit sends every
    // file to manual import, none inline.
    if (!allPass || total > inlineLimit)
        return ClipboardCaptureResult::ofFiles(candidates);

    QList<ClipboardItem> items;
    // The budget shrinks by each file read, and readFile is asked for at most the remaining
    // budget, so later files cannot push the sum past the limit.
    qint64 budget = inlineLimit;
    for (const ClipboardFileCandidate &candidate : candidates) {
        const fileio::BoundedRead read = readFile(candidate.url.toLocalFile(), budget);
        if (!read.ok()) {
            // TooLarge falls back to manual import like a failed survey; every other failure
            // throws, with its own sentence for a path that is no longer a regular file.
            switch (read.failure) {
            case fileio::ReadFailure::TooLarge:
                return ClipboardCaptureResult::ofFiles(candidates);
            case fileio::ReadFailure::NotRegular:
                throw AppError::invalid("此内容需要手动导入收藏。");
            case fileio::ReadFailure::Missing:
            case fileio::ReadFailure::SymbolicLink:
            case fileio::ReadFailure::IoError:
                throw AppError::invalid("无法读取此文件，请手动导入收藏。");
            }
        }
        // A file that grew since the survey falls back to the manual import; what was read so
        // far is dropped.
        if (read.data->size() > budget)
            return ClipboardCaptureResult::ofFiles(candidates);
        ClipboardItem item;
        item.kind = ClipboardKind::File;
        item.name = candidate.name;
        // The type identifier is derived from the file name alone, not from the bytes.
        item.typeIdentifier = uti::identifierForFileName(candidate.name);
        item.data = *read.data;
        budget -= item.data.size();
        items.append(std::move(item));
    }
    return finish(pasteboard, expectedChangeCount, sourceDevice, std::move(items));
}

// The bundle's text: UTF-8 text first, then plain text (which Qt hands over as UTF-8).
std::optional<QString> bundleText(const Pasteboard &pasteboard, const QStringList &formats)
{
    for (const QString &format : {utf8TextFormat, plainTextFormat}) {
        // An empty text in the first format still wins over the next one; captureOther then drops
        // the empty text.
        if (formats.contains(format))
            return QString::fromUtf8(pasteboard.data(format));
    }
    return std::nullopt;
}

// A picture's file name: the word for a picture and the type's extension after a real ".".
// The word comes from the translation of "图片.", whose own closing stop ("。" in Japanese) is
// left out, so the stored file keeps an extension other programs recognise.
QString imageFileName(const QString &extension)
{
    QString word = tr8("图片.");
    // Example: the untranslated key 图片. loses its trailing stop and becomes 图片, so png gives
    // 图片.png; a word made only of punctuation or spaces falls back to image.
    while (!word.isEmpty() && (word.back().isPunct() || word.back().isSpace()))
        word.chop(1);
    if (word.isEmpty())
        word = QStringLiteral("image");
    return word + QLatin1Char('.') + extension;
}

std::optional<ClipboardItem> imageItem(const Pasteboard &pasteboard, const QStringList &formats)
{
    for (const QString &format : imageFormats()) {
        if (!formats.contains(format))
            continue;
        // The first image format offered decides; without data the later ones are not tried.
        const QByteArray data = pasteboard.data(format);
        if (data.isEmpty())
            return std::nullopt;
        const auto type = uti::typeForMimeType(format);
        // Without a known type or extension the file is named with extension image, and the item
        // falls back to the generic image identifier.
        const QString extension = type && !type->extensions.isEmpty() ? type->extensions.first()
                                                                      : QStringLiteral("image");
        ClipboardItem item;
        item.kind = ClipboardKind::Image;
        item.name = imageFileName(extension);
        item.typeIdentifier = type ? type->identifier : uti::image;
        item.data = data;
        return item;
    }
    return std::nullopt;
}

ClipboardCaptureResult captureOther(const Pasteboard &pasteboard, qint64 expectedChangeCount,
                                    const QString &sourceDevice, const QStringList &formats,
                                    const QList<CapturedItem> &captured)
{
    QList<ClipboardItem> items;
    qint64 budget = inlineLimit;
    // Each captured item yields exactly one clipboard item; if any yields none, including one with
    // empty text, the whole capture is ignored without a reason.
    for (const CapturedItem &source : captured) {
        std::optional<ClipboardItem> item;
        std::optional<QString> urlString;
        std::optional<QString> string;
        // A bundle with usable image data gives an image, otherwise its text; a URI entry is tried
        // as a link and kept as text when that fails.
        if (source.isBundle) {
            item = imageItem(pasteboard, formats);
            if (!item)
                string = bundleText(pasteboard, formats);
        } else {
            urlString = source.uri;
            string = source.uri;
        }
        if (!item && urlString) {
            const QUrl url(*urlString, QUrl::StrictMode);
            // Only absolute non-file URLs become links; a relative or local reference, or one that
            // fails strict parsing, stays text.
            if (url.isValid() && !url.scheme().isEmpty() && !url.isLocalFile()) {
                item =
                    ClipboardItem{ClipboardKind::Link, tr8("链接"), uti::url, urlString->toUtf8()};
            }
        }
        if (!item && string && !string->isEmpty())
            item = ClipboardItem{ClipboardKind::Text, tr8("文字"), uti::utf8PlainText,
                                 string->toUtf8()};
        if (!item)
            return ClipboardCaptureResult::ignored();
        // The limit is cumulative: an item is refused when it alone exceeds what earlier items
        // left of the budget.
        if (item->data.size() > budget)
            return ClipboardCaptureResult::ignored(tr8("内容超过 8 MiB，请作为文件发送"));
        budget -= item->data.size();
        items.append(std::move(*item));
    }
    return finish(pasteboard, expectedChangeCount, sourceDevice, std::move(items));
}

} // namespace

// Each factory sets kind and only the field that goes with it; the other fields keep their
// defaults.
ClipboardCaptureResult ClipboardCaptureResult::ofPayload(ClipboardPayload payload)
{
    ClipboardCaptureResult result;
    result.kind = Kind::Payload;
    result.payload = std::move(payload);
    return result;
}

ClipboardCaptureResult ClipboardCaptureResult::ofFiles(QList<ClipboardFileCandidate> files)
{
    ClipboardCaptureResult result;
    result.kind = Kind::Files;
    result.files = std::move(files);
    return result;
}

ClipboardCaptureResult ClipboardCaptureResult::ignored(std::optional<QString> reason)
{
    ClipboardCaptureResult result;
    result.kind = Kind::Ignored;
    result.reason = std::move(reason);
    return result;
}

// Entries are lower case because capture() compares format.toLower() against them; the
// application's own marker is lowered for the same reason.
const QSet<QString> &ClipboardCapture::skippedTypes()
{
    static const QSet<QString> types{
        QStringLiteral("org.nspasteboard.concealedtype"),
        QStringLiteral("org.nspasteboard.transienttype"),
        QStringLiteral("org.nspasteboard.autogeneratedtype"),
        QStringLiteral("com.agilebits.onepassword"),
        QStringLiteral("com.apple.security.password"),
        (QLatin1String(AppIdentifierPrefix) + QStringLiteral(".internal")).toLower(),
    };
    return types;
}

const QString &ClipboardCapture::passwordManagerHintFormat()
{
    static const QString format = QStringLiteral("x-kde-passwordManagerHint");
    return format;
}

// Must stay in step with what capture() and its helpers read: every spelling of the hint format,
// the URI list, the first image format offered in preference order, and the first text format.
QStringList ClipboardCapture::formatsRead(const QStringList &offered)
{
    QStringList read;
    for (const QString &format : offered) {
        if (format.compare(passwordManagerHintFormat(), Qt::CaseInsensitive) == 0)
            read.append(format);
    }
    if (offered.contains(uriListFormat))
        read.append(uriListFormat);
    // Only the first image format offered is read (see imageItem), and only one text format.
    for (const QString &format : imageFormats()) {
        if (offered.contains(format)) {
            read.append(format);
            break;
        }
    }
    for (const QString &format : {utf8TextFormat, plainTextFormat}) {
        if (offered.contains(format)) {
            read.append(format);
            break;
        }
    }
    return read;
}

ClipboardCapture::FileReader ClipboardCapture::defaultFileReader()
{
    return [](const QString &path, qint64 maxBytes) { return fileio::readBounded(path, maxBytes); };
}

// Order matters: protected and secret content is refused before any bytes besides the hint are
// read, and the item count is checked before any file is touched.
ClipboardCaptureResult ClipboardCapture::capture(const Pasteboard &pasteboard,
                                                 qint64 expectedChangeCount,
                                                 const QString &sourceDevice,
                                                 const FileReader &readFile)
{
    // A change count that differs from the one the caller expects means the clipboard moved on, so
    // nothing is taken.
    if (pasteboard.changeCount() != expectedChangeCount)
        return ClipboardCaptureResult::ignored();

    const QStringList formats = pasteboard.formats();
    for (const QString &format : formats) {
        if (skippedTypes().contains(format.toLower()))
            return ClipboardCaptureResult::ignored(tr8("已跳过受保护或临时内容"));
    }
    if (marksSecret(pasteboard, formats))
        return ClipboardCaptureResult::ignored(tr8("已跳过受保护或临时内容"));

    if (formats.isEmpty())
        return ClipboardCaptureResult::ignored();
    QList<CapturedItem> captured;
    if (formats.contains(uriListFormat)) {
        for (const QByteArray &entry : uriListEntries(pasteboard.data(uriListFormat)))
            captured.append(CapturedItem{QString::fromUtf8(entry), false});
    }
    // A URI list with no usable entries counts as absent, so the bundle is read instead.
    if (captured.isEmpty())
        captured.append(CapturedItem{QString(), true});
    // Example: a URI list of 21 entries is refused here with the item-count sentence, before any
    // file is surveyed.
    if (captured.size() > ClipboardPayload::maximumItemCount)
        return ClipboardCaptureResult::ignored(tr8("一次最多处理 20 项内容"));

    QList<QUrl> fileUrls;
    for (const CapturedItem &item : captured) {
        if (item.isBundle)
            continue;
        // Here the entry is parsed as encoded bytes, while captureOther parses the same string as
        // text; only valid file URLs count as files.
        const QUrl url = QUrl::fromEncoded(item.uri.toUtf8(), QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile())
            fileUrls.append(url);
    }
    // Files mixed with links or text are refused as a whole; all-file lists go to the file path,
    // and lists with no files to captureOther.
    if (!fileUrls.isEmpty() && fileUrls.size() != captured.size())
        return ClipboardCaptureResult::ignored(tr8("混合文件内容请手动导入"));
    if (!fileUrls.isEmpty())
        return captureFiles(pasteboard, expectedChangeCount, sourceDevice, fileUrls, readFile);
    return captureOther(pasteboard, expectedChangeCount, sourceDevice, formats, captured);
}

} // namespace wm
