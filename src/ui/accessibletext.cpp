#include "ui/accessibletext.h"

namespace wm::AccessibleText {

QString bounded(const QString &text)
{
    // Only the head is looked at: simplifying a whole 8 MB text for a name is work for nothing.
    qsizetype length = std::min(text.size(), 2 * maximumLength);
    if (length < text.size() && length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    QString result = QStringView(text).left(length).toString().simplified();
    if (result.size() <= maximumLength && length == text.size())
        return result;
    qsizetype cut = std::min(result.size(), maximumLength);
    if (cut > 0 && cut < result.size() && result.at(cut - 1).isHighSurrogate())
        --cut;
    result.truncate(cut);
    return result + QChar(0x2026);
}

QString joined(const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts) {
        const QString text = bounded(part);
        if (!text.isEmpty())
            kept.append(text);
    }
    return kept.join(QStringLiteral(", "));
}

} // namespace wm::AccessibleText
