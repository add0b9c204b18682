#include "scene/resources/bit_map.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/pool_arrays.h"
#include "core/print_string.h"

namespace {

// A coordinate as a cell index: values past the int range (and NaN) become indexes that
// the range checks refuse, instead of an undefined conversion.
int index_from(double p_value) {
	if (std::isnan(p_value)) {
		return -1;
	}
	if (p_value <= double(INT_MIN)) {
		return INT_MIN;
	}
	if (p_value >= double(INT_MAX)) {
		return INT_MAX;
	}
	return int(p_value);
}

// A rectangle component truncated toward zero, held where sums of two stay in range.
int64_t truncated(float p_value) {
	if (std::isnan(p_value)) {
		return 0;
	}
	const double limit = double(1 << 30);
	const double v = std::trunc(double(p_value));
	return int64_t(v < -limit ? -limit : (v > limit ? limit : v));
}

} // namespace

void BitMap::register_methods() {
	ClassDB::bind_method("create", &BitMap::create);
	ClassDB::bind_method("create_from_image_alpha", &BitMap::create_from_image_alpha, 0.1f);
	ClassDB::bind_method("set_bit", &BitMap::set_bit);
	ClassDB::bind_method("get_bit", &BitMap::get_bit);
	ClassDB::bind_method("set_bit_rect", &BitMap::set_bit_rect);
	ClassDB::bind_method("get_true_bit_count", &BitMap::get_true_bit_count);
	ClassDB::bind_method("get_size", &BitMap::get_size);
	ClassDB::bind_method("_set_data", &BitMap::_set_data);
	ClassDB::bind_method("_get_data", &BitMap::_get_data);
	ClassDB::bind_method("grow_mask", &BitMap::grow_mask);
	ClassDB::bind_method("opaque_to_polygons", &BitMap::_opaque_to_polygons_bind, 2.0f);
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR | (1 << 20)),
			"_set_data", "_get_data");
}

int64_t BitMap::storage_size(int64_t p_width, int64_t p_height) {
	if (p_width < 1 || p_height < 1 || p_width > INT_MAX || p_height > INT_MAX) {
		return -1;
	}
	const int64_t cells = p_width * p_height;
	// Cells are indexed with 32-bit positions by the scripts' callers.
	if (cells > INT_MAX) {
		return -1;
	}
	return ((cells - 1) / 8) + 1;
}

BitMap::ClipRect BitMap::_clip(const Rect2 &p_rect) const {
	const int64_t x = truncated(p_rect.position.x);
	const int64_t y = truncated(p_rect.position.y);
	const int64_t w = truncated(p_rect.size.x);
	const int64_t h = truncated(p_rect.size.y);
	ClipRect r;
	if (0 > x + w || width < x || 0 > y + h || height < y) {
		return r;
	}
	r.x = int(x > 0 ? x : 0);
	r.y = int(y > 0 ? y : 0);
	r.w = int((x + w < width ? x + w : width) - r.x);
	r.h = int((y + h < height ? y + h : height) - r.y);
	return r;
}

void BitMap::create(const Size2 &p_size) {
	// Written so that NaN fails too.
	if (!(p_size.width >= 1)) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"p_size.width < 1\" is true.");
		return;
	}
	if (!(p_size.height >= 1)) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"p_size.height < 1\" is true.");
		return;
	}
	const int64_t w = truncated(p_size.width);
	const int64_t h = truncated(p_size.height);
	const int64_t bytes = storage_size(w, h);
	ERR_FAIL_COND(bytes < 0);
	Vector<uint8_t> storage;
	ERR_FAIL_COND(storage.resize(int(bytes)) != OK);
	memset(storage.ptrw(), 0, size_t(bytes));
	// A fresh vector: other holders of the old bytes keep them.
	bitmask = storage;
	width = int(w);
	height = int(h);
}

