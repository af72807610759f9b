#include "zip/decoders/decoder_states.h"

namespace vellomark::zip {

void DecoderStates::GiveBack::operator()(DecoderState* state) const {
    std::unique_ptr<DecoderState> owned(state);
    // A state given back while another is kept (two entries read at once) replaces it.
    if (owner) owner->kept_ = std::move(owned);
}

}  // namespace vellomark::zip
