#pragma once

#include "core/fileio.h"

#include <QString>

namespace wm {

// Why a bounded read of a file failed, as the parenthesis of "无法读取文件“{{0}}”（{{1}}）。".
QString readFailureReason(fileio::ReadFailure failure);

} // namespace wm
