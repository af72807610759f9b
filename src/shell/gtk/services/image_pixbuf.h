/// @brief A page's image as a GdkPixbuf, for the menus and tray icons that show it.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/glib_ptr.h"
#include "shell/services/image.h"

namespace vellomark::shell::services {

/// A pixbuf with its own copy of the pixels.
[[nodiscard]] inline GObjectPtr<GdkPixbuf> pixbuf_of(const Image& image) {
    GBytesPtr bytes(g_bytes_new(image.rgba().data(), image.rgba().size()));
    return GObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width()),
        static_cast<int>(image.height()), static_cast<int>(image.width() * 4)));
}

}  // namespace vellomark::shell::services
