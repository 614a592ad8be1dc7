/*
 * Typed reads of a record's fields, plus the error's constructor. Each reader finds the key
 * through value() and gives nothing (or false) when the field is missing or holds another
 * alternative, so a malformed record never makes a reader throw.
 */
#include "cloudhistory/clouddatabase.h"

#include <cmath>

namespace wm {

const CloudValue *CloudRecord::value(const QString &key) const
{
    const auto found = fields.constFind(key);
    // The pointer refers into the record's own field map, so it lives no longer than the record it
    // came from.
    return found == fields.cend() ? nullptr : &found.value();
}

std::optional<QDateTime> CloudRecord::date(const QString &key) const
{
    const CloudValue *stored = value(key);
    if (!stored || !std::holds_alternative<QDateTime>(*stored))
        return std::nullopt;
    const QDateTime &date = std::get<QDateTime>(*stored);
    // An invalid date is treated like a missing field.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<qint64> CloudRecord::integer(const QString &key) const
{
    const CloudValue *stored = value(key);
    if (!stored)
        return std::nullopt;
    if (const qint64 *whole = std::get_if<qint64>(stored))
        return *whole;
    // A double converts only when it is finite, whole and strictly below 2^63 in magnitude. For
    // example, 3.0 gives 3, while 2.5, NaN and 9223372036854775808.0 give nothing.
    if (const double *number = std::get_if<double>(stored)) {
        // 2^63 is the first value that no longer fits.
        if (std::isfinite(*number) && std::trunc(*number) == *number &&
            std::fabs(*number) < 9.2233720368547758e18)
            return static_cast<qint64>(*number);
    }
    return std::nullopt;
}

bool CloudRecord::isTrueNumber(const QString &key) const
{
    const CloudValue *stored = value(key);
    if (!stored)
        return false;
    if (const qint64 *whole = std::get_if<qint64>(stored))
        return *whole != 0;
    // NaN counts as false, even though NaN != 0.0 would hold.
    if (const double *number = std::get_if<double>(stored))
        return !std::isnan(*number) && *number != 0.0;
    return false;
}

std::optional<CloudAsset> CloudRecord::asset(const QString &key) const
{
    const CloudValue *stored = value(key);
    if (!stored || !std::holds_alternative<CloudAsset>(*stored))
        return std::nullopt;
    return std::get<CloudAsset>(*stored);
}

// m_utf8 is declared after m_description, so it is built from the moved-in text; what() returns
// this copy, which lives as long as the error.
CloudError::CloudError(int code, QString description, std::optional<CloudRecord> serverRecord)
    : m_code(code), m_description(std::move(description)), m_serverRecord(std::move(serverRecord)),
      m_utf8(m_description.toUtf8())
{}

} // namespace wm

#include "moc_clouddatabase.cpp"
