/// @brief Why a candidate end record could not be used while an archive is opened.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace vellomark::zip {

struct RecordProblem {
    enum class Kind {
        defect,    ///< set aside with `text`, the search goes on
        unusable,  ///< set aside without a text, the search goes on
        io,        ///< the source failed: opening stops with `text`
    };
    Kind kind;
    std::string text;  ///< defect: the fixed text after "invalid Zip archive: "; io: the whole text
};

[[nodiscard]] inline std::unexpected<RecordProblem> record_defect(std::string text) {
    return std::unexpected(RecordProblem{RecordProblem::Kind::defect, std::move(text)});
}
[[nodiscard]] inline std::unexpected<RecordProblem> record_unusable() {
    return std::unexpected(RecordProblem{RecordProblem::Kind::unusable, {}});
}
[[nodiscard]] inline std::unexpected<RecordProblem> record_io(std::string text) {
    return std::unexpected(RecordProblem{RecordProblem::Kind::io, std::move(text)});
}

}  // namespace vellomark::zip
