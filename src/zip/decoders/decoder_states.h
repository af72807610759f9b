/// @brief Library decoder states an archive lends to its entries, one entry at a time.
#pragma once

#include <memory>

namespace vellomark::zip {

/// A library's state for one method (a liblzma stream, a zstd context, ...), kept between entries.
class DecoderState {
  public:
    virtual ~DecoderState() = default;
};

/// Each entry's decoder used to make its library's state and free it at its end. With the large
/// dictionaries of LZMA, XZ and Zstandard, and bzip2's block tables, glibc then kept the freed
/// one mapped while the next entry's was made: two dictionaries alive, near twice the peak. The
/// archive keeps the last entry's state instead and lends it to the next entry that takes the
/// same kind; a state of another kind is dropped before a new one is made. So one state is alive
/// at a time as long as one entry reads at a time. One thread at a time; a lent state keeps its
/// owner alive, so an entry may outlive its archive.
class DecoderStates {
  public:
    struct GiveBack {
        std::shared_ptr<DecoderStates> owner;
        void operator()(DecoderState* state) const;
    };
    template <class State>
    using Lent = std::unique_ptr<State, GiveBack>;

    /// The kept state when it is a `State`, else a new one (made after the kept one is freed).
    /// The decoder starts it afresh: it may hold the end of another entry.
    template <class State>
    [[nodiscard]] static Lent<State> take(const std::shared_ptr<DecoderStates>& states) {
        std::unique_ptr<DecoderState> kept = std::move(states->kept_);
        auto* state = dynamic_cast<State*>(kept.get());
        if (state != nullptr) {
            kept.release();
        } else {
            kept.reset();
            state = std::make_unique<State>().release();
        }
        return Lent<State>(state, GiveBack{states});
    }

  private:
    std::unique_ptr<DecoderState> kept_;
};

}  // namespace vellomark::zip
