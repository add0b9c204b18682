#ifndef ZARVO_TEXTURE_LOADER_DUMMY_H
#define ZARVO_TEXTURE_LOADER_DUMMY_H

#include "core/io/resource_loader.h"

// Stands in for texture importing on a run that shows nothing: it claims the common image
// file extensions and answers every load with a new blank 8 x 8 texture, without opening
// the file or decoding a pixel.
class ResourceFormatDummyTexture : public ResourceFormatLoader {
public:
	Ref<Resource> load(const String &p_path, const String &p_original_path = String(), Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;

	ResourceFormatDummyTexture() = default;
};

#endif // ZARVO_TEXTURE_LOADER_DUMMY_H
