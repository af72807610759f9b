/*
 * Registers image services that create an Image from raw RGBA, encoded bytes or a file and hold it
 * in the shared resource table. Other services read a held image's pixels or size by its rid, and
 * resources.close releases a held resource. The handlers keep a reference to the resource table,
 * which must outlive them.
 */
#include "shell/services/image_services.h"

#include <memory>

#include "shell/services/image.h"

namespace vellomark::shell::services {
namespace {

// A failed make is answered with its error. Otherwise the Image is moved into a shared pointer,
// and whatever the table's add returns is the call's answer.
ServiceResult hold(ResourceTable& resources, std::expected<Image, std::string> image) {
    if (!image) return std::unexpected(image.error());
    return resources.add(std::make_shared<Image>(std::move(*image)));
}

std::expected<std::shared_ptr<Image>, std::string> image_of(const ServiceCall& call,
                                                            const ResourceTable& resources) {
    auto rid = call.args.resource("rid");
    if (!rid) return std::unexpected(rid.error());
    // The lookup is typed to Image with the kind "image", and any error it gives is passed on
    // unchanged.
    return resources.get<Image>(*rid, "image");
}

}  // namespace

void add_image_services(ServiceTable& table, ResourceTable& resources) {
    table.add("image.new", [&resources](const ServiceCall& call) -> ServiceResult {
        auto rgba = call.args.bytes("rgba");
        if (!rgba) return std::unexpected(rgba.error());
        auto width = call.args.u32("width");
        if (!width) return std::unexpected(width.error());
        auto height = call.args.u32("height");
        if (!height) return std::unexpected(height.error());
        return hold(resources, Image::from_rgba(std::move(*rgba), *width, *height));
    });
    table.add("image.from_bytes", [&resources](const ServiceCall& call) -> ServiceResult {
        auto bytes = call.args.bytes("bytes");
        if (!bytes) return std::unexpected(bytes.error());
        return hold(resources, Image::decode(*bytes));
    });
    table.add("image.from_path", [&resources](const ServiceCall& call) -> ServiceResult {
        auto path = call.args.text("path");
        if (!path) return std::unexpected(path.error());
        return hold(resources, Image::from_path(*path));
    });
    table.add("image.rgba", [&resources](const ServiceCall& call) -> ServiceResult {
        auto image = image_of(call, resources);
        if (!image) return std::unexpected(image.error());
        // The pixels go back as a JSON array of numbers with width * height * 4 entries.
        return nlohmann::json((*image)->rgba());
    });
    table.add("image.size", [&resources](const ServiceCall& call) -> ServiceResult {
        auto image = image_of(call, resources);
        if (!image) return std::unexpected(image.error());
        return nlohmann::json{{"width", (*image)->width()}, {"height", (*image)->height()}};
    });
}

void add_resource_services(ServiceTable& table, ResourceTable& resources) {
    table.add("resources.close", [&resources](const ServiceCall& call) -> ServiceResult {
        auto rid = call.args.resource("rid");
        if (!rid) return std::unexpected(rid.error());
        // Closing is not limited to images: any rid in the table can be closed here, and the
        // table's error is passed on.
        if (auto closed = resources.close(*rid); !closed) return std::unexpected(closed.error());
        return nullptr;
    });
}

}  // namespace vellomark::shell::services
