#pragma once

#include "receiver/receivermodel.h"

#include <utility>

namespace wm {

// The receiver model's state written directly, for fixtures that need a history, a pairing or
// a flag without running the operations that lead to them. Only the model changes these values
// in the program; tests reach its setters through this door alone.
class ReceiverModelTestAccess {
public:
    explicit ReceiverModelTestAccess(ReceiverModel &model) : m_model(model) {}

    void setConfiguration(std::optional<PairingConfiguration> value)
    {
        m_model.setConfiguration(std::move(value));
    }
    void setClips(QList<ReceivedClip> value) { m_model.setClips(std::move(value)); }
    void setSavedIDs(QSet<QUuid> value) { m_model.setSavedIDs(std::move(value)); }
    void setPaused(bool value) { m_model.setPaused(value); }
    void setLoading(bool value) { m_model.setLoading(value); }
    void setLocalReady(bool value) { m_model.setLocalReady(value); }
    void setCloudReady(bool value) { m_model.setCloudReady(value); }
    void setPairingBusy(bool value) { m_model.setPairingBusy(value); }
    void setCopiedID(std::optional<QUuid> value) { m_model.setCopiedID(std::move(value)); }
    void setClipboardRecordingEnabled(bool value) { m_model.setClipboardRecordingEnabled(value); }
    void setPendingClipboardFiles(QList<ClipboardFileCandidate> value)
    {
        m_model.setPendingClipboardFiles(std::move(value));
    }

private:
    ReceiverModel &m_model;
};

} // namespace wm
