#pragma once

#include "cloudhistory/clouddatabase.h"

#include <QByteArray>
#include <QString>

// The files of the history sync folder, as docs/history-folder.md describes them: the account
// file at the folder's root, and per zone (a subfolder) one JSON file per record beside the
// asset files the records name. Pure encoding and name rules; no disk access here.
namespace wm::HistoryFolderFormat {

inline constexpr char accountFileName[] = "WrenmantleAccount.json";
inline constexpr char recordSuffix[] = ".record.json";
inline constexpr char assetSuffix[] = ".asset";
// Larger record files are refused unread.
inline constexpr qint64 maximumRecordBytes = 65'536;
inline constexpr qint64 maximumAccountBytes = 4'096;

// 1 to 200 characters of A–Z, a–z, 0–9, "-" and "_".
bool isRecordName(const QString &name);
// "<record name>.record.json"
QString recordFileName(const QString &recordName);
// The record name of a record file's name; nothing for any other file (temporary files, a
// file-sync program's conflict copies, hidden files, our assets).
std::optional<QString> recordNameOfFile(const QString &fileName);
// A file name inside the zone folder: not empty, at most 255 bytes, no "/", no NUL, not
// starting with "." (so never "." or "..").
bool isBareName(const QString &name);
// A new asset name for the record: "<record name>-<random UUID>.asset".
QString newAssetName(const QString &recordName);
// True for names newAssetName could have made for this record.
bool isAssetOf(const QString &fileName, const QString &recordName);

// The record file's JSON. Asset fields are written as the bare name of their file (the caller
// puts the file into the zone folder first).
QByteArray encodeRecord(const CloudRecord &record);
// Reads a record file. `zonePath` turns asset names into paths; an asset whose name is not a
// bare name is left out. Throws json::DecodingError when the file does not have the format or
// names another record than `recordName`.
CloudRecord decodeRecord(const QByteArray &bytes, const QString &recordName,
                         const QString &zoneName, const QString &zonePath);

QByteArray encodeAccount(const QString &accountID);
// Throws json::DecodingError.
QString decodeAccount(const QByteArray &bytes);

} // namespace wm::HistoryFolderFormat
