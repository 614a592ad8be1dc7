#pragma once

#include "core/cryptoerror.h"
#include "core/jsoncoding.h"
#include "core/tarnerror.h"

#include <QString>
#include <functional>

namespace wm::test {

// What a piece of work threw, as one comparable text: "" for nothing, a TarnError's message,
// "DecodingError" or "CryptoError"; any other error passes through.
inline QString errorOf(const std::function<void()> &work)
{
    try {
        work();
        return {};
    } catch (const TarnError &error) {
        return error.message();
    } catch (const json::DecodingError &) {
        return QStringLiteral("DecodingError");
    } catch (const CryptoError &) {
        return QStringLiteral("CryptoError");
    }
}

} // namespace wm::test