void BitMap::create_from_image_alpha(const Ref<Image> &p_image, float p_threshold) {
	ERR_FAIL_COND(p_image.is_null() || p_image->is_empty());
	Ref<Image> img = p_image->duplicate();
	img->convert(Image::FORMAT_LA8);
	ERR_FAIL_COND(img->get_format() != Image::FORMAT_LA8);

	create(Size2(float(img->get_width()), float(img->get_height())));
	ERR_FAIL_COND(width != img->get_width() || height != img->get_height());

	const PoolVector<uint8_t> data = img->get_data();
	PoolVector<uint8_t>::Read r = data.read();
	const uint8_t *pixels = r.ptr();
	uint8_t *bits = bitmask.ptrw();
	const int64_t cells = int64_t(width) * height;
	ERR_FAIL_COND(int64_t(data.size()) < cells * 2);
	const double threshold = double(p_threshold);
	for (int64_t i = 0; i < cells; i++) {
		if (double(pixels[i * 2 + 1]) / 255.0 > threshold) {
			bits[i >> 3] |= uint8_t(1u << (i & 7));
		}
	}
}

void BitMap::set_bit(const Point2 &p_pos, bool p_value) {
	const int x = index_from(std::trunc(double(p_pos.x)));
	const int y = index_from(std::trunc(double(p_pos.y)));
	ERR_FAIL_INDEX(x, width);
	ERR_FAIL_INDEX(y, height);
	_set_cell(bitmask.ptrw(), x, y, p_value);
}

bool BitMap::get_bit(const Point2 &p_pos) const {
	// Rounds to the nearest cell, ties to even (the default rounding mode).
	const int x = index_from(std::nearbyint(double(p_pos.x)));
	const int y = index_from(std::nearbyint(double(p_pos.y)));
	ERR_FAIL_INDEX_V(x, width, false);
	ERR_FAIL_INDEX_V(y, height, false);
	return _cell(x, y);
}

void BitMap::set_bit_rect(const Rect2 &p_rect, bool p_value) {
	const ClipRect r = _clip(p_rect);
	if (r.w <= 0 || r.h <= 0) {
		return;
	}
	uint8_t *bytes = bitmask.ptrw();
	for (int x = r.x; x < r.x + r.w; x++) {
		for (int y = r.y; y < r.y + r.h; y++) {
			_set_cell(bytes, x, y, p_value);
		}
	}
}

int BitMap::get_true_bit_count() const {
	const int size = bitmask.size();
	const uint8_t *bytes = bitmask.ptr();
	int count = 0;
	for (int i = 0; i < size; i++) {
		count += __builtin_popcount(bytes[i]);
	}
	return count;
}

void BitMap::_set_data(const Dictionary &p_d) {
	ERR_FAIL_COND(!p_d.has("size"));
	ERR_FAIL_COND(!p_d.has("data"));
	const Vector2 size = p_d.get("size");
	const Vector<uint8_t> data = p_d.get("data");
	// Everything is checked before anything changes: the cell operations index the bytes
	// by the size, so the two must agree.
	if (!(size.width >= 1)) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"p_size.width < 1\" is true.");
		return;
	}
	if (!(size.height >= 1)) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"p_size.height < 1\" is true.");
		return;
	}
	const int64_t expected = storage_size(truncated(size.width), truncated(size.height));
	ERR_FAIL_COND(expected < 0);
	ERR_FAIL_COND(int64_t(data.size()) != expected);
	width = int(truncated(size.width));
	height = int(truncated(size.height));
	bitmask = data;
}

Dictionary BitMap::_get_data() const {
	Dictionary d;
	d["size"] = get_size();
	PoolVector<uint8_t> data;
	data.resize(bitmask.size());
	if (bitmask.size()) {
		PoolVector<uint8_t>::Write w = data.write();
		memcpy(w.ptr(), bitmask.ptr(), size_t(bitmask.size()));
	}
	d["data"] = data;
	return d;
}

