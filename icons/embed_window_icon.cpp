// Build tool: embed_window_icon ICON_FILE OUTPUT_CPP writes the window icon's pixels as C++.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "window_icon_source.h"

// Reads the whole icon file named by the first argument, turns its first image into C++ source
// with window_icon_source, and writes that over the second argument. It exits with 2 on wrong
// arguments and with 1 when the input cannot be opened, is refused (the reason is printed) or
// cannot be written. The write failure is caught by checking the stream after close.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: embed_window_icon ICON_FILE OUTPUT_CPP\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "embed_window_icon: cannot open %s\n", argv[1]);
        return 1;
    }
    const std::vector<std::uint8_t> ico{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
    auto source = vellomark::icons::window_icon_source(ico);
    if (!source) {
        std::fprintf(stderr, "embed_window_icon: %s: %s\n", argv[1], source.error().c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << *source;
    out.close();
    if (!out) {
        std::fprintf(stderr, "embed_window_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
