/*
 * Turns a caught exception or an errno value into the one sentence a user is shown. The
 * exception_ptr overload rethrows to reach the std::exception overload. That overload sends system
 * errors to systemErrorText and otherwise takes what() as UTF-8. fileSystemError puts the path in
 * front of the same sentence.
 */
#include "core/errordescription.h"

#include "core/localizedtext.h"

#include <cerrno>
#include <system_error>

namespace wm {

QString errorDescription(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        // Rethrowing is the only way to look inside an exception_ptr; the catch clauses then pick
        // the typed overload or the general sentence.
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return errorDescription(caught);
    } catch (...) {
        return tr8("操作未完成");
    }
}

QString errorDescription(const std::exception &error)
{
    // A std::system_error, or any type derived from it, is described by its numeric code alone, so
    // its own what() text never reaches the user.
    if (const auto *system = dynamic_cast<const std::system_error *>(&error))
        return systemErrorText(system->code().value());
    // Our own errors keep their sentence, UTF-8 encoded, as what().
    return QString::fromUtf8(error.what());
}

QString systemErrorText(int error)
{
    switch (error) {
    case ENOENT:
        return tr8("文件或文件夹不存在。");
    case EACCES:
    case EPERM:
        return tr8("没有权限访问这个位置。");
    case ENOSPC:
        return tr8("磁盘空间不足。");
    case EDQUOT:
        return tr8("已超出磁盘配额。");
    case EROFS:
        return tr8("这个位置只能读取，不能写入。");
    case EEXIST:
        return tr8("同名项目已存在。");
    case ENAMETOOLONG:
        return tr8("名称或路径太长。");
    case EISDIR:
        return tr8("这里是一个文件夹，不是文件。");
    case ENOTDIR:
        return tr8("路径中的某一项不是文件夹。");
    case ENOTEMPTY:
        return tr8("文件夹不是空的。");
    case ELOOP:
        return tr8("路径中含有符号链接，已拒绝。");
    case EXDEV:
        return tr8("不能在不同磁盘之间直接移动。");
    case EBUSY:
    case ETXTBSY:
        return tr8("文件正在被使用。");
    case EMFILE:
    case ENFILE:
        return tr8("同时打开的文件太多。");
    case EFBIG:
        return tr8("文件太大。");
    case EIO:
    // Zero names no error, yet it still gets the disk sentence rather than the numbered fallback.
    case 0:
        return tr8("读写磁盘时出错。");
    default:
        // Any other value, say 71, is put into the general sentence as a decimal number in place
        // of the {{0}} placeholder.
        return LocalizedText(QStringLiteral("文件操作失败（错误 {{0}}）。"), {QString::number(error)})
            .resolved();
    }
}

AppError fileSystemError(const QString &path, int error)
{
    return AppError(AppError::Kind::Unavailable,
                     path + QStringLiteral(": ") + systemErrorText(error));
}

} // namespace wm
