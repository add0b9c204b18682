#include "modules/svg/image_loader_svg.h"

#include <cmath>

#include "core/error_macros.h"
#include "core/os/file_access.h"

// After the engine's headers: glib defines MIN and MAX as macros.
#include <cairo.h>
#include <librsvg/rsvg.h>
#undef MIN
#undef MAX

namespace {

// The document's size in pixels at 96 DPI: its width and height, or its view box when
// those are relative. False when it has neither.
bool document_size(RsvgHandle *p_handle, double &r_width, double &r_height) {
	if (rsvg_handle_get_intrinsic_size_in_pixels(p_handle, &r_width, &r_height)) {
		return true;
	}
	gboolean has_width, has_height, has_viewbox;
	RsvgLength width, height;
	RsvgRectangle viewbox;
	rsvg_handle_get_intrinsic_dimensions(p_handle, &has_width, &width, &has_height, &height, &has_viewbox, &viewbox);
	if (!has_viewbox) {
		return false;
	}
	r_width = viewbox.width;
	r_height = viewbox.height;
	return true;
}

// Cairo's premultiplied, native-endian ARGB words into RGBA bytes.
void unpremultiply(const uint8_t *p_surface, int p_stride, int p_width, int p_height, uint8_t *p_rgba) {
	for (int y = 0; y < p_height; y++) {
		const uint32_t *row = reinterpret_cast<const uint32_t *>(p_surface + size_t(y) * size_t(p_stride));
		uint8_t *out = p_rgba + size_t(y) * size_t(p_width) * 4;
		for (int x = 0; x < p_width; x++) {
			const uint32_t argb = row[x];
			const uint32_t a = argb >> 24;
			if (a == 255) {
				out[0] = uint8_t(argb >> 16);
				out[1] = uint8_t(argb >> 8);
				out[2] = uint8_t(argb);
				out[3] = 255;
			} else if (a == 0) {
				out[0] = out[1] = out[2] = out[3] = 0;
			} else {
				const uint32_t half = a / 2;
				out[0] = uint8_t((((argb >> 16) & 0xff) * 255 + half) / a);
				out[1] = uint8_t((((argb >> 8) & 0xff) * 255 + half) / a);
				out[2] = uint8_t(((argb & 0xff) * 255 + half) / a);
				out[3] = uint8_t(a);
			}
			out += 4;
		}
	}
}

} // namespace

Error svg_load_image_from_buffer(Ref<Image> p_image, const uint8_t *p_data, size_t p_size, float p_scale) {
	GError *error = nullptr;
	// Without a base file librsvg loads nothing a document names outside itself. A
	// gzip-compressed document is inflated on the way in.
	RsvgHandle *handle = p_data && p_size ? rsvg_handle_new_from_data(p_data, p_size, &error) : nullptr;
	if (error) {
		g_error_free(error);
		error = nullptr;
	}
	if (!handle) {
		ERR_PRINT("SVG Corrupted");
		return ERR_FILE_CORRUPT;
	}
	rsvg_handle_set_dpi(handle, 96.0);

	double doc_width = 0.0, doc_height = 0.0;
	const bool sized = document_size(handle, doc_width, doc_height);
	const double raster_width = doc_width * double(p_scale) * 2.0;
	const double raster_height = doc_height * double(p_scale) * 2.0;
	// NaN and infinite sizes fall on the limits' side.
	const bool wide = !(raster_width <= double(Image::MAX_WIDTH));
	const bool tall = !(raster_height <= double(Image::MAX_HEIGHT));
	const int w = wide ? Image::MAX_WIDTH + 1 : int(raster_width);
	const int h = tall ? Image::MAX_HEIGHT + 1 : int(raster_height);
	if (w > Image::MAX_WIDTH || h > Image::MAX_HEIGHT) {
		g_object_unref(handle);
	}
	ERR_FAIL_COND_V(w > Image::MAX_WIDTH, ERR_PARAMETER_RANGE_ERROR);
	ERR_FAIL_COND_V(h > Image::MAX_HEIGHT, ERR_PARAMETER_RANGE_ERROR);
	// Halving keeps at least one pixel only from two.
	if (!sized || w < 2 || h < 2) {
		g_object_unref(handle);
		ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "The SVG document has no size.");
	}

	cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
	if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(surface);
		g_object_unref(handle);
		ERR_FAIL_V_MSG(ERR_OUT_OF_MEMORY, "No surface for the SVG raster.");
	}
	cairo_t *cr = cairo_create(surface);
	// The document's own size scaled, not the truncated raster: the scale is exact.
	const RsvgRectangle viewport = { 0.0, 0.0, raster_width, raster_height };
	const bool rendered = rsvg_handle_render_document(handle, cr, &viewport, &error);
	if (error) {
		g_error_free(error);
	}
	cairo_destroy(cr);
	g_object_unref(handle);
	if (!rendered) {
		cairo_surface_destroy(surface);
		ERR_PRINT("SVG Corrupted");
		return ERR_FILE_CORRUPT;
	}
	cairo_surface_flush(surface);

	PoolVector<uint8_t> dst_image;
	Error err = dst_image.resize_uninitialized(w * h * 4);
	if (err) {
		cairo_surface_destroy(surface);
		return err;
	}
	{
		PoolVector<uint8_t>::Write dw = dst_image.write();
		unpremultiply(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface), w, h, dw.ptr());
	}
	cairo_surface_destroy(surface);

	p_image->create(w, h, false, Image::FORMAT_RGBA8, dst_image);
	p_image->shrink_x2();
	return OK;
}

Error ImageLoaderSVG::load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) {
	(void)p_force_linear;
	const uint64_t size = p_file->get_len();
	ERR_FAIL_COND_V(size > uint64_t(INT32_MAX), ERR_OUT_OF_MEMORY);
	PoolVector<uint8_t> src_image;
	Error err = src_image.resize_uninitialized(int(size));
	ERR_FAIL_COND_V(err, err);
	PoolVector<uint8_t>::Write src_w = src_image.write();
	const uint64_t read = p_file->get_buffer(src_w.ptr(), size);
	return svg_load_image_from_buffer(p_image, src_w.ptr(), size_t(read), p_scale);
}

void ImageLoaderSVG::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("svg");
	p_extensions->push_back("svgz");
}

static ImageLoaderSVG *image_loader_svg = nullptr;

void register_svg_types() {
	// The hub may run again without an unregistration between: one reader stays listed.
	if (!image_loader_svg) {
		image_loader_svg = new ImageLoaderSVG;
		ImageLoader::add_image_format_loader(image_loader_svg);
	}
}

void unregister_svg_types() {
	if (image_loader_svg) {
		ImageLoader::remove_image_format_loader(image_loader_svg);
		delete image_loader_svg;
		image_loader_svg = nullptr;
	}
}
