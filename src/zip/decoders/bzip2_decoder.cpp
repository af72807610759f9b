/*
 * Decodes bzip2 entries with libbz2 and routes all of the library's allocations through a
 * Bzip2Memory borrowed from the archive's DecoderStates, so blocks freed by one entry's stream can
 * serve the next entry's. The decoder points the stream's allocator callbacks at that memory
 * before initialising. Its destructor ends the stream, which hands every block back to the kept
 * list, before the lent memory returns to the archive. Each read pulls compressed pieces through
 * an InputBuffer until some output appears, the stream ends or an error is met.
 */
#include <bzlib.h>

#include <algorithm>
#include <new>
#include <vector>

#include "zip/decoders/decoders.h"

namespace vellomark::zip {

namespace {

// Any status not listed, including a memory failure, reads as invalid data.
std::string bzip2_error_text(int status) {
    switch (status) {
        case BZ_DATA_ERROR_MAGIC:
            return "bzip2: bz2 header missing";
        case BZ_SEQUENCE_ERROR:
            return "bzip2: sequence of operations invalid";
        case BZ_PARAM_ERROR:
            return "bzip2: invalid parameters";
        default:
            return "bzip2: invalid data";
    }
}

/// libbz2 cannot be reset, so its memory is what is kept: its state and block tables (3.6 MB at
/// level 9), handed back to the next entry's start instead of to the heap.
class Bzip2Memory final : public DecoderState {
  public:
    // Both counts are widened before multiplying, so the product is computed in size_t rather than
    // int.
    static void* allocate(void* self, int count, int size) {
        return static_cast<Bzip2Memory*>(self)->take(static_cast<std::size_t>(count) *
                                                     static_cast<std::size_t>(size));
    }
    static void release(void* self, void* block) {
        static_cast<Bzip2Memory*>(self)->give_back(static_cast<std::byte*>(block));
    }

  private:
    struct Block {
        std::size_t size;
        std::unique_ptr<std::byte[]> data;
    };

    /// The smallest kept block that is large enough; when none is, the kept ones are freed first.
    void* take(std::size_t size) {
        // Best fit: with kept sizes 100, 64 and 300, a request for 80 takes the 100 block and a
        // request for 400 finds none.
        auto fits = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            if (it->size >= size && (fits == kept_.end() || it->size < fits->size)) fits = it;
        }
        Block block;
        if (fits != kept_.end()) {
            block = std::move(*fits);
            kept_.erase(fits);
        } else {
            // Freeing the kept blocks before the new allocation keeps old and new tables from
            // being alive together.
            kept_.clear();
            // No exception may cross libbz2: a failed allocation is its null.
            block = {size, std::unique_ptr<std::byte[]>(new (std::nothrow) std::byte[size])};
            if (!block.data) return nullptr;
        }
        void* data = block.data.get();
        // Every handed-out block is recorded here, so give_back can find it again by its address
        // alone.
        lent_.push_back(std::move(block));
        return data;
    }

    void give_back(std::byte* data) {
        auto lent =
            std::ranges::find_if(lent_, [&](const Block& b) { return b.data.get() == data; });
        // An address this pool never lent, null among them, is ignored.
        if (lent == lent_.end()) return;
        kept_.push_back(std::move(*lent));
        lent_.erase(lent);
    }

    std::vector<Block> kept_;
    std::vector<Block> lent_;
};

class Bzip2Decoder final : public Decoder {
  public:
    Bzip2Decoder(CompressedInput input, const std::shared_ptr<DecoderStates>& states)
        : input_(std::move(input)), memory_(DecoderStates::take<Bzip2Memory>(states)) {
        stream_.bzalloc = &Bzip2Memory::allocate;
        stream_.bzfree = &Bzip2Memory::release;
        stream_.opaque = memory_.get();
        // A failed init is reported by the first read; the destructor ends the stream only when
        // init succeeded.
        init_status_ = BZ2_bzDecompressInit(&stream_, 0, 0);
    }
    ~Bzip2Decoder() override {
        if (init_status_ == BZ_OK) {
            BZ2_bzDecompressEnd(&stream_);
        }
    }
    Bzip2Decoder(const Bzip2Decoder&) = delete;
    Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

    [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<std::byte> out) override {
        if (init_status_ != BZ_OK) {
            return std::unexpected(bzip2_error_text(init_status_));
        }
        if (ended_) {
            return 0;
        }
        stream_.next_out = reinterpret_cast<char*>(out.data());
        stream_.avail_out = static_cast<unsigned>(out.size());
        // Loops only while no output has been produced, so one call can consume several input
        // pieces before returning.
        while (stream_.avail_out == out.size()) {
            if (auto filled = input_.fill(); !filled) {
                return std::unexpected(filled.error());
            }
            const auto pending = input_.pending();
            // bzlib's interface is not const-correct; it never writes through next_in.
            stream_.next_in = reinterpret_cast<char*>(const_cast<std::byte*>(pending.data()));
            stream_.avail_in = static_cast<unsigned>(pending.size());
            const int status = BZ2_bzDecompress(&stream_);
            // libbz2 may leave part of the piece unread; only what it took is consumed.
            input_.consume(pending.size() - stream_.avail_in);
            if (status == BZ_STREAM_END) {
                ended_ = true;
                break;
            }
            if (status != BZ_OK) {
                return std::unexpected(bzip2_error_text(status));
            }
            // An empty piece means the data has ended; with nothing produced and no stream end,
            // the entry was cut short.
            if (pending.empty() && stream_.avail_out == out.size()) {
                return std::unexpected(std::string("decompression not finished but EOF reached"));
            }
        }
        // The count of bytes written: with an 8192-byte span and avail_out left at 192, read
        // returns 8000.
        return out.size() - stream_.avail_out;
    }

  private:
    InputBuffer input_;
    DecoderStates::Lent<Bzip2Memory> memory_;  // outlives stream_, whose end gives it back
    bz_stream stream_{};
    int init_status_ = BZ_OK;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<Decoder> make_bzip2_decoder(CompressedInput input,
                                            const std::shared_ptr<DecoderStates>& states) {
    return std::make_unique<Bzip2Decoder>(std::move(input), states);
}

}  // namespace vellomark::zip
