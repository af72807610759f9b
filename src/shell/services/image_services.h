/// @brief The image and resource services: images made and read by id, and closing any resource.
#pragma once

#include "shell/services/resource_table.h"
#include "shell/services/service_table.h"

namespace vellomark::shell::services {

/// image.new, image.from_bytes, image.from_path, image.rgba, image.size.
void add_image_services(ServiceTable& table, ResourceTable& resources);
/// resources.close.
void add_resource_services(ServiceTable& table, ResourceTable& resources);

}  // namespace vellomark::shell::services
