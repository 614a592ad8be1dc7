#include "core/errordescription.h"

#include "core/localizedtext.h"

#include <cstring>
#include <system_error>

namespace wm {

QString errorDescription(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error &system) {
        return QString::fromLocal8Bit(std::strerror(system.code().value()));
    } catch (const std::exception &other) {
        // Our own errors keep their sentence, UTF-8 encoded, as what().
        return QString::fromUtf8(other.what());
    } catch (...) {
        return tr8("操作未完成");
    }
}

} // namespace wm
