#pragma once

#include "app/appneighbours.h"
#include "sharing/sharingmodel.h"

namespace wm {

// The friend links the application is opened with go to the one sharing model, which reports
// in its own state (its `error`, its lists).
class SharingFriendLinks : public SharingService {
public:
    explicit SharingFriendLinks(SharingModel &model) : m_model(model) {}
    QCoro::Task<> addFriend(QString code) override { return m_model.addFriend(std::move(code)); }

private:
    SharingModel &m_model;
};

} // namespace wm
