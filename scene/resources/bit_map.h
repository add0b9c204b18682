#ifndef ZARVO_BIT_MAP_H
#define ZARVO_BIT_MAP_H

// A width × height mask of boolean cells, eight to a byte, least significant bit first,
// row by row. Textures build one from an image's alpha for their opacity tests; masks grow
// and shrink by a radius and trace into outline polygons.

#include "core/array.h"
#include "core/dictionary.h"
#include "core/image.h"
#include "core/math/rect2.h"
#include "core/resource.h"
#include "core/vector.h"

class BitMap : public Resource {
	ZARVO_CLASS(BitMap, Resource);

	Vector<uint8_t> bitmask;
	int width = 0;
	int height = 0;

	struct ClipRect {
		int x = 0;
		int y = 0;
		int w = 0;
		int h = 0;
	};
	// The part of a rectangle that lies on the bitmap, in whole cells.
	ClipRect _clip(const Rect2 &p_rect) const;

	bool _cell(int p_x, int p_y) const {
		const int64_t i = int64_t(p_y) * width + p_x;
		return (bitmask[int(i >> 3)] >> (i & 7)) & 1;
	}
	void _set_cell(uint8_t *p_bytes, int p_x, int p_y, bool p_value) {
		const int64_t i = int64_t(p_y) * width + p_x;
		const uint8_t mask = uint8_t(1u << (i & 7));
		if (p_value) {
			p_bytes[i >> 3] |= mask;
		} else {
			p_bytes[i >> 3] &= uint8_t(~mask);
		}
	}

	// Whether any bit from p_from to p_to (whole-mask indexes) has the value.
	static bool _span_has(const uint8_t *p_bytes, int64_t p_size, int64_t p_from, int64_t p_to, bool p_value);

	Vector<Vector2> _march_square(const ClipRect &p_rect, int p_start_x, int p_start_y) const;
	void _fill_region(const ClipRect &p_rect, int p_start_x, int p_start_y, BitMap &r_visited, int &r_max_stack) const;

protected:
	static void register_methods();

public:
	// The byte count of a mask of so many cells, in 64 bits; -1 when the mask would be
	// larger than a byte vector can hold.
	static int64_t storage_size(int64_t p_width, int64_t p_height);

	void create(const Size2 &p_size);
	void create_from_image_alpha(const Ref<Image> &p_image, float p_threshold = 0.1f);

	void set_bit(const Point2 &p_pos, bool p_value);
	bool get_bit(const Point2 &p_pos) const;
	void set_bit_rect(const Rect2 &p_rect, bool p_value);
	int get_true_bit_count() const;

	Size2 get_size() const { return Size2(float(width), float(height)); }

	void _set_data(const Dictionary &p_d);
	Dictionary _get_data() const;

	void grow_mask(int p_pixels, const Rect2 &p_rect);

	Vector<Vector<Vector2>> clip_opaque_to_polygons(const Rect2 &p_rect, float p_epsilon = 2.0f) const;
	Array _opaque_to_polygons_bind(const Rect2 &p_rect, float p_epsilon = 2.0f) const;

	BitMap() = default;
};

#endif // ZARVO_BIT_MAP_H
