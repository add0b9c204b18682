#ifndef ZARVO_RESOURCE_SAVER_PNG_H
#define ZARVO_RESOURCE_SAVER_PNG_H

// Writes ImageTexture resources as PNG files, and provides Image's PNG save hooks.

#include "core/image.h"
#include "core/io/resource_saver.h"

// Scripts see it as a ResourceFormatSaver: it has no class identity of its own.
class ResourceSaverPNG : public ResourceFormatSaver {
public:
	Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
	// Any ImageTexture, or a class derived from it.
	bool recognize(const Ref<Resource> &p_resource) const override;
	void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override;

	// Installs save_image and save_image_to_buffer in Image's hooks.
	ResourceSaverPNG();

	static Error save_image(const String &p_path, const Ref<Image> &p_img);
	// Empty after a report when the image cannot be encoded.
	static PoolVector<uint8_t> save_image_to_buffer(const Ref<Image> &p_img);
};

#endif // ZARVO_RESOURCE_SAVER_PNG_H