void BitMap::grow_mask(int p_pixels, const Rect2 &p_rect) {
	if (p_pixels == 0) {
		return;
	}
	const bool bit_value = p_pixels > 0;
	int64_t radius = p_pixels > 0 ? int64_t(p_pixels) : -int64_t(p_pixels);
	// Past the bitmap's width plus height every cell of it lies in the disc, and a larger
	// radius changes nothing but the running time.
	const int64_t reach = int64_t(width) + height + 1;
	if (radius > reach) {
		radius = reach;
	}
	const int p = int(radius);
	const float pf = float(p);

	const ClipRect r = _clip(p_rect);

	Ref<BitMap> copy;
	copy.create_new();
	copy->create(get_size());
	copy->bitmask = bitmask;
	if (r.w <= 0 || r.h <= 0) {
		return;
	}

	// The disc is the same for every cell: per row offset, the widest column offset
	// whose distance is within the radius (distance grows with the column offset).
	Vector<int> half_width;
	half_width.resize(2 * p + 1);
	int *hw = half_width.ptrw();
	for (int dy = -p; dy <= p; dy++) {
		int m = -1;
		for (int dx = 0; dx <= p; dx++) {
			const float fx = float(dx);
			const float fy = float(dy);
			const float dist = Math::sqrt(fx * fx + fy * fy);
			const float d = float(double(dist) - 0.00001);
			if (d > pf) {
				break;
			}
			m = dx;
		}
		hw[dy + p] = m;
	}

	const float rx = p_rect.position.x;
	const float ry = p_rect.position.y;
	const float rex = p_rect.position.x + p_rect.size.x;
	const float rey = p_rect.position.y + p_rect.size.y;
	uint8_t *bytes = bitmask.ptrw();
	const BitMap &snapshot = *copy.ptr();

	// The neighbours inside the rectangle, in whole cells (exact while the rectangle's
	// numbers are below 2^24). When all of them lie on the bitmap no read can fail, and
	// a row of the disc is tested at once on the snapshot's bits.
	const double limit = double(1 << 24);
	const bool plain_rect = std::fabs(double(rx)) < limit && std::fabs(double(ry)) < limit && std::fabs(double(rex)) < limit &&
			std::fabs(double(rey)) < limit;
	const int lo_x = plain_rect ? int(std::ceil(rx)) : 0;
	const int lo_y = plain_rect ? int(std::ceil(ry)) : 0;
	const int hi_x = plain_rect ? int(std::ceil(rex)) - 1 : -1;
	const int hi_y = plain_rect ? int(std::ceil(rey)) - 1 : -1;
	const bool rows_at_once = plain_rect && lo_x >= 0 && lo_y >= 0 && hi_x < width && hi_y < height;
	const uint8_t *old_bytes = snapshot.bitmask.ptr();
	const int64_t old_size = snapshot.bitmask.size();

	for (int y = r.y; y < r.y + r.h; y++) {
		for (int x = r.x; x < r.x + r.w; x++) {
			if (_cell(x, y) == bit_value) {
				continue;
			}
			bool found = false;
			if (rows_at_once) {
				for (int dy = -p; dy <= p && !found; dy++) {
					const int m = hw[dy + p];
					if (m < 0) {
						continue;
					}
					const int ny = y + dy;
					if (ny < lo_y || ny > hi_y) {
						// A whole row outside: clear cells for a shrink, nothing for a growth.
						found = !bit_value;
						continue;
					}
					int from = x - m;
					int to = x + m;
					if (from < lo_x || to > hi_x) {
						if (!bit_value) {
							found = true;
							break;
						}
						from = from < lo_x ? lo_x : from;
						to = to > hi_x ? hi_x : to;
					}
					if (from <= to) {
						const int64_t base = int64_t(ny) * width;
						found = _span_has(old_bytes, old_size, base + from, base + to, bit_value);
					}
				}
			} else {
				for (int dy = -p; dy <= p && !found; dy++) {
					const int m = hw[dy + p];
					if (m < 0) {
						continue;
					}
					const int ny = y + dy;
					const bool row_outside = float(ny) < ry || float(ny) >= rey;
					const bool row_on_map = ny >= 0 && ny < height;
					for (int nx = x - m; nx <= x + m; nx++) {
						const bool outside = row_outside || float(nx) < rx || float(nx) >= rex;
						if (outside) {
							if (bit_value) {
								continue;
							}
							found = true;
							break;
						}
						bool bit;
						if (row_on_map && nx >= 0 && nx < width) {
							bit = snapshot._cell(nx, ny);
						} else {
							// Off the bitmap: read as the checked access does, with its report.
							bit = snapshot.get_bit(Point2(float(nx), float(ny)));
						}
						if (bit == bit_value) {
							found = true;
							break;
						}
					}
				}
			}
			if (found) {
				_set_cell(bytes, x, y, bit_value);
			}
		}
	}
}

