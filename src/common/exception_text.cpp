#include "common/exception_text.h"

#include <exception>
#include <new>

namespace vellomark {

std::string current_exception_text() {
    try {
        // Rethrows the exception in flight so the catch clauses below can sort it by type. A bare
        // throw with no active exception calls std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& e) {
        const std::string text = e.what();
        return text.empty() ? "Unexpected error" : text;
    } catch (...) {
        return "Unexpected error";
    }
}

}  // namespace vellomark
