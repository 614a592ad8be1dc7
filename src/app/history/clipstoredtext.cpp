/*
 * Returns a received clip's stored text for display, falling back to the clip's subtitle whenever
 * any check fails.
 */
#include "app/history/clipstoredtext.h"

#include "core/clipboardpayload.h"
#include "core/cryptoenvelope.h"
#include "core/fileio.h"

#include <QDir>
#include <QStringDecoder>

namespace wm {

QString storedText(const ReceivedClip &clip, const QString &storageDirectory)
{
    // Builds the only accepted path from the uppercase, brace-less id. cleanPath on both sides
    // lets equivalent spellings compare equal; a non-local URL or any other path yields the
    // subtitle.
    const QString expected =
        QDir::cleanPath(QDir(storageDirectory)
                            .filePath(QStringLiteral("Received/") +
                                      clip.id.toString(QUuid::WithoutBraces).toUpper() +
                                      QStringLiteral("/payload.json")));
    if (!clip.payloadURL.isLocalFile() ||
        QDir::cleanPath(clip.payloadURL.toLocalFile()) != expected)
        return clip.subtitle;
    const fileio::BoundedRead read =
        fileio::readBounded(expected, CryptoEnvelope::maximumPacketSize);
    if (!read.ok())
        return clip.subtitle;
    // A parse error, a validation failure or any other exception all end in the subtitle.
    try {
        const ClipboardPayload payload = ClipboardPayload::fromJsonBytes(*read.data);
        if (payload.id != clip.id)
            return clip.subtitle;
        payload.validate();
        if (payload.items.isEmpty())
            return clip.subtitle;
        // Stateless UTF-8 decoding of the first item. Any invalid sequence sets hasError, and the
        // subtitle is returned instead of text containing replacement characters.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(payload.items.first().data);
        if (decoder.hasError())
            return clip.subtitle;
        return text;
    } catch (...) {
        return clip.subtitle;
    }
}

} // namespace wm