bool BitMap::_span_has(const uint8_t *p_bytes, int64_t p_size, int64_t p_from, int64_t p_to, bool p_value) {
	while (p_from <= p_to) {
		const int64_t at = p_from >> 3;
		const int offset = int(p_from & 7);
		uint64_t word = 0;
		const int64_t available = p_size - at < 8 ? p_size - at : 8;
		memcpy(&word, p_bytes + at, size_t(available));
		word >>= offset;
		const int64_t bits = p_to - p_from + 1 < 64 - offset ? p_to - p_from + 1 : 64 - offset;
		const uint64_t mask = bits >= 64 ? ~uint64_t(0) : ((uint64_t(1) << bits) - 1);
		if ((p_value ? word : ~word) & mask) {
			return true;
		}
		p_from += bits;
	}
	return false;
}

// Marks the set cells joined to the start cell through their edges, on an explicit stack.
void BitMap::_fill_region(const ClipRect &p_rect, int p_start_x, int p_start_y, BitMap &r_visited, int &r_max_stack) const {
	static const int neighbours[5][2] = { { -1, 0 }, { 0, -1 }, { 0, 0 }, { 0, 1 }, { 1, 0 } };
	struct Frame {
		int x;
		int y;
		int next;
	};
	Vector<Frame> stack;
	int depth = 0;
	Frame current = { p_start_x, p_start_y, 0 };
	uint8_t *visited = r_visited.bitmask.ptrw();
	while (true) {
		bool descended = false;
		while (current.next < 5) {
			const int nx = current.x + neighbours[current.next][0];
			const int ny = current.y + neighbours[current.next][1];
			current.next++;
			if (nx < p_rect.x || nx >= p_rect.x + p_rect.w || ny < p_rect.y || ny >= p_rect.y + p_rect.h) {
				continue;
			}
			if (r_visited._cell(nx, ny) || !_cell(nx, ny)) {
				continue;
			}
			r_visited._set_cell(visited, nx, ny, true);
			if (stack.size() < depth + 1) {
				stack.push_back(current);
			} else {
				stack.write_access[depth] = current;
			}
			depth++;
			current = { nx, ny, 0 };
			descended = true;
			break;
		}
		if (descended) {
			continue;
		}
		if (depth == 0) {
			break;
		}
		depth--;
		current = stack[depth];
	}
	r_max_stack = stack.size();
}

