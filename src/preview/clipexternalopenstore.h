#pragma once

#include "preview/clipactionfile.h"

#include <QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <memory>
#include <optional>

namespace wm {

// The copies handed to other applications ("打开方式"): one per-copy folder each under `root`,
// "<UUID>/Files/<name>" with its "<UUID>/receipt.json" {"applicationID", "createdAt" (seconds
// since 2001-01-01 UTC), "filename"}. Each request prunes copies older than a week whose
// application is not running, then makes the new copy within the store's limits (32 entries,
// 1 GiB). The receipt is written before the copy and any failure removes the request's
// folder, so an interrupted request leaves an ordinary entry that is pruned after a week.
// Requests run one at a time on the store's own thread.
class ClipExternalOpenStore {
public:
    static constexpr qint64 defaultMaximumBytes = 1'073'741'824;
    static constexpr int defaultMaximumEntries = 32;
    static constexpr qint64 keepSeconds = 604'800;
    static constexpr qint64 maximumReceiptBytes = 4'096;

    struct Receipt {
        QString applicationID;
        double createdAt = 0; // seconds since 2001-01-01 00:00:00 UTC
        QString filename;

        QByteArray toJson() const; // compact
        // Nothing for a receipt that is not valid (see readReceipt).
        static std::optional<Receipt> fromJson(const QByteArray &bytes);
    };

    // "$XDG_CACHE_HOME/" + AppIdentifierPrefix + "/ExternalOpen".
    static QString defaultRoot();
    static double secondsSinceReferenceDate(const QDateTime &date);

    explicit ClipExternalOpenStore(QString root = defaultRoot(),
                                   qint64 maximumBytes = defaultMaximumBytes,
                                   int maximumEntries = defaultMaximumEntries);
    ~ClipExternalOpenStore();

    const QString &root() const { return m_root; }

    // Prunes, then copies `source` for the application. Throws ClipPreviewActionError
    // (unavailable for a linked root; exportLimit for a full store, an invalid receipt, an
    // empty source or a copy over the remaining budget) or std::system_error.
    QCoro::Task<ClipActionFile> prepareCopy(QString source, QString applicationID,
                                            QSet<QString> runningApplicationIDs,
                                            QDateTime now = QDateTime::currentDateTimeUtc());
    // The same request on the calling thread (the store's thread runs this).
    ClipActionFile prepareCopyNow(const QString &source, const QString &applicationID,
                                  const QSet<QString> &runningApplicationIDs,
                                  const QDateTime &now) const;

    // A receipt that is no link, at most 4,096 bytes, readable and decodable with the three
    // keys of the right types, whose filename has no "/" and is not "." or "..".
    static std::optional<Receipt> readReceipt(const QString &path);

private:
    QString m_root;
    qint64 m_maximumBytes;
    int m_maximumEntries;
    std::unique_ptr<QThreadPool> m_queue; // one thread: requests never overlap
};

} // namespace wm
