#include "servers/visual/visual_server_raster.h"

void VisualServerRaster::init() {
}

void VisualServerRaster::finish() {
}

void VisualServerRaster::sync() {
}

bool VisualServerRaster::has_changed() const {
	return false; // Nothing can be drawn, so nothing is ever pending.
}

void VisualServerRaster::draw(bool p_swap_buffers, double p_frame_step) {
	(void)p_swap_buffers;
	(void)p_frame_step;
}

void VisualServerRaster::set_render_loop_enabled(bool p_enabled) {
	render_loop_enabled = p_enabled;
}

bool VisualServerRaster::is_render_loop_enabled() const {
	return render_loop_enabled;
}

void VisualServerRaster::set_default_clear_color(const Color &p_color) {
	clear_color = p_color;
}

void VisualServerRaster::set_boot_image(const Ref<Image> &p_image, const Color &p_color, bool p_scale, bool p_use_filter) {
	// Nothing is shown.
	(void)p_image;
	(void)p_color;
	(void)p_scale;
	(void)p_use_filter;
}

uint64_t VisualServerRaster::get_render_info(RenderInfo p_info) {
	(void)p_info;
	return 0;
}

void VisualServerRaster::texture_debug_usage(List<TextureInfo> *r_info) {
	(void)r_info; // The discarding rasterizer holds no textures.
}

bool VisualServerRaster::has_os_feature(const String &p_feature) const {
	(void)p_feature;
	return false;
}
