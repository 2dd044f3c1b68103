// Shared helper of the contour kernels: the image's pending-write lists used
// as a queue with the middle-half flush.
#pragma once

#include "pictolimage.h"

namespace pictol::contour {

class PendingQueue {
public:
    // The lists must already be reserved on `image`.
    PendingQueue(PictolImage *image, const uint8 *protect) : img_(image), protect_(protect) {}
    PendingQueue(const PendingQueue &) = delete;
    PendingQueue &operator=(const PendingQueue &) = delete;

    std::int64_t count() const { return img_->data()->pendingCount; }
    // Applies the middle half of the queued writes when more than `batch` wait.
    bool flushIfAbove(std::int64_t batch)
    {
        if (count() <= batch) return false;
        img_->applyPendingWrites(protect_, false);
        return true;
    }
    void push(std::int64_t offset, unsigned value)
    {
        PictolImageData *d = img_->data();
        // A full list takes its middle-half flush early rather than dropping a write.
        if (d->pendingCount >= d->pendingCapacity) img_->applyPendingWrites(protect_, false);
        if (d->pendingCount >= d->pendingCapacity) return;
        img_->setPendingWrite(d->pendingCount, offset, value);
        ++d->pendingCount;
    }
    void applyAll() { img_->applyPendingWrites(protect_, true); }
    void finish()
    {
        applyAll();
        img_->freePendingWrites();
    }

private:
    PictolImage *img_;
    const uint8 *protect_;
};

}  // namespace pictol::contour
