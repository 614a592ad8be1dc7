#pragma once

#include "sharing/sharingapi.h"
#include "sharing/sharingrecords.h"

#include <QCoroTask>
#include <functional>

// Walks the pages of GET "messages" into one MessageList holding the whole inbox and outbox
// (cursors absent). The first request is "messages", every later one
// "messages?inboxBefore=<n>&outboxBefore=<m>" with 1 for a list that is already finished.
//
// - A first page with a cursor below 1: AppError::invalid "分享列表分页信息无效。".
// - A later cursor below 1, or not below the previous one of its list:
//   AppError::invalid "分享列表分页没有前进。".
// - A finished list ignores what later pages carry for it; ids already collected in a list
//   are dropped (the inbox and the outbox are tracked apart).
// - The fetch function's errors pass on unchanged and drop everything collected; `cancelled`,
//   asked before every further request, ends the walk with HttpError Cancelled.
// - One walk is bounded, so that a service handing out cursors without end cannot keep the
//   program fetching or fill its memory: at most `maximumPages` requests, `maximumMessages`
//   messages kept (inbox and outbox together) and `maximumMessageCharacters` UTF-16 units of
//   their texts (a chunk index counts as four, its size in memory). Past any of them the walk
//   ends with AppError::invalid "分享服务返回的列表过长，已停止刷新。" and drops what it
//   collected.
namespace wm::SharingMessagePages {

inline constexpr int maximumPages = 100;
inline constexpr qsizetype maximumMessages = 5'000;
inline constexpr qsizetype maximumMessageCharacters = 32 * 1024 * 1024;

using Fetch = std::function<QCoro::Task<MessageList>(QString path)>;

QCoro::Task<MessageList> fetchAll(Fetch fetch, std::function<bool()> cancelled = {});

// The pages through a client: GET of each path, decoded as a MessageList.
QCoro::Task<MessageList> fetchAll(SharingAPI api, std::function<bool()> cancelled = {});

} // namespace wm::SharingMessagePages