// Walks the outline of the group whose first cell's top-left corner is the start, with
// the group's cells on the left of the direction of travel. Cells that touch only at a
// corner belong to different groups, so at a corner where two cells meet diagonally the
// walk turns around the cell it came along.
Vector<Vector2> BitMap::_march_square(const ClipRect &p_rect, int p_start_x, int p_start_y) const {
	int stepx = 0;
	int stepy = 0;
	int prevx = 0;
	int prevy = 0;
	const int startx = p_start_x;
	const int starty = p_start_y;
	int curx = startx;
	int cury = starty;
	// Every edge of the lattice is walked at most once.
	const int64_t limit = 2 * int64_t(width) * height + width + height;
	int64_t count = 0;
	Vector<Vector2> points;
	auto inside = [&](int p_x, int p_y) {
		return p_x >= p_rect.x && p_x < p_rect.x + p_rect.w && p_y >= p_rect.y && p_y < p_rect.y + p_rect.h && _cell(p_x, p_y);
	};
	do {
		int sv = 0;
		if (inside(curx - 1, cury - 1)) {
			sv |= 1;
		}
		if (inside(curx, cury - 1)) {
			sv |= 2;
		}
		if (inside(curx - 1, cury)) {
			sv |= 4;
		}
		if (inside(curx, cury)) {
			sv |= 8;
		}
		ERR_FAIL_COND_V(sv == 0 || sv == 15, Vector<Vector2>());

		switch (sv) {
			case 1:
			case 5:
			case 13:
				stepx = 0;
				stepy = -1;
				break;
			case 2:
			case 3:
			case 7:
				stepx = 1;
				stepy = 0;
				break;
			case 4:
			case 12:
			case 14:
				stepx = -1;
				stepy = 0;
				break;
			case 8:
			case 10:
			case 11:
				stepx = 0;
				stepy = 1;
				break;
			case 9:
				// Top-left and bottom-right: coming along the top-left cell's bottom edge
				// (heading right) go on up its right edge; otherwise follow the
				// bottom-right cell down.
				if (prevx == 1 && prevy == 0) {
					stepx = 0;
					stepy = -1;
				} else {
					stepx = 0;
					stepy = 1;
				}
				break;
			case 6:
				// Top-right and bottom-left: coming down the top-right cell's left edge go
				// on along its bottom edge; otherwise follow the bottom-left cell's top.
				if (prevx == 0 && prevy == 1) {
					stepx = 1;
					stepy = 0;
				} else {
					stepx = -1;
					stepy = 0;
				}
				break;
		}

		curx += stepx;
		cury += stepy;
		const Vector2 point(float(curx - p_rect.x), float(cury - p_rect.y));
		if (stepx == prevx && stepy == prevy) {
			points.write_access[points.size() - 1] = point;
		} else {
			points.push_back(point);
		}
		count++;
		if (count > limit) {
			report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"count > limit\" is true. Returned: _points");
			return points;
		}
		prevx = stepx;
		prevy = stepy;
	} while (curx != startx || cury != starty);
	return points;
}

