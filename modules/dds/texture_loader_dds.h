#ifndef ZARVO_TEXTURE_LOADER_DDS_H
#define ZARVO_TEXTURE_LOADER_DDS_H

// DirectDraw Surface files ("dds"): the first surface with its mipmap chain, in the
// DXT1/3/5, ATI1/2 and A2XY block layouts or one of the plain RGB(A) and luminance
// layouts, becomes an ImageTexture.

#include "core/io/resource_loader.h"

class FileAccess;

class ResourceFormatDDS : public ResourceFormatLoader {
public:
	Ref<Resource> load(const String &p_path, const String &p_original_path = String(), Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;

	// The load once the file is open: reads from its current position (0), leaves the file
	// open, and sets r_error to ERR_FILE_CORRUPT or OK.
	static Ref<Resource> load(FileAccess *p_file, Error *r_error);
};

// Whether a loader of texture files serves the type: "Texture" and every class derived
// from it.
bool texture_file_handles_type(const String &p_type);

void register_dds_types();
void unregister_dds_types();

#endif // ZARVO_TEXTURE_LOADER_DDS_H
