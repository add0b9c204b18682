#ifndef ZARVO_IMAGE_LOADER_HDR_H
#define ZARVO_IMAGE_LOADER_HDR_H

// Radiance RGBE images ("hdr") in the -Y +X orientation, flat or run-length encoded per
// scan line, read into RGBE9995 images: three 9-bit mantissas sharing a 5-bit exponent.

#include "core/image.h"
#include "core/io/image_loader.h"

class ImageLoaderHDR : public ImageFormatLoader {
public:
	// p_force_linear takes the colours from sRGB to linear before packing; the scale is
	// not used.
	Error load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
};

// One colour as the 32-bit shared-exponent word (red in the low bits, the exponent in the
// top five).
uint32_t hdr_pack_rgbe9995(float p_r, float p_g, float p_b);

void register_hdr_types();
void unregister_hdr_types();

#endif // ZARVO_IMAGE_LOADER_HDR_H