namespace {

float perpendicular_distance(const Vector2 &p_point, const Vector2 &p_start, const Vector2 &p_end) {
	if (p_start.x == p_end.x) {
		return std::fabs(p_point.x - p_end.x);
	}
	if (p_start.y == p_end.y) {
		return std::fabs(p_point.y - p_end.y);
	}
	const float slope = (p_end.y - p_start.y) / (p_end.x - p_start.x);
	const float intercept = p_start.y - slope * p_start.x;
	const float numerator = std::fabs(slope * p_point.x - p_point.y + intercept);
	const float slope_squared = slope * slope;
	return float(double(numerator) / std::sqrt(double(slope_squared) + 1.0));
}

// Ramer-Douglas-Peucker over the ranges of one list. The split keeps the farthest point
// as the first of the right part. Run on an explicit stack: an outline of a large mask
// can split about once per point.
Vector<Vector2> simplify(const Vector<Vector2> &p_points, float p_tolerance) {
	if (p_points.size() < 3) {
		return p_points;
	}
	struct Range {
		int start;
		int end;
	};
	const Vector2 *v = p_points.ptr();
	Vector<Vector2> result;
	Vector<Range> pending;
	pending.push_back({ 0, p_points.size() - 1 });
	while (pending.size()) {
		const Range range = pending[pending.size() - 1];
		pending.resize(pending.size() - 1);
		const int n = range.end - range.start + 1;
		if (n < 3) {
			for (int i = range.start; i <= range.end; i++) {
				result.push_back(v[i]);
			}
			continue;
		}
		float max_distance = 0.0f;
		int index = -1;
		for (int i = range.start + 1; i < range.end; i++) {
			const float d = perpendicular_distance(v[i], v[range.start], v[range.end]);
			if (d > max_distance) {
				max_distance = d;
				index = i;
			}
		}
		if (max_distance > p_tolerance) {
			// Right first on the stack, so that the left part comes out first.
			pending.push_back({ index, range.end });
			pending.push_back({ range.start, index - 1 });
		} else {
			result.push_back(v[range.start]);
			result.push_back(v[range.end]);
		}
	}
	return result;
}

Vector<Vector2> reduce(const Vector<Vector2> &p_points, int p_rect_w, int p_rect_h, float p_epsilon) {
	const int size = p_points.size();
	ERR_FAIL_COND_V(size < 3, Vector<Vector2>());
	if (size < 9) {
		return p_points;
	}
	const float limit = float(p_rect_w < p_rect_h ? p_rect_w : p_rect_h);
	float ep = 0.0f;
	if (!(p_epsilon < 0)) {
		ep = limit * 0.5f < p_epsilon ? limit * 0.5f : p_epsilon;
	}
	Vector<Vector2> result = simplify(p_points, ep);
	if (result.size() >= 2) {
		const Vector2 first = result[0];
		const Vector2 last = result[result.size() - 1];
		if (last.y > first.y && first.distance_to(last) < ep * 0.5f) {
			result.write_access[0].y = last.y;
			result.resize(result.size() - 1);
		}
	}
	return result;
}

String rect_text(int p_x, int p_y, int p_w, int p_h) {
	return String::from_integer_base(p_x, 10) + ", " + String::from_integer_base(p_y, 10) + ", " +
			String::from_integer_base(p_w, 10) + ", " + String::from_integer_base(p_h, 10);
}

} // namespace

Vector<Vector<Vector2>> BitMap::clip_opaque_to_polygons(const Rect2 &p_rect, float p_epsilon) const {
	const ClipRect r = _clip(p_rect);
	output_verbose("BitMap: Rect: " + rect_text(r.x, r.y, r.w, r.h));

	BitMap visited;
	visited.create(get_size());

	Vector<Vector<Vector2>> polygons;
	for (int y = r.y; y < r.y + r.h; y++) {
		for (int x = r.x; x < r.x + r.w; x++) {
			if (visited._cell(x, y) || !_cell(x, y)) {
				continue;
			}
			int max_stack = 0;
			_fill_region(r, x, y, visited, max_stack);
			output_verbose("BitMap: Max stack size: " + String::from_integer_base(max_stack, 10));

			Vector<Vector2> points = _march_square(r, x, y);
			output_verbose("BitMap: Pre reduce: " + String::from_integer_base(points.size(), 10));
			points = reduce(points, r.w, r.h, p_epsilon);
			output_verbose("BitMap: Post reduce: " + String::from_integer_base(points.size(), 10));

			if (points.size() < 3) {
				output_verbose("Invalid polygon, skipped");
				continue;
			}
			polygons.push_back(points);
		}
	}
	return polygons;
}

Array BitMap::_opaque_to_polygons_bind(const Rect2 &p_rect, float p_epsilon) const {
	const Vector<Vector<Vector2>> result = clip_opaque_to_polygons(p_rect, p_epsilon);
	Array result_array;
	result_array.resize(result.size());
	for (int i = 0; i < result.size(); i++) {
		const Vector<Vector2> &polygon = result[i];
		PoolVector2Array polygon_array;
		polygon_array.resize(polygon.size());
		{
			PoolVector2Array::Write w = polygon_array.write();
			for (int j = 0; j < polygon.size(); j++) {
				w[j] = polygon[j];
			}
		}
		result_array[i] = polygon_array;
	}
	return result_array;
}
