#pragma once

#include "core/apperror.h"
#include "core/cryptoerror.h"
#include "core/jsoncoding.h"

#include <QString>
#include <functional>

namespace wm::test {

// What a piece of work threw, as one comparable text: "" for nothing, a AppError's message,
// "DecodingError" or "CryptoError"; any other error passes through.
inline QString errorOf(const std::function<void()> &work)
{
    try {
        work();
        return {};
    } catch (const AppError &error) {
        return error.message();
    } catch (const json::DecodingError &) {
        return QStringLiteral("DecodingError");
    } catch (const CryptoError &) {
        return QStringLiteral("CryptoError");
    }
}

} // namespace wm::test
