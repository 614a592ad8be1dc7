#pragma once

#include <QtGlobal>

namespace wm {

// The vault's fixed limits, shared by intake, saving, the index file and the archive writer.
struct VaultLimits {
    static constexpr qint64 maximumBytes = 1'073'741'824;   // per import, export, text, archive
    static constexpr int maximumItems = 20;                 // things per save call
    static constexpr int maximumNodes = 20'000;             // files and folders per save/archive
    static constexpr qint64 maximumIndexBytes = 67'108'864; // largest index file read
    static constexpr qint64 copyBlockBytes = 1'048'576;     // read block of every copy
    static constexpr int maximumDepth = 63;                 // names below a chosen item
    static constexpr qint64 capacityMargin = 67'108'864;    // free space kept beyond a copy
    static constexpr int maximumIndexEntries = 100'000;
    static constexpr int maximumTypeIdentifierLength = 200;
};

} // namespace wm
