/*
 * Rethrows a stored exception to get its display text, catching TarnError and HttpError before
 * std::exception so that their message wins. A null pointer gives an empty string and an unknown
 * type gives "?".
 */
#include "phone/errortext.h"

#include "core/tarnerror.h"
#include "platform/httprequest.h"

namespace wm {

QString errorDescription(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const TarnError &tarn) {
        return tarn.message();
    } catch (const HttpError &http) {
        return http.message();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("?");
    }
}

} // namespace wm
