#include "drivers/register_driver_types.h"

#include "core/io/image_loader.h"
#include "core/io/resource_saver.h"
#include "drivers/png/image_loader_png.h"
#include "drivers/png/resource_saver_png.h"

static ImageLoaderPNG *image_loader_png = nullptr;
static Ref<ResourceSaverPNG> resource_saver_png;

// PNG files, bytes and packed images; the hooks stay set for the process.
void register_core_driver_types() {
	// Start-up may run again without a cleanup between: one reader stays listed.
	if (!image_loader_png) {
		image_loader_png = new ImageLoaderPNG;
		ImageLoader::add_image_format_loader(image_loader_png);
	}
	if (resource_saver_png.is_null()) {
		resource_saver_png.create_new();
		ResourceSaver::add_resource_format_saver(resource_saver_png);
	}
}

void unregister_core_driver_types() {
	if (image_loader_png) {
		ImageLoader::remove_image_format_loader(image_loader_png);
		delete image_loader_png;
		image_loader_png = nullptr;
	}
	if (resource_saver_png.is_valid()) {
		ResourceSaver::remove_resource_format_saver(resource_saver_png);
		resource_saver_png.unref();
	}
}
