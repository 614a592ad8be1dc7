#pragma once

#include "sharing/sharingapi.h"
#include "sharing/sharingrecords.h"

#include <QCoroTask>
#include <functional>

// Walks the pages of GET "messages" into one MessageList holding the whole inbox and outbox
// (cursors absent). The first request is "messages", every later one
// "messages?inboxBefore=<n>&outboxBefore=<m>" with 1 for a list that is already finished.
//
// - A first page with a cursor below 1: TarnError::invalid "分享列表分页信息无效。".
// - A later cursor below 1, or not below the previous one of its list:
//   TarnError::invalid "分享列表分页没有前进。".
// - A finished list ignores what later pages carry for it; ids already collected in a list
//   are dropped (the inbox and the outbox are tracked apart).
// - The fetch function's errors pass on unchanged and drop everything collected; `cancelled`,
//   asked before every further request, ends the walk with HttpError Cancelled.
namespace wm::SharingMessagePages {

using Fetch = std::function<QCoro::Task<MessageList>(QString path)>;

QCoro::Task<MessageList> fetchAll(Fetch fetch, std::function<bool()> cancelled = {});

// The pages through a client: GET of each path, decoded as a MessageList.
QCoro::Task<MessageList> fetchAll(SharingAPI api, std::function<bool()> cancelled = {});

} // namespace wm::SharingMessagePages
