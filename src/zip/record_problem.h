/// @brief Why a candidate end record could not be used while an archive is opened.
#pragma once

#include <string>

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

}  // namespace vellomark::zip
