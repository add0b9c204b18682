#ifndef ZARVO_TEXTURE_LOADER_PVR_H
#define ZARVO_TEXTURE_LOADER_PVR_H

// PowerVR texture files ("pvr") with the 52-byte header: the surface data, unchanged, as
// an ImageTexture of the format the header names (PVRTC, DXT, ETC, RGB(A), luminance).

#include "core/io/resource_loader.h"

class FileAccess;

class ResourceFormatPVR : public ResourceFormatLoader {
public:
	Ref<Resource> load(const String &p_path, const String &p_original_path = String(), Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;

	// The load once the file is open: reads from its current position (0), leaves the file
	// open, and sets r_error to ERR_FILE_CORRUPT or OK.
	static Ref<Resource> load(FileAccess *p_file, Error *r_error);
};

// The loader, the PVRTC decompression hook and the PVRTC compression hooks.
void register_pvr_types();
void unregister_pvr_types();

#endif // ZARVO_TEXTURE_LOADER_PVR_H
