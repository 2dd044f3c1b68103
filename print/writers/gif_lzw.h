// The GIF writer's variable-length-code LZW encoder: a 5003-entry open hash of
// (prefix, character) strings with their codes, codes of up to 12 bits packed low bit first
// into data sub-blocks of at most 255 bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace qprint {

template <class Sink>  // Sink: bool operator()(const uint8_t *data, size_t n)
class GifLzwEncoder {
public:
    // A prime number of slots: the probe steps below visit every slot, and
    // the at most 3838 strings of a dictionary always leave one empty.
    static constexpr int kHashSize = 5003;
    static constexpr int kMaxCode = 4096;

    // Allocates the tables; false when memory runs out.
    bool allocate() {
        table_.reset(new (std::nothrow) Entry[kHashSize]);
        return table_ != nullptr;
    }
    void release() { table_.reset(); }

    // Starts a stream with the given minimum code size and emits the clear code.
    void start(int minCodeSize, Sink *sink) {
        sink_ = sink;
        ok_ = true;
        initWidth_ = minCodeSize + 1;
        clearCode_ = 1 << minCodeSize;
        endCode_ = clearCode_ + 1;
        width_ = initWidth_;
        limit_ = (1 << width_) - 1;
        nextCode_ = clearCode_ + 2;
        first_ = true;
        acc_ = 0;
        bits_ = 0;
        blockLen_ = 0;
        clearTable();
        emit(clearCode_);
    }

    void pixels(const uint8_t *p, size_t n) {
        size_t i = 0;
        if (n && first_) {
            prefix_ = p[0];
            first_ = false;
            i = 1;
        }
        int prefix = prefix_;
        for (; i < n; ++i) {
            const int c = p[i];
            const int32_t key = (prefix << 8) | c;
            int slot = (c << 4) + prefix;
            if (slot >= kHashSize) slot -= kHashSize;
            Entry *table = table_.get();
            if (table[slot].code != 0) {
                if (table[slot].key == key) {
                    prefix = table[slot].code;
                    continue;
                }
                // Probe again at a displacement of the slot's distance to the end.
                const int step = slot == 0 ? 1 : kHashSize - slot;
                bool found = false;
                for (;;) {
                    slot -= step;
                    if (slot < 0) slot += kHashSize;
                    if (table[slot].code == 0) break;
                    if (table[slot].key == key) {
                        found = true;
                        break;
                    }
                }
                if (found) {
                    prefix = table[slot].code;
                    continue;
                }
            }
            // A new string: emit its known prefix and enter the string.
            emit(prefix);
            if (nextCode_ < kMaxCode) {
                table[slot].code = static_cast<uint16_t>(nextCode_++);
                table[slot].key = key;
            } else {
                clearTable();
                nextCode_ = clearCode_ + 2;
                emit(clearCode_);
                width_ = initWidth_;
                limit_ = (1 << width_) - 1;
            }
            prefix = c;
        }
        prefix_ = prefix;
    }

    // Emits the last prefix and the end code, and writes the pending sub-block.
    void finish() {
        if (!first_) emit(prefix_);
        emit(endCode_);
        if (bits_ > 0) {
            put(static_cast<uint8_t>(acc_ & 0xff));
            acc_ = 0;
            bits_ = 0;
        }
        flushBlock();
    }

    bool ok() const { return ok_; }

private:
    void clearTable() {
        for (int i = 0; i < kHashSize; ++i) table_[i].code = 0;
    }

    void emit(int code) {
        acc_ |= static_cast<uint32_t>(code) << bits_;
        bits_ += width_;
        while (bits_ >= 8) {
            put(static_cast<uint8_t>(acc_ & 0xff));
            acc_ >>= 8;
            bits_ -= 8;
        }
        if (nextCode_ > limit_) {
            ++width_;
            limit_ = width_ == 12 ? kMaxCode : (1 << width_) - 1;
        }
    }

    void put(uint8_t byte) {
        block_[1 + blockLen_++] = byte;
        if (blockLen_ == 255) flushBlock();
    }

    void flushBlock() {
        if (blockLen_ == 0) return;
        block_[0] = static_cast<uint8_t>(blockLen_);
        if (ok_ && !(*sink_)(block_, static_cast<size_t>(blockLen_) + 1)) ok_ = false;
        blockLen_ = 0;
    }

    // One slot of the hash: the string (prefix << 8 | character) and its
    // code; code 0 marks an empty slot.
    struct Entry {
        int32_t key;
        uint16_t code;
    };
    std::unique_ptr<Entry[]> table_;
    Sink *sink_ = nullptr;
    bool ok_ = true;
    int initWidth_ = 0, width_ = 0, limit_ = 0;
    int clearCode_ = 0, endCode_ = 0, nextCode_ = 0;
    int prefix_ = 0;
    bool first_ = true;
    uint32_t acc_ = 0;
    int bits_ = 0;
    int blockLen_ = 0;
    uint8_t block_[256];
};

}  // namespace qprint
