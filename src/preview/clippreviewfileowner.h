#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace wm {

// Runs its release action once, when the last holder lets go. A preview window holds one for
// the files it shows; work that still reads those files holds the same owner.
class ClipPreviewFileOwner {
public:
    explicit ClipPreviewFileOwner(std::function<void()> release) : m_release(std::move(release)) {}
    ~ClipPreviewFileOwner()
    {
        if (m_release)
            m_release();
    }
    ClipPreviewFileOwner(const ClipPreviewFileOwner &) = delete;
    ClipPreviewFileOwner &operator=(const ClipPreviewFileOwner &) = delete;

private:
    std::function<void()> m_release;
};

using ClipPreviewFileOwnerRef = std::shared_ptr<ClipPreviewFileOwner>;

} // namespace wm
