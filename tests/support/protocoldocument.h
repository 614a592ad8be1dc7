#pragma once

// Reads the worked examples of docs/protocol.md (the path comes in as WM_PROTOCOL_DOC), so that
// tests check the document's values against the code and the two cannot drift apart.

#include "core/pairingconfiguration.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <gtest/gtest.h>

namespace wm::test {

// The whole document; empty when it cannot be read.
inline QString protocolDocument()
{
    QFile file(QStringLiteral(WM_PROTOCOL_DOC));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// "name = value" lines of the fenced blocks of the section whose heading starts with `heading`,
// up to the next section.
inline QMap<QString, QString> sectionValues(const QString &document, const QString &heading)
{
    QMap<QString, QString> values;
    const qsizetype start = document.indexOf(QStringLiteral("\n## ") + heading);
    if (start < 0)
        return values;
    const qsizetype end = document.indexOf(QStringLiteral("\n## "), start + 1);
    bool inBlock = false;
    static const QRegularExpression line(QStringLiteral("^(.+?) = (.*)$"));
    for (const QString &text : document.mid(start, end < 0 ? -1 : end - start).split(u'\n')) {
        if (text.startsWith(QStringLiteral("```"))) {
            inBlock = !inBlock;
            continue;
        }
        const auto match = line.match(text);
        if (inBlock && match.hasMatch())
            values.insert(match.captured(1), match.captured(2));
    }
    return values;
}

// The pairing of the worked example; a missing value fails the test.
inline PairingConfiguration examplePairing(const QMap<QString, QString> &values)
{
    const auto text = [&values](const char *name) {
        const QString key = QString::fromUtf8(name);
        EXPECT_TRUE(values.contains(key)) << name;
        return values.value(key);
    };
    PairingConfiguration configuration;
    configuration.channelID = text("channelID");
    configuration.relayURL = QUrl(text("relayURL"));
    configuration.relayToken = text("relayToken");
    configuration.encryptionKey = QByteArray::fromHex(text("encryptionKey (hex)").toLatin1());
    configuration.receiverName = text("receiverName");
    configuration.serviceName = configuration.channelID;
    return configuration;
}

} // namespace wm::test
