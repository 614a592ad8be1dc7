#pragma once

#include "core/pasteboard.h"

namespace wm::test {

// An in-memory clipboard. `putFromOtherApplication` plays another program copying something;
// `refuseWrites` makes our own writes fail the way a busy system clipboard does.
class FakePasteboard : public Pasteboard {
public:
    qint64 changeCount() const override { return m_changeCount; }
    QStringList formats() const override { return m_bundle.formats(); }
    QByteArray data(const QString &format) const override;
    bool write(const PasteboardBundle &bundle) override;

    void putFromOtherApplication(const PasteboardBundle &bundle);
    const PasteboardBundle &bundle() const { return m_bundle; }

    bool refuseWrites = false;
    int writeCount = 0; // accepted writes of ours
    // Formats whose data is listed but cannot be fetched (empty), as with a vanished owner.
    QStringList formatsWithoutData;

private:
    PasteboardBundle m_bundle;
    qint64 m_changeCount = 0;
};

} // namespace wm::test
