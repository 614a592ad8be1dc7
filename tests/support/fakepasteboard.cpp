/*
 * Keeps one bundle in memory; each accepted write and each foreign put replaces it, bumps the
 * change count and calls announceChange, while writeCount counts only our own writes.
 */
#include "support/fakepasteboard.h"

namespace wm::test {

QByteArray FakePasteboard::data(const QString &format) const
{
    if (formatsWithoutData.contains(format))
        return {};
    return m_bundle.value(format);
}

bool FakePasteboard::write(const PasteboardBundle &bundle)
{
    if (refuseWrites)
        return false;
    m_bundle = bundle;
    ++m_changeCount;
    ++writeCount;
    announceChange();
    return true;
}

void FakePasteboard::putFromOtherApplication(const PasteboardBundle &bundle)
{
    m_bundle = bundle;
    ++m_changeCount;
    announceChange();
}

} // namespace wm::test
