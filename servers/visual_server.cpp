/*
 * Packs per-vertex arrays into one interleaved byte buffer for a mesh surface, unpacks such
 * buffers again, and builds test resources, spheres and convex solids on top of that. On the way
 * in, mesh_add_surface_from_arrays works out the format, offsets and sizes, has _surface_set_data
 * fill the buffers, once for the surface and once for each blend shape, and then passes the result
 * to mesh_add_surface. On the way out, _get_array_from_surface derives the layout again from the
 * format bits alone, so both directions must agree on slot order and element sizes. The geometry
 * builders produce plain arrays and go through the same entry point. The constructor registers the
 * singleton and declares the rendering settings with their editor hints.
 */
#include "servers/visual_server.h"

#include <cmath>
#include <cstring>

#include "core/error_macros.h"
#include "core/math/math_funcs.h"
#include "core/project_settings.h"

// Points to the server constructed last: the constructor overwrites it without a check, and the
// destructor resets it if it still names the object being destroyed.
VisualServer *VisualServer::singleton = nullptr;

// ---- Mesh surface byte format

namespace {

// Vertex buffers are little-endian; every target this engine builds for is too, so the
// bytes are copied as they stand. memcpy keeps unaligned element offsets well defined.
template <class T>
inline void put_value(uint8_t *p_dst, T p_value) {
	// The byte count comes from T, so callers that name T fix the stored width:
	// put_value<float>(dst, x) writes 4 bytes even if x has a wider type.
	memcpy(p_dst, &p_value, sizeof(T));
}

// Counterpart of put_value. T alone decides how many bytes are read, so it has to match the type
// the element was written with.
template <class T>
inline T get_value(const uint8_t *p_src) {
	T value;
	memcpy(&value, p_src, sizeof(T));
	return value;
}

// Truncating float to half: extra mantissa bits are dropped, magnitudes below the
// smallest normal half become +0 and everything beyond the largest half infinity.
uint16_t make_half_float(float p_value) {
	uint32_t bits;
	memcpy(&bits, &p_value, sizeof(bits));
	// Moves the sign from bit 31 to bit 15, its place in a half.
	const uint32_t sign = (bits >> 16) & 0x8000u;
	const uint32_t exponent = (bits >> 23) & 0xFFu;
	const uint32_t mantissa = bits & 0x7FFFFFu;
	// Exponents are biased by 127 in a float and by 15 in a half, hence the difference of 112. A
	// float exponent of 113 means 2^-14, the smallest normal half. From 112 down the result is
	// plain 0 and the sign is dropped as well, so -0.0 is stored as +0.
	if (exponent <= 112) {
		return 0;
	}
	// An exponent of 143 means 2^16 = 65536, the first magnitude outside the exponent range of a
	// half. Values between 65504 and 65536 still reach the last line, where truncation turns them
	// into 65504, the largest finite half.
	if (exponent >= 143) {
		// NaN and infinity share exponent 255 and differ in the mantissa; without this test a NaN
		// would be stored as infinity.
		if (exponent == 255 && mantissa != 0) {
			return uint16_t(sign | 0x7FFFu);
		}
		return uint16_t(sign | 0x7C00u);
	}
	// For 1.0f the exponent is 127, so the result is 15 << 10 = 0x3C00. The 23-bit mantissa loses
	// its low 13 bits to fit into 10.
	return uint16_t(sign | ((exponent - 112) << 10) | (mantissa >> 13));
}

// Exact half to float: subnormal halves are normalised, infinities and NaNs kept.
float half_to_float(uint16_t p_half) {
	const uint32_t sign = uint32_t(p_half & 0x8000u) << 16;
	int32_t exponent = (p_half >> 10) & 0x1F;
	uint32_t mantissa = p_half & 0x3FFu;
	uint32_t bits;
	if (exponent == 0) {
		if (mantissa == 0) {
			bits = sign;
		} else {
			// Shifts the leading one up to bit 10 and lowers the exponent by one per shift. For
			// 0x0001 ten shifts take the exponent from 1 to -9, the float exponent becomes 103 and
			// the value 2^-24. The loop ends because the mantissa is known to be nonzero here.
			exponent = 1;
			while (!(mantissa & 0x400u)) {
				mantissa <<= 1;
				exponent--;
			}
			// Bit 10 has become the implicit leading one, which a normal float does not store.
			mantissa &= 0x3FFu;
			bits = sign | (uint32_t(exponent + 112) << 23) | (mantissa << 13);
		}
	} else if (exponent == 31) {
		bits = sign | 0x7F800000u | (mantissa << 13);
	} else {
		bits = sign | (uint32_t(exponent + 112) << 23) | (mantissa << 13);
	}
	float value;
	memcpy(&value, &bits, sizeof(value));
	return value;
}

// Normals and tangents in signed bytes; a NaN component has no direction and gives 0.
int8_t make_signed_byte(float p_value) {
	// Scaling by 127 keeps 1.0 and -1.0 symmetric; -128 appears just for inputs of about -1.008
	// and lower. The final cast truncates toward zero, so 0.5 becomes 63.5 and is stored as 63.
	const float v = p_value * 127.0f;
	if (v < -128.0f) {
		return -128;
	}
	if (v > 127.0f) {
		return 127;
	}
	// A NaN fails both comparisons above and arrives here. It has to be caught before the cast,
	// since converting NaN to an integer is undefined.
	if (v != v) {
		return 0;
	}
	return int8_t(int(v));
}

// Maps 0..1 to 0..255 and clamps what lies outside, so a compressed color loses anything brighter
// than 1.0. The fraction is cut off: 0.5 gives 127.5 and is stored as 127. The NaN test follows
// the comparisons for the same reason as in make_signed_byte.
uint8_t make_color_byte(float p_value) {
	const double v = double(p_value) * 255.0;
	if (v < 0.0) {
		return 0;
	}
	if (v > 255.0) {
		return 255;
	}
	if (v != v) {
		return 0;
	}
	return uint8_t(int(v));
}

// Maps 0..1 to the full 16-bit range: 1.0 gives 65535, 0.5 gives 32767.5 and is stored as 32767.
// Negative weights and NaN become 0, and weights above 1.0 become 65535. The four weights of a
// vertex are converted one by one and are not rescaled to a common sum.
uint16_t make_weight(float p_value) {
	const float v = p_value * 65535.0f;
	if (v < 0.0f) {
		return 0;
	}
	if (v > 65535.0f) {
		return 65535;
	}
	if (v != v) {
		return 0;
	}
	return uint16_t(int(v));
}

// First size of a box around a single 3D point, tiny but positive. A bone box that has been
// started therefore cannot be mistaken for one still carrying the size of -1 that marks it as
// unused.
const Vector3 BOX_START_SIZE(0.00001f, 0.00001f, 0.00001f);

// Widens p_box (position and size) to hold p_point.
void expand_box(AABB &p_box, const Vector3 &p_point) {
	// The far corner must be computed before position changes, because size is relative to
	// position. Widening a box from 0 to 2 by a point at -1 gives position -1 and size 3.
	const Vector3 end = p_box.position + p_box.size;
	const Vector3 low(MIN(p_box.position.x, p_point.x), MIN(p_box.position.y, p_point.y), MIN(p_box.position.z, p_point.z));
	const Vector3 high(MAX(end.x, p_point.x), MAX(end.y, p_point.y), MAX(end.z, p_point.z));
	p_box.position = low;
	p_box.size = high - low;
}

// An entry a blend shape may lack: reading past an array's end is fatal.
Variant array_entry(const Array &p_arrays, int p_index) {
	return p_index < p_arrays.size() ? p_arrays[p_index] : Variant();
}

} // namespace

// Bytes one vertex spends on a slot. The writer, the reader and the layout calculations all depend
// on these numbers, so changing one changes the stored byte format and breaks surfaces saved
// earlier. A compressed normal takes 4 bytes, three signed bytes and one of padding. ARRAY_INDEX
// falls into the default and gives 0, as indices are not part of a vertex.
uint32_t VisualServer::get_surface_element_size(int p_slot, uint32_t p_format) {
	switch (p_slot) {
		case ARRAY_VERTEX:
			if (p_format & ARRAY_FLAG_USE_2D_VERTICES) {
				return (p_format & ARRAY_COMPRESS_VERTEX) ? 4 : 8;
			}
			// Compressed 3D positions carry a fourth half to keep elements 4-byte aligned.
			return (p_format & ARRAY_COMPRESS_VERTEX) ? 8 : 12;
		case ARRAY_NORMAL:
			return (p_format & ARRAY_COMPRESS_NORMAL) ? 4 : 12;
		case ARRAY_TANGENT:
			return (p_format & ARRAY_COMPRESS_TANGENT) ? 4 : 16;
		case ARRAY_COLOR:
			return (p_format & ARRAY_COMPRESS_COLOR) ? 4 : 16;
		case ARRAY_TEX_UV:
			return (p_format & ARRAY_COMPRESS_TEX_UV) ? 4 : 8;
		case ARRAY_TEX_UV2:
			return (p_format & ARRAY_COMPRESS_TEX_UV2) ? 4 : 8;
		// Four bone numbers per vertex, as bytes or as 16-bit values. The flag is derived from the
		// largest bone number in mesh_add_surface_from_arrays and is not left to the caller.
		case ARRAY_BONES:
			return (p_format & ARRAY_FLAG_USE_16_BIT_BONES) ? 8 : 4;
		case ARRAY_WEIGHTS:
			return (p_format & ARRAY_COMPRESS_WEIGHTS) ? 8 : 16;
		default:
			return 0;
	}
}

// Sums the slots below ARRAY_INDEX whose bit is set. The result is the distance in bytes between
// two vertices in the interleaved buffer.
uint32_t VisualServer::get_surface_stride(uint32_t p_format) {
	uint32_t stride = 0;
	for (int i = 0; i < ARRAY_INDEX; i++) {
		if (p_format & (1u << i)) {
			stride += get_surface_element_size(i, p_format);
		}
	}
	return stride;
}

// Lays the slots out in ascending slot order without gaps and returns the stride. With a 12-byte
// position followed by a 4-byte normal, the offsets are 0 and 12 and the stride is 16. r_offsets
// needs room for ARRAY_MAX entries; slots not in the format keep 0.
uint32_t VisualServer::mesh_surface_make_offsets_from_format(uint32_t p_format, int p_vertex_count, int p_index_count, uint32_t *r_offsets) const {
	for (int i = 0; i < ARRAY_MAX; i++) {
		r_offsets[i] = 0;
	}
	uint32_t total = 0;
	for (int i = 0; i < ARRAY_MAX; i++) {
		if (!(p_format & (1u << i))) {
			continue;
		}
		if (i == ARRAY_INDEX) {
			if (p_index_count > 0) {
				// The index slot holds the index size: indices live in a buffer of their own.
				r_offsets[i] = get_surface_index_size(p_vertex_count);
				// Leaving the loop here relies on ARRAY_INDEX being the last slot: one numbered
				// above it would keep offset 0 and be missing from the stride.
				return total;
			}
			// An index bit without indices is reported but does not stop the calculation. The slot
			// gets the offset just past the vertex data and adds nothing to the stride.
			ERR_PRINT("index_array_len==NO_INDEX_ARRAY");
			r_offsets[i] = total;
			continue;
		}
		r_offsets[i] = total;
		total += get_surface_element_size(i, p_format);
	}
	return total;
}

// A slot missing from the format gives 0, which is also the offset of the first slot in use, so
// the format bit has to be tested to tell them apart. For ARRAY_INDEX with a positive index count
// the value is the size of one index in bytes and not an offset.
uint32_t VisualServer::mesh_surface_get_format_offset(uint32_t p_format, int p_vertex_count, int p_index_count, int p_array_index) const {
	ERR_FAIL_INDEX_V(p_array_index, ARRAY_MAX, 0);
	uint32_t offsets[ARRAY_MAX];
	mesh_surface_make_offsets_from_format(p_format, p_vertex_count, p_index_count, offsets);
	return offsets[p_array_index];
}

// The offsets are computed as a by-product and discarded; the stride is the return value of the
// shared layout function.
uint32_t VisualServer::mesh_surface_get_format_stride(uint32_t p_format, int p_vertex_count, int p_index_count) const {
	uint32_t offsets[ARRAY_MAX];
	return mesh_surface_make_offsets_from_format(p_format, p_vertex_count, p_index_count, offsets);
}

// Writes the arrays named by the format bits into buffers the caller has already sized, and
// computes the bounds on the way. p_offsets and p_stride must belong to the same format and vertex
// count. On an error the buffers may be partly written, so the caller has to discard them. r_aabb
// is replaced, while r_bone_aabb is carried from call to call and grows.
Error VisualServer::_surface_set_data(const Array &p_arrays, uint32_t p_format, const uint32_t *p_offsets, uint32_t p_stride, PoolVector<uint8_t> &r_vertex_array, int p_vertex_array_len, PoolVector<uint8_t> &r_index_array, int p_index_array_len, AABB &r_aabb, Vector<AABB> &r_bone_aabb) {
	// The loops below write offset + i * stride without further checks.
	ERR_FAIL_COND_V(p_vertex_array_len < 0, ERR_INVALID_PARAMETER);
	// The product is taken in 64 bits so that a large stride times a large count cannot wrap and
	// slip past the comparison.
	ERR_FAIL_COND_V(int64_t(r_vertex_array.size()) < int64_t(p_stride) * p_vertex_array_len, ERR_INVALID_PARAMETER);

	PoolVector<uint8_t>::Write vw = r_vertex_array.write();
	uint8_t *vertex_bytes = vw.ptr();
	r_aabb = AABB();
	// Largest bone number as stored in the buffer. It sets the length of the bone box list after
	// the loop, and starting at 0 makes that list at least one entry long.
	int max_bone = 0;

	for (int ai = 0; ai < VS::ARRAY_MAX; ai++) {
		if (!(p_format & (1u << ai))) {
			continue;
		}
		const uint32_t offset = p_offsets[ai];

		switch (ai) {
			case VS::ARRAY_VERTEX: {
				if (p_format & VS::ARRAY_FLAG_USE_2D_VERTICES) {
					PoolVector<Vector2> array = p_arrays[ai];
					// The loop reads one source entry per vertex, so a shorter array would be read
					// past its end. The same length test guards the other slots.
					ERR_FAIL_COND_V(array.size() != p_vertex_array_len, ERR_INVALID_PARAMETER);
					PoolVector<Vector2>::Read read = array.read();
					const Vector2 *src = read.ptr();
					const bool compressed = p_format & VS::ARRAY_COMPRESS_VERTEX;
					AABB aabb;
					for (int i = 0; i < p_vertex_array_len; i++) {
						uint8_t *dst = vertex_bytes + offset + size_t(i) * p_stride;
						if (compressed) {
							put_value<uint16_t>(dst, make_half_float(src[i].x));
							put_value<uint16_t>(dst + 2, make_half_float(src[i].y));
						} else {
							put_value<float>(dst, src[i].x);
							put_value<float>(dst + 4, src[i].y);
						}
						const Vector3 point(src[i].x, src[i].y, 0);
						// The box starts at the first vertex. Starting from an empty box at the
						// origin would pull the origin into the bounds of a mesh that lies
						// elsewhere.
						if (i == 0) {
							// 2D points lie at z = 0 and the starting depth is 0 as well, so the
							// box stays flat.
							aabb = AABB(point, Vector3(0.00001f, 0.00001f, 0));
						} else {
							expand_box(aabb, point);
						}
					}
					r_aabb = aabb;
				} else {
					PoolVector<Vector3> array = p_arrays[ai];
					ERR_FAIL_COND_V(array.size() != p_vertex_array_len, ERR_INVALID_PARAMETER);
					PoolVector<Vector3>::Read read = array.read();
					const Vector3 *src = read.ptr();
					const bool compressed = p_format & VS::ARRAY_COMPRESS_VERTEX;
					AABB aabb;
					for (int i = 0; i < p_vertex_array_len; i++) {
						uint8_t *dst = vertex_bytes + offset + size_t(i) * p_stride;
						if (compressed) {
							put_value<uint16_t>(dst, make_half_float(src[i].x));
							put_value<uint16_t>(dst + 2, make_half_float(src[i].y));
							put_value<uint16_t>(dst + 4, make_half_float(src[i].z));
							// 0x3C00 is 1.0 as a half, so the fourth component reads as w = 1 if
							// the element is taken as a four-component position.
							put_value<uint16_t>(dst + 6, 0x3C00);
						} else {
							put_value<float>(dst, src[i].x);
							put_value<float>(dst + 4, src[i].y);
							put_value<float>(dst + 8, src[i].z);
						}
						if (i == 0) {
							aabb = AABB(src[i], BOX_START_SIZE);
						} else {
							expand_box(aabb, src[i]);
						}
					}
					r_aabb = aabb;
				}
			} break;
			case VS::ARRAY_NORMAL: {
				ERR_FAIL_COND_V(p_arrays[ai].get_type() != Variant::POOL_VECTOR3_ARRAY, ERR_INVALID_PARAMETER);
				PoolVector<Vector3> array = p_arrays[ai];
				ERR_FAIL_COND_V(array.size() != p_vertex_array_len, ERR_INVALID_PARAMETER);
				PoolVector<Vector3>::Read read = array.read();
				const Vector3 *src = read.ptr();
				const bool compressed = p_format & VS::ARRAY_COMPRESS_NORMAL;
				for (int i = 0; i < p_vertex_array_len; i++) {
					uint8_t *dst = vertex_bytes + offset + size_t(i) * p_stride;
					if (compressed) {
						put_value<int8_t>(dst, make_signed_byte(src[i].x));
						put_value<int8_t>(dst + 1, make_signed_byte(src[i].y));
						put_value<int8_t>(dst + 2, make_signed_byte(src[i].z));
						// Fills the fourth byte of the element, so the buffer holds no undefined
						// padding.
						put_value<int8_t>(dst + 3, 0);
					} else {
						put_value<float>(dst, src[i].x);
						put_value<float>(dst + 4, src[i].y);
						put_value<float>(dst + 8, src[i].z);
					}
				}
			} break;
			case VS::ARRAY_TANGENT: {
				ERR_FAIL_COND_V(p_arrays[ai].get_type() != Variant::POOL_REAL_ARRAY, ERR_INVALID_PARAMETER);
				PoolVector<real_t> array = p_arrays[ai];
				// Tangents come as a flat list of four numbers per vertex; vertex i owns entries i
				// * 4 to i * 4 + 3.
				ERR_FAIL_COND_V(array.size() != p_vertex_array_len * 4, ERR_INVALID_PARAMETER);
				PoolVector<real_t>::Read read = array.read();
				const real_t *src = read.ptr();
				const bool compressed = p_format & VS::ARRAY_COMPRESS_TANGENT;
				for (int i = 0; i < p_vertex_array_len; i++) {
					uint8_t *dst = vertex_bytes + offset + size_t(i) * p_stride;
					for (int j = 0; j < 4; j++) {
						if (compressed) {
							put_value<int8_t>(dst + j, make_signed_byte(src[i * 4 + j]));
						} else {
							put_value<float>(dst + j * 4, src[i * 4 + j]);
						}
					}
				}
			} break;
			case VS::ARRAY_COLOR: {
				ERR_FAIL_COND_V(p_arrays[ai].get_type() != Variant::POOL_COLOR_ARRAY, ERR_INVALID_PARAMETER);
				PoolVector<Color> array = p_arrays[ai];
				ERR_FAIL_COND_V(array.size() != p_vertex_array_len, ERR_INVALID_PARAMETER);
				PoolVector<Color>::Read read = array.read();
				const Color *src = read.ptr();
				const bool compressed = p_format & VS::ARRAY_COMPRESS_COLOR;
				for (int i = 0; i < p_vertex_array_len; i++) {
					uint8_t *dst = vertex_bytes + offset + size_t(i) * p_stride;
					const float channels[4] = { src[i].r, src[i].g, src[i].b, src[i].a };
					for (int j = 0; j < 4; j++) {
						if (compressed) {
							put_value<uint8_t>(dst + j, make_color_byte(channels[j]));
						} else {
							put_value<float>(dst + j * 4, channels[j]);
						}
					}
				}
			} break;
			case VS::ARRAY_TEX_UV:
			case VS::ARRAY_TEX_UV2: {
				// Texture coordinates may also come as Vector3, as _make_test_cube passes them.
				// The conversion to Vector2 leaves x and y, the two components that are stored.
				ERR_FAIL_COND_V(p_arrays[ai].get_type() != Variant::POOL_VECTOR3_ARRAY && p_arrays[ai].get_type() != Variant::POOL_VECTOR2_ARRAY, ERR_INVALID_PARAMETER);
				PoolVector<Vector2> array = p_arrays[ai];
				ERR_FAIL_COND_V(array.size() != p_vertex_array_len, ERR_INVALID_PARAMETER);
				PoolVector<Vector2>::Read read = array.read();
				const Vector2 *src = read.ptr();
				const bool compressed = p_format & (ai == VS::ARRAY_TEX_UV ? VS::ARRAY_COMPRESS_TEX_UV : VS::ARRAY_COMPRESS_TEX_UV2);
				for (int i = 0; i < p_vertex_array_len; i++) {
					uint8_t *dst = vertex_bytes + offset + size_t(i) * p_stride;
					if (compressed) {
						put_value<uint16_t>(dst, make_half_float(src[i].x));
						put_value<uint16_t>(dst + 2, make_half_float(src[i].y));
					} else {
						put_value<float>(dst, src[i].x);
						put_value<float>(dst + 4, src[i].y);
					}
				}
			} break;
			case VS::ARRAY_BONES: {
				ERR_FAIL_COND_V(p_arrays[ai].get_type() != Variant::POOL_INT_ARRAY && p_arrays[ai].get_type() != Variant::POOL_REAL_ARRAY, ERR_INVALID_PARAMETER);
				PoolVector<int> array = p_arrays[ai];
				ERR_FAIL_COND_V(array.size() != p_vertex_array_len * VisualServer::ARRAY_WEIGHTS_SIZE, ERR_INVALID_PARAMETER);
				PoolVector<int>::Read read = array.read();
				const int *src = read.ptr();
				const bool wide = p_format & VS::ARRAY_FLAG_USE_16_BIT_BONES;
				for (int i = 0; i < p_vertex_array_len; i++) {
					uint8_t *dst = vertex_bytes + offset + size_t(i) * p_stride;
					for (int j = 0; j < 4; j++) {
						// Holds the value as it ends up in the buffer, which can differ from the
						// input: the wide form keeps the low 16 bits, so 65537 becomes 1, and the
						// byte form clamps, so -1 becomes 0 and 300 becomes 255. max_bone follows
						// the stored value.
						int written;
						if (wide) {
							written = uint16_t(src[i * 4 + j]);
							put_value<uint16_t>(dst + j * 2, uint16_t(written));
						} else {
							written = CLAMP(src[i * 4 + j], 0, 255);
							put_value<uint8_t>(dst + j, uint8_t(written));
						}
						max_bone = MAX(max_bone, written);
					}
				}
			} break;
			case VS::ARRAY_WEIGHTS: {
				ERR_FAIL_COND_V(p_arrays[ai].get_type() != Variant::POOL_REAL_ARRAY, ERR_INVALID_PARAMETER);
				PoolVector<real_t> array = p_arrays[ai];
				ERR_FAIL_COND_V(array.size() != p_vertex_array_len * VisualServer::ARRAY_WEIGHTS_SIZE, ERR_INVALID_PARAMETER);
				PoolVector<real_t>::Read read = array.read();
				const real_t *src = read.ptr();
				const bool compressed = p_format & VS::ARRAY_COMPRESS_WEIGHTS;
				for (int i = 0; i < p_vertex_array_len; i++) {
					uint8_t *dst = vertex_bytes + offset + size_t(i) * p_stride;
					for (int j = 0; j < 4; j++) {
						if (compressed) {
							put_value<uint16_t>(dst + j * 2, make_weight(src[i * 4 + j]));
						} else {
							put_value<float>(dst + j * 4, src[i * 4 + j]);
						}
					}
				}
			} break;
			case VS::ARRAY_INDEX: {
				// An index bit with no indices ends here with an error. The layout code merely
				// prints a message in that case, so this is the check that stops such a surface
				// from being created.
				ERR_FAIL_COND_V(p_index_array_len <= 0, ERR_INVALID_DATA);
				ERR_FAIL_COND_V(p_arrays[ai].get_type() != Variant::POOL_INT_ARRAY, ERR_INVALID_PARAMETER);
				PoolVector<int> indices = p_arrays[ai];
				ERR_FAIL_COND_V(indices.size() == 0, ERR_INVALID_PARAMETER);
				ERR_FAIL_COND_V(indices.size() != p_index_array_len, ERR_INVALID_PARAMETER);
				// The index width depends on the number of vertices, not of indices. It must come
				// from the same function as the size used to allocate r_index_array and the one
				// used for reading back.
				const uint32_t index_size = get_surface_index_size(p_vertex_array_len);
				// The index buffer is separate from the vertex buffer, so the size check at the
				// top does not cover it.
				ERR_FAIL_COND_V(int64_t(r_index_array.size()) < int64_t(index_size) * p_index_array_len, ERR_INVALID_PARAMETER);
				PoolVector<int>::Read read = indices.read();
				const int *src = read.ptr();
				PoolVector<uint8_t>::Write iw = r_index_array.write();
				uint8_t *index_bytes = iw.ptr();
				for (int i = 0; i < p_index_array_len; i++) {
					if (index_size == 2) {
						put_value<uint16_t>(index_bytes + size_t(i) * 2, uint16_t(src[i]));
					} else {
						put_value<int32_t>(index_bytes + size_t(i) * 4, src[i]);
					}
				}
			} break;
			default:
				break;
		}
	}

	// Collects one box per bone around the vertices that bone moves, at the positions given in the
	// arrays. It reads the source arrays and not the packed bytes, so half-float truncation does
	// not affect these boxes.
	if (p_format & VS::ARRAY_FORMAT_BONES) {
		const int total_bones = max_bone + 1;
		// An empty list means that no earlier call has produced boxes. For a blend shape the list
		// normally holds the boxes of the base surface, which are then widened to cover the shape
		// too.
		const bool first = r_bone_aabb.size() == 0;
		ERR_FAIL_COND_V(r_bone_aabb.resize(total_bones) != OK, ERR_OUT_OF_MEMORY);
		AABB *boxes = r_bone_aabb.ptrw();
		if (first) {
			for (int i = 0; i < total_bones; i++) {
				// A size of -1 marks a bone that no vertex has touched yet. Bones without a
				// weighted vertex keep this mark in the final list.
				boxes[i] = AABB(Vector3(), Vector3(-1, -1, -1));
			}
		}
		bool any_valid = false;
		if (p_vertex_array_len) {
			PoolVector<int> bones = array_entry(p_arrays, VS::ARRAY_BONES);
			PoolVector<real_t> weights = array_entry(p_arrays, VS::ARRAY_WEIGHTS);
			PoolVector<Vector3> vertices = array_entry(p_arrays, VS::ARRAY_VERTEX);
			// With weights missing or lengths that do not match, the boxes are skipped without an
			// error. The comparison also keeps the indexing by i * 4 + j below inside the arrays.
			if (bones.size() == weights.size() && bones.size() == p_vertex_array_len * VS::ARRAY_WEIGHTS_SIZE && vertices.size() == p_vertex_array_len) {
				PoolVector<int>::Read bone_read = bones.read();
				PoolVector<real_t>::Read weight_read = weights.read();
				PoolVector<Vector3>::Read vertex_read = vertices.read();
				for (int i = 0; i < p_vertex_array_len; i++) {
					const Vector3 &vertex = vertex_read[i];
					for (int j = 0; j < VS::ARRAY_WEIGHTS_SIZE; j++) {
						const int idx = bone_read[i * 4 + j];
						// An influence of zero weight does not move the vertex, so its bone number
						// is ignored and may be out of range. This is why the test comes before
						// the index check.
						if (weight_read[i * 4 + j] == 0) {
							continue;
						}
						// idx is the number as passed in, whereas total_bones comes from the
						// stored values. A bone of -1 is stored as 0 but still fails here if its
						// weight is not zero.
						ERR_FAIL_INDEX_V(idx, total_bones, ERR_INVALID_DATA);
						AABB &box = boxes[idx];
						// The first vertex of a bone replaces the marker box; later ones widen it.
						// Widening the marker itself would mix its -1 size into the bounds.
						if (box.size.x < 0) {
							box = AABB(vertex, BOX_START_SIZE);
							any_valid = true;
						} else {
							expand_box(box, vertex);
						}
					}
				}
			}
		}
		// If no vertex carried a usable weight, the list is emptied instead of being returned full
		// of markers. A following call then sees an empty list and starts afresh.
		if (first && !any_valid) {
			r_bone_aabb.clear();
		}
	}
	return OK;
}

// Builds a surface from an array with exactly ARRAY_MAX entries, in which nil marks an unused
// slot. Positions are required and their count sets the vertex count for the other slots. Nothing
// reaches the mesh before the surface and its blend shapes have been packed, so an error leaves
// p_mesh as it was.
void VisualServer::mesh_add_surface_from_arrays(RID p_mesh, PrimitiveType p_primitive, const Array &p_arrays, const Array &p_blend_shapes, uint32_t p_compress_format) {
	ERR_FAIL_INDEX(p_primitive, VisualServer::PRIMITIVE_MAX);
	ERR_FAIL_COND(p_arrays.size() != VisualServer::ARRAY_MAX);

	uint32_t format = 0;
	int array_len = 0;
	int index_array_len = 0;
	for (int i = 0; i < p_arrays.size(); i++) {
		if (p_arrays[i].get_type() == Variant::NIL) {
			continue;
		}
		// The low bits of the format follow from which slots are filled: slot i sets bit i.
		format |= 1u << i;
		if (i == VS::ARRAY_VERTEX) {
			// This conversion serves for counting; the array is fetched again in its own type when
			// it is packed.
			array_len = PoolVector<Vector3>(p_arrays[i]).size();
			ERR_FAIL_COND(array_len == 0);
		} else if (i == VS::ARRAY_INDEX) {
			index_array_len = PoolVector<int>(p_arrays[i]).size();
		}
	}
	ERR_FAIL_COND((format & VisualServer::ARRAY_FORMAT_VERTEX) == 0);

	for (int i = 0; i < p_blend_shapes.size(); i++) {
		const Array shape = p_blend_shapes[i];
		uint32_t bsformat = 0;
		for (int j = 0; j < shape.size(); j++) {
			if (shape[j].get_type() != Variant::NIL) {
				// Entries past the slots can never match the surface's bits.
				bsformat |= 1u << MIN(j, 31);
			}
		}
		// A blend shape must fill the same vertex slots as the surface and leave the index slot
		// nil, because it is packed with the surface's offsets. The mask keeps the bits below
		// ARRAY_FORMAT_INDEX: a surface with positions, normals and indices accepts shapes with
		// positions and normals.
		ERR_FAIL_COND((bsformat) != (format & (VisualServer::ARRAY_FORMAT_INDEX - 1)));
	}

	// Same layout rule as mesh_surface_make_offsets_from_format, but here two format flags are
	// still being decided from the data. The results must stay identical, because reading back
	// uses that function and not these offsets.
	uint32_t offsets[VS::ARRAY_MAX];
	uint32_t total_elem_size = 0;
	for (int i = 0; i < VS::ARRAY_MAX; i++) {
		offsets[i] = 0;
		if (!(format & (1u << i))) {
			continue;
		}
		uint32_t elem_size = 0;
		switch (i) {
			case VS::ARRAY_VERTEX: {
				const Variant::Type type = p_arrays[i].get_type();
				// The type of the position array overrides the caller's 2D flag. It has to be
				// settled before the element size is asked for: uncompressed positions take 8
				// bytes in 2D and 12 in 3D.
				if (type == Variant::POOL_VECTOR2_ARRAY) {
					p_compress_format |= VS::ARRAY_FLAG_USE_2D_VERTICES;
				} else if (type == Variant::POOL_VECTOR3_ARRAY) {
					p_compress_format &= ~uint32_t(VS::ARRAY_FLAG_USE_2D_VERTICES);
				}
				elem_size = get_surface_element_size(i, p_compress_format);
			} break;
			case VS::ARRAY_BONES: {
				PoolVector<int> bones = p_arrays[i];
				int max_bone = 0;
				PoolVector<int>::Read read = bones.read();
				for (int j = 0; j < bones.size(); j++) {
					max_bone = MAX(max_bone, read[j]);
				}
				// The largest number decides for the whole surface. With 255 the bones still fit
				// in bytes and take 4 bytes per vertex; with 256 they need 16 bits and take 8. A
				// flag passed in by the caller is overwritten either way.
				if (max_bone > 255) {
					p_compress_format |= VS::ARRAY_FLAG_USE_16_BIT_BONES;
				} else {
					p_compress_format &= ~uint32_t(VS::ARRAY_FLAG_USE_16_BIT_BONES);
				}
				elem_size = get_surface_element_size(i, p_compress_format);
			} break;
			case VS::ARRAY_INDEX: {
				if (index_array_len <= 0) {
					ERR_PRINT("index_array_len==NO_INDEX_ARRAY");
					break;
				}
				// Stores the index size and skips the addition below, so indices do not count
				// toward the stride.
				offsets[i] = get_surface_index_size(array_len);
				continue;
			}
			default:
				elem_size = get_surface_element_size(i, p_compress_format);
				break;
		}
		offsets[i] = total_elem_size;
		total_elem_size += elem_size;
	}

	// Masks out the slot bits of p_compress_format, so the caller can choose compression and flags
	// but cannot announce a slot the arrays do not fill.
	format |= p_compress_format & ~((1u << VS::ARRAY_MAX) - 1);

	// A buffer size beyond an int cannot be held by a pooled array.
	const int64_t array_size = int64_t(total_elem_size) * array_len;
	// offsets[ARRAY_INDEX] is the size of one index here, so the product is the length of the
	// index buffer in bytes.
	const int64_t index_array_size = int64_t(offsets[VS::ARRAY_INDEX]) * index_array_len;
	ERR_FAIL_COND(array_size > INT32_MAX || ((format & VS::ARRAY_FORMAT_INDEX) && index_array_size > INT32_MAX));

	PoolVector<uint8_t> vertex_array;
	ERR_FAIL_COND(vertex_array.resize(int(array_size)) != OK);
	PoolVector<uint8_t> index_array;
	if ((format & VS::ARRAY_FORMAT_INDEX) && index_array_len > 0) {
		ERR_FAIL_COND(index_array.resize(int(index_array_size)) != OK);
	}

	AABB aabb;
	Vector<AABB> bone_aabb;
	Error err = _surface_set_data(p_arrays, format, offsets, total_elem_size, vertex_array, array_len, index_array, index_array_len, aabb, bone_aabb);
	ERR_FAIL_COND(err);

	// Each blend shape gets a complete vertex buffer of its own, with the layout and length of the
	// surface's buffer.
	Vector<PoolVector<uint8_t>> blend_shape_data;
	for (int i = 0; i < p_blend_shapes.size(); i++) {
		PoolVector<uint8_t> vertex_array_shape;
		ERR_FAIL_COND(vertex_array_shape.resize(int(array_size)) != OK);
		PoolVector<uint8_t> noindex;
		AABB laabb;
		// The index bit is cleared because shapes share the surface's indices; with the bit set,
		// the call would fail on the index count of 0. bone_aabb is the list filled for the
		// surface, so the bone boxes take in the shape's positions too.
		Error err2 = _surface_set_data(p_blend_shapes[i], format & ~uint32_t(VS::ARRAY_FORMAT_INDEX), offsets, total_elem_size, vertex_array_shape, array_len, noindex, 0, laabb, bone_aabb);
		// The bounds passed to the mesh enclose the surface and its blend shapes.
		aabb = aabb.merge(laabb);
		ERR_FAIL_COND(err2 != OK);
		blend_shape_data.push_back(vertex_array_shape);
	}

	mesh_add_surface(p_mesh, format, p_primitive, vertex_array, array_len, index_array, index_array_len, aabb, blend_shape_data, bone_aabb);
}

// Reverses _surface_set_data: the result has ARRAY_MAX entries with unused slots left nil, the
// form mesh_add_surface_from_arrays expects. Compressed slots come back as floats with the
// precision lost in packing. An empty array signals that the buffers are too short for the format
// and counts.
Array VisualServer::_get_array_from_surface(uint32_t p_format, const PoolVector<uint8_t> &p_vertex_data, int p_vertex_len, const PoolVector<uint8_t> &p_index_data, int p_index_len) const {
	uint32_t offsets[ARRAY_MAX];
	const uint32_t total_elem_size = mesh_surface_make_offsets_from_format(p_format, p_vertex_len, p_index_len, offsets);

	// Stored surfaces may come from resource files: every read below stays inside the
	// sizes checked here.
	ERR_FAIL_COND_V(p_vertex_len < 0, Array());
	ERR_FAIL_COND_V(int64_t(p_vertex_data.size()) < int64_t(total_elem_size) * p_vertex_len, Array());
	// Without the index bit the count is forced to 0, so index data passed along with a
	// non-indexed format is neither checked nor read.
	const int index_len = (p_format & ARRAY_FORMAT_INDEX) ? MAX(p_index_len, 0) : 0;
	const uint32_t index_size = get_surface_index_size(p_vertex_len);
	// The index width is not stored with the surface; it is derived from the vertex count again,
	// which has to be the count used when packing.
	ERR_FAIL_COND_V(int64_t(p_index_data.size()) < int64_t(index_size) * index_len, Array());

	Array ret;
	ret.resize(VS::ARRAY_MAX);
	PoolVector<uint8_t>::Read vertex_read = p_vertex_data.read();
	const uint8_t *src = vertex_read.ptr();

	for (int i = 0; i < VS::ARRAY_MAX; i++) {
		if (!(p_format & (1u << i))) {
			continue;
		}
		const uint32_t offset = offsets[i];
		switch (i) {
			case VS::ARRAY_VERTEX: {
				const bool compressed = p_format & ARRAY_COMPRESS_VERTEX;
				if (p_format & ARRAY_FLAG_USE_2D_VERTICES) {
					PoolVector<Vector2> arr;
					arr.resize(p_vertex_len);
					PoolVector<Vector2>::Write w = arr.write();
					for (int j = 0; j < p_vertex_len; j++) {
						const uint8_t *e = src + offset + size_t(j) * total_elem_size;
						if (compressed) {
							w[j] = Vector2(half_to_float(get_value<uint16_t>(e)), half_to_float(get_value<uint16_t>(e + 2)));
						} else {
							w[j] = Vector2(get_value<float>(e), get_value<float>(e + 4));
						}
					}
					// Write access to the array is given up before the array is put into the
					// result.
					w.release();
					ret[i] = arr;
				} else {
					PoolVector<Vector3> arr;
					arr.resize(p_vertex_len);
					PoolVector<Vector3>::Write w = arr.write();
					for (int j = 0; j < p_vertex_len; j++) {
						const uint8_t *e = src + offset + size_t(j) * total_elem_size;
						if (compressed) {
							// The fourth half of the element, written as 1.0, is skipped.
							w[j] = Vector3(half_to_float(get_value<uint16_t>(e)), half_to_float(get_value<uint16_t>(e + 2)), half_to_float(get_value<uint16_t>(e + 4)));
						} else {
							w[j] = Vector3(get_value<float>(e), get_value<float>(e + 4), get_value<float>(e + 8));
						}
					}
					w.release();
					ret[i] = arr;
				}
			} break;
			case VS::ARRAY_NORMAL: {
				const bool compressed = p_format & ARRAY_COMPRESS_NORMAL;
				// Inverse of the scaling in make_signed_byte. Truncation while packing shows here:
				// 0.5 was stored as 63 and comes back as about 0.496.
				const float multiplier = 1.0f / 127.0f;
				PoolVector<Vector3> arr;
				arr.resize(p_vertex_len);
				PoolVector<Vector3>::Write w = arr.write();
				for (int j = 0; j < p_vertex_len; j++) {
					const uint8_t *e = src + offset + size_t(j) * total_elem_size;
					if (compressed) {
						w[j] = Vector3(get_value<int8_t>(e) * multiplier, get_value<int8_t>(e + 1) * multiplier, get_value<int8_t>(e + 2) * multiplier);
					} else {
						w[j] = Vector3(get_value<float>(e), get_value<float>(e + 4), get_value<float>(e + 8));
					}
				}
				w.release();
				ret[i] = arr;
			} break;
			case VS::ARRAY_TANGENT: {
				const bool compressed = p_format & ARRAY_COMPRESS_TANGENT;
				PoolVector<real_t> arr;
				arr.resize(p_vertex_len * 4);
				PoolVector<real_t>::Write w = arr.write();
				for (int j = 0; j < p_vertex_len; j++) {
					const uint8_t *e = src + offset + size_t(j) * total_elem_size;
					for (int k = 0; k < 4; k++) {
						// Compressed components are signed, so the byte must be read as int8_t:
						// 0x81 is -127 and gives -1.0, whereas an unsigned read would give 129.
						w[j * 4 + k] = compressed ? float(get_value<int8_t>(e + k) / 127.0) : get_value<float>(e + k * 4);
					}
				}
				w.release();
				ret[i] = arr;
			} break;
			case VS::ARRAY_COLOR: {
				const bool compressed = p_format & ARRAY_COMPRESS_COLOR;
				PoolVector<Color> arr;
				arr.resize(p_vertex_len);
				PoolVector<Color>::Write w = arr.write();
				for (int j = 0; j < p_vertex_len; j++) {
					const uint8_t *e = src + offset + size_t(j) * total_elem_size;
					float channels[4];
					for (int k = 0; k < 4; k++) {
						// A stored 255 gives exactly 1.0, while a color of 0.5, stored as 127,
						// comes back as about 0.498.
						channels[k] = compressed ? float(get_value<uint8_t>(e + k) / 255.0) : get_value<float>(e + k * 4);
					}
					w[j] = Color(channels[0], channels[1], channels[2], channels[3]);
				}
				w.release();
				ret[i] = arr;
			} break;
			case VS::ARRAY_TEX_UV:
			case VS::ARRAY_TEX_UV2: {
				const bool compressed = p_format & (i == VS::ARRAY_TEX_UV ? ARRAY_COMPRESS_TEX_UV : ARRAY_COMPRESS_TEX_UV2);
				PoolVector<Vector2> arr;
				arr.resize(p_vertex_len);
				PoolVector<Vector2>::Write w = arr.write();
				for (int j = 0; j < p_vertex_len; j++) {
					const uint8_t *e = src + offset + size_t(j) * total_elem_size;
					if (compressed) {
						w[j] = Vector2(half_to_float(get_value<uint16_t>(e)), half_to_float(get_value<uint16_t>(e + 2)));
					} else {
						w[j] = Vector2(get_value<float>(e), get_value<float>(e + 4));
					}
				}
				w.release();
				ret[i] = arr;
			} break;
			case VS::ARRAY_BONES: {
				const bool wide = p_format & ARRAY_FLAG_USE_16_BIT_BONES;
				PoolVector<int> arr;
				arr.resize(p_vertex_len * 4);
				PoolVector<int>::Write w = arr.write();
				for (int j = 0; j < p_vertex_len; j++) {
					const uint8_t *e = src + offset + size_t(j) * total_elem_size;
					for (int k = 0; k < 4; k++) {
						// Both widths are returned as plain ints. If the arrays are used for a new
						// surface, the width is chosen again from the largest number.
						w[j * 4 + k] = wide ? int(get_value<uint16_t>(e + k * 2)) : int(get_value<uint8_t>(e + k));
					}
				}
				w.release();
				ret[i] = arr;
			} break;
			case VS::ARRAY_WEIGHTS: {
				const bool compressed = p_format & ARRAY_COMPRESS_WEIGHTS;
				PoolVector<real_t> arr;
				arr.resize(p_vertex_len * 4);
				PoolVector<real_t>::Write w = arr.write();
				for (int j = 0; j < p_vertex_len; j++) {
					const uint8_t *e = src + offset + size_t(j) * total_elem_size;
					for (int k = 0; k < 4; k++) {
						// Divides by the same 65535 that make_weight multiplies by, so weights of
						// 0 and 1 survive the round trip unchanged.
						w[j * 4 + k] = compressed ? float(get_value<uint16_t>(e + k * 2) / 65535.0) : get_value<float>(e + k * 4);
					}
				}
				w.release();
				ret[i] = arr;
			} break;
			case VS::ARRAY_INDEX: {
				PoolVector<int> arr;
				arr.resize(index_len);
				PoolVector<int>::Write w = arr.write();
				PoolVector<uint8_t>::Read index_read = p_index_data.read();
				const uint8_t *ir = index_read.ptr();
				for (int j = 0; j < index_len; j++) {
					// 16-bit indices are read unsigned, so 40000 does not turn negative.
					w[j] = index_size == 2 ? int(get_value<uint16_t>(ir + size_t(j) * 2)) : get_value<int32_t>(ir + size_t(j) * 4);
				}
				w.release();
				ret[i] = arr;
			} break;
			default:
				break;
		}
	}
	return ret;
}

// Collects the stored pieces of the surface through the server's own getters and decodes them
// together. A surface without vertex data is reported as an error and gives an empty array.
Array VisualServer::mesh_surface_get_arrays(RID p_mesh, int p_surface) const {
	PoolVector<uint8_t> vertex_data = mesh_surface_get_array(p_mesh, p_surface);
	ERR_FAIL_COND_V(vertex_data.size() == 0, Array());
	const int vertex_len = mesh_surface_get_array_len(p_mesh, p_surface);
	PoolVector<uint8_t> index_data = mesh_surface_get_index_array(p_mesh, p_surface);
	const int index_len = mesh_surface_get_array_index_len(p_mesh, p_surface);
	const uint32_t format = mesh_surface_get_format(p_mesh, p_surface);
	return _get_array_from_surface(format, vertex_data, vertex_len, index_data, index_len);
}

// Unlike mesh_surface_get_arrays, an empty result is not an error here: a surface may simply have
// no blend shapes.
Array VisualServer::mesh_surface_get_blend_shape_arrays(RID p_mesh, int p_surface) const {
	const Vector<PoolVector<uint8_t>> blend_shape_data = mesh_surface_get_blend_shapes(p_mesh, p_surface);
	if (blend_shape_data.size() == 0) {
		return Array();
	}
	const int vertex_len = mesh_surface_get_array_len(p_mesh, p_surface);
	PoolVector<uint8_t> index_data = mesh_surface_get_index_array(p_mesh, p_surface);
	const int index_len = mesh_surface_get_array_index_len(p_mesh, p_surface);
	const uint32_t format = mesh_surface_get_format(p_mesh, p_surface);
	Array blend_shape_array;
	for (int i = 0; i < blend_shape_data.size(); i++) {
		// The surface's full format is used, index bit included, so each decoded shape of an
		// indexed surface carries a copy of its indices. Before such a shape is passed to
		// mesh_add_surface_from_arrays again, its index slot has to be set to nil.
		blend_shape_array.push_back(_get_array_from_surface(format, blend_shape_data[i], vertex_len, index_data, index_len));
	}
	return blend_shape_array;
}

// ---- Built-in resources and operations made of other operations

void VisualServer::immediate_vertex_2d(RID p_immediate, const Vector2 &p_vertex) {
	immediate_vertex(p_immediate, Vector3(p_vertex.x, p_vertex.y, 0));
}

// Shorthand for three separate server calls. The caller receives the new instance and is the one
// holding its RID.
RID VisualServer::instance_create2(RID p_base, RID p_scenario) {
	RID instance = instance_create();
	instance_set_base(instance, p_base);
	instance_set_scenario(instance, p_scenario);
	return instance;
}

// Built on the first call and kept in test_texture. Later calls return the same RID, so a caller
// that frees it would leave the others with a dead texture.
RID VisualServer::get_test_texture() {
	if (test_texture.is_valid()) {
		return test_texture;
	}
	const int size = 256;
	PoolVector<uint8_t> data;
	data.resize(size * size * 3);
	{
		// The inner block limits the lifetime of the write access, so that it has ended when data
		// is handed to the image.
		PoolVector<uint8_t>::Write w = data.write();
		for (int y = 0; y < size; y++) {
			for (int x = 0; x < size; x++) {
				// x and y go up to 255, so r runs from 255 at (0, 0) down to 0 at (255, 255) and
				// stays within a byte.
				const int r = 255 - (x + y) / 2;
				int components[3];
				// The first two pixels of each run of 32, in either direction, form the lines of a
				// grid with 8 cells per side. On them the three components are assigned in a
				// different order.
				if ((x % 32) < 2 || (y % 32) < 2) {
					components[0] = y;
					components[1] = r;
					components[2] = x;
				} else {
					components[0] = r;
					components[1] = x;
					components[2] = y;
				}
				uint8_t *pixel = &w[(y * size + x) * 3];
				for (int c = 0; c < 3; c++) {
					const float v = float(components[c]) * 255.0f;
					pixel[c] = v < 0.0f ? 0 : (v > 255.0f ? 255 : uint8_t(int(v)));
				}
			}
		}
	}
	Ref<Image> image;
	image.create_new();
	image->create(size, size, false, Image::FORMAT_RGB8, data);
	test_texture = texture_create_from_image(image, TEXTURE_FLAGS_DEFAULT);
	return test_texture;
}

// Created on first use and shared afterwards, like the test texture. The 4 by 4 RGB image takes 48
// bytes, each set to 255.
RID VisualServer::get_white_texture() {
	if (white_texture.is_valid()) {
		return white_texture;
	}
	PoolVector<uint8_t> data;
	data.resize(4 * 4 * 3);
	{
		PoolVector<uint8_t>::Write w = data.write();
		memset(w.ptr(), 255, size_t(data.size()));
	}
	Ref<Image> image;
	image.create_new();
	image->create(4, 4, false, Image::FORMAT_RGB8, data);
	white_texture = texture_create();
	// Storage of the matching size and format is set up before the pixels are uploaded into it.
	texture_allocate(white_texture, 4, 4, 0, Image::FORMAT_RGB8, TEXTURE_TYPE_2D, TEXTURE_FLAGS_DEFAULT);
	texture_set_data(white_texture, image, 0);
	return white_texture;
}

// Builds a cube from -1 to 1 on each axis out of 6 faces with 6 vertices each, 36 in total.
// Corners are not shared between faces, since each face needs its own normal, tangent and texture
// coordinates.
RID VisualServer::_make_test_cube() {
	PoolVector<Vector3> vertices;
	PoolVector<Vector3> normals;
	PoolVector<real_t> tangents;
	PoolVector<Vector3> uvs;
	// Corner signs of (component b, component c) for the faces on the positive and the
	// negative side of their axis; both wind outward.
	static const int positive_corners[4][2] = { { 1, 1 }, { 1, -1 }, { -1, -1 }, { -1, 1 } };
	static const int negative_corners[4][2] = { { 1, -1 }, { 1, 1 }, { -1, 1 }, { -1, -1 } };
	static const float corner_uvs[4][2] = { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } };
	static const int corner_order[6] = { 0, 1, 2, 2, 3, 0 };

	for (int i = 0; i < 6; i++) {
		// Faces 0 to 2 lie on the positive side of x, y and z, faces 3 to 5 on the negative side.
		// b and c are the other two axes in cyclic order: for i = 4 the face is at y = -1, with z
		// as b and x as c.
		const int a = i % 3;
		const int b = (i + 1) % 3;
		const int c = (i + 2) % 3;
		const float side = i < 3 ? 1.0f : -1.0f;
		const int(*corners)[2] = i < 3 ? positive_corners : negative_corners;
		Vector3 normal;
		normal[a] = side;
		for (int k = 0; k < 6; k++) {
			// Turns the four corners into two triangles, 0 1 2 and 2 3 0, which meet along the
			// diagonal from 0 to 2.
			const int corner = corner_order[k];
			Vector3 position;
			position[a] = side;
			position[b] = float(corners[corner][0]);
			position[c] = float(corners[corner][1]);
			vertices.push_back(position);
			normals.push_back(normal);
			// Rotating the components of the normal gives a perpendicular unit vector, because
			// just one of them is nonzero: the normal (1, 0, 0) gives the tangent (0, 0, 1). The
			// fourth number is the sign used to derive the binormal.
			tangents.push_back(normal.y);
			tangents.push_back(normal.z);
			tangents.push_back(normal.x);
			tangents.push_back(1.0f);
			uvs.push_back(Vector3(corner_uvs[corner][0], corner_uvs[corner][1], 0));
		}
	}

	PoolVector<int> indices;
	indices.resize(vertices.size());
	{
		PoolVector<int>::Write w = indices.write();
		for (int i = 0; i < vertices.size(); i++) {
			// The vertices are already in drawing order, so the indices simply count up from 0 to
			// 35.
			w[i] = i;
		}
	}

	RID test_cube = mesh_create();
	Array d;
	d.resize(VS::ARRAY_MAX);
	d[VisualServer::ARRAY_VERTEX] = vertices;
	d[VisualServer::ARRAY_NORMAL] = normals;
	d[VisualServer::ARRAY_TANGENT] = tangents;
	d[VisualServer::ARRAY_TEX_UV] = uvs;
	d[VisualServer::ARRAY_INDEX] = indices;
	mesh_add_surface_from_arrays(test_cube, PRIMITIVE_TRIANGLES, d, Array(), ARRAY_COMPRESS_DEFAULT);
	// The mesh is new, so the surface just added is number 0.
	mesh_surface_set_material(test_cube, 0, test_material);
	return test_cube;
}

RID VisualServer::make_sphere_mesh(int p_latitudes, int p_longitudes, float p_radius) {
	// The count is taken in 64 bits: latitudes times longitudes overflows an int long
	// before the arrays could be allocated. Two ints multiply within 64 bits; the six
	// vertices of each quad are counted once that product is known to be small.
	const int64_t quads = (p_latitudes > 0 && p_longitudes > 0) ? int64_t(p_latitudes) * p_longitudes : 0;
	// A position and a compressed normal take 16 bytes; the surface's buffer size is an int.
	ERR_FAIL_COND_V_MSG(quads > INT32_MAX / 16 / 6, RID(), "A sphere of this many vertices does not fit in one surface.");
	// The limit of INT32_MAX / 16 / 6 is 22369621 quads. That makes 134217726 vertices and
	// 2147483616 bytes, just under the largest int, so the casts to int below cannot overflow.
	const int64_t vertex_count = quads * 6;
	// A sphere without a latitude or a longitude has no cell: with the other count at its
	// largest the rows would still be walked, and their counter run past the largest int.
	const int latitudes = quads > 0 ? p_latitudes : 0;

	PoolVector<Vector3> vertices;
	PoolVector<Vector3> normals;
	vertices.resize(int(vertex_count));
	normals.resize(int(vertex_count));
	{
		PoolVector<Vector3>::Write vw = vertices.write();
		PoolVector<Vector3>::Write nw = normals.write();
		int n = 0;
		// Walks the bands from the south pole to the north pole. With 4 latitudes the first band
		// spans -90 to -45 degrees. The sine gives the height and the cosine the radius of the
		// ring at that latitude.
		for (int i = 1; i <= latitudes; i++) {
			const double lat0 = Math_PI * (-0.5 + double(i - 1) / p_latitudes);
			const double z0 = sin(lat0);
			const double zr0 = cos(lat0);
			const double lat1 = Math_PI * (-0.5 + double(i) / p_latitudes);
			const double z1 = sin(lat1);
			const double zr1 = cos(lat1);
			for (int j = p_longitudes; j >= 1; j--) {
				const double lng0 = 2 * Math_PI * double(j - 1) / p_longitudes;
				const double x0 = cos(lng0);
				const double y0 = sin(lng0);
				const double lng1 = 2 * Math_PI * double(j) / p_longitudes;
				const double x1 = cos(lng1);
				const double y1 = sin(lng1);
				// The height goes into the y component, so the poles lie on the y axis. In the
				// bands at the poles two of the corners practically coincide, and one of the two
				// triangles has next to no area.
				const Vector3 corners[4] = {
					Vector3(float(x1 * zr0), float(z0), float(y1 * zr0)),
					Vector3(float(x1 * zr1), float(z1), float(y1 * zr1)),
					Vector3(float(x0 * zr1), float(z1), float(y0 * zr1)),
					Vector3(float(x0 * zr0), float(z0), float(y0 * zr0)),
				};
				static const int corner_order[6] = { 0, 1, 2, 2, 3, 0 };
				for (int k = 0; k < 6; k++) {
					const Vector3 &corner = corners[corner_order[k]];
					// The corner lies on the unit sphere, so it serves directly as the normal. The
					// radius scales the position alone.
					nw[n] = corner;
					vw[n] = corner * p_radius;
					n++;
				}
			}
		}
	}

	RID mesh = mesh_create();
	Array d;
	d.resize(VS::ARRAY_MAX);
	d[ARRAY_VERTEX] = vertices;
	d[ARRAY_NORMAL] = normals;
	// With a latitude or longitude count of zero or less the arrays are empty and this call fails
	// with an error. The mesh is returned all the same, without a surface.
	mesh_add_surface_from_arrays(mesh, PRIMITIVE_TRIANGLES, d, Array(), ARRAY_COMPRESS_DEFAULT);
	return mesh;
}

// Turns each face into a fan of triangles with flat shading. The indices are checked for the whole
// polyhedron before the first vertex is read, so a bad one leaves the mesh untouched.
void VisualServer::mesh_add_surface_from_polyhedron(RID p_mesh, const ConvexPolyhedron &p_polyhedron) {
	const Vector<ConvexPolyhedron::Face> &faces = p_polyhedron.faces;
	const Vector<Vector3> &vertex_list = p_polyhedron.vertices;
	// A polyhedron from outside may name vertices it does not have.
	for (int i = 0; i < faces.size(); i++) {
		const Vector<int> &indices = faces[i].indices;
		// Faces with fewer than three corners produce no triangle in the loop further down, so
		// their indices are never used and need no check.
		if (indices.size() < 3) {
			continue;
		}
		for (int j = 0; j < indices.size(); j++) {
			ERR_FAIL_INDEX(indices[j], vertex_list.size());
		}
	}

	PoolVector<Vector3> vertices;
	PoolVector<Vector3> normals;
	for (int i = 0; i < faces.size(); i++) {
		const ConvexPolyhedron::Face &f = faces[i];
		const Vector<int> &indices = f.indices;
		// The fan starts at corner 0: a face 0 1 2 3 gives the triangles 0 1 2 and 0 2 3, and n
		// corners give n - 2 triangles. This works because the faces are convex.
		for (int j = 2; j < indices.size(); j++) {
			vertices.push_back(vertex_list[indices[0]]);
			// The three vertices of a triangle get the normal of the face's plane, which is why
			// positions are repeated and not shared through indices.
			normals.push_back(f.plane.normal);
			vertices.push_back(vertex_list[indices[j - 1]]);
			normals.push_back(f.plane.normal);
			vertices.push_back(vertex_list[indices[j]]);
			normals.push_back(f.plane.normal);
		}
	}

	Array d;
	d.resize(VS::ARRAY_MAX);
	d[ARRAY_VERTEX] = vertices;
	d[ARRAY_NORMAL] = normals;
	// A polyhedron without a usable face leaves the arrays empty, and the call then fails because
	// a surface needs vertices.
	mesh_add_surface_from_arrays(p_mesh, PRIMITIVE_TRIANGLES, d, Array(), ARRAY_COMPRESS_DEFAULT);
}

void VisualServer::mesh_add_surface_from_bounding_planes(RID p_mesh, const PoolVector<Plane> &p_planes) {
	mesh_add_surface_from_polyhedron(p_mesh, build_convex_mesh_from_planes(p_planes));
}

// Intersects the half-spaces behind the planes: a large square is placed in each plane and cut by
// the others, and what is left is that plane's face. Normals must have unit length and point out
// of the solid, since points at a positive distance are cut away. Run time grows at least with the
// square of the plane count.
ConvexPolyhedron VisualServer::build_convex_mesh_from_planes(const PoolVector<Plane> &p_planes) {
	ConvexPolyhedron mesh;
	const int plane_count = p_planes.size();
	PoolVector<Plane>::Read read = p_planes.read();
	const Plane *planes = read.ptr();

	for (int i = 0; i < plane_count; i++) {
		const Plane &p = planes[i];
		Vector3 ref(0.0f, 1.0f, 0.0f);
		// The cross product below would shrink to nearly nothing if the normal ran along the
		// reference axis, so normals close to the y axis use the z axis instead.
		if (double(Math::abs(p.normal.dot(ref))) > 0.95) {
			ref = Vector3(0.0f, 0.0f, 1.0f);
		}
		const Vector3 right = p.normal.cross(ref).normalized();
		const Vector3 up = p.normal.cross(right).normalized();
		// The point of the plane nearest the origin, given a normal of unit length.
		const Vector3 center = p.normal * p.d;
		const float extent = 1024.0f;

		// A large square in the plane, clipped by every other plane.
		Vector<Vector3> vertices;
		// The square reaches 1024 units from the center in each direction, which also limits the
		// size of a face. If the planes do not enclose a volume, the open sides end at this
		// square; a single plane gives a face of 2048 by 2048.
		vertices.push_back(center - up * extent + right * extent);
		vertices.push_back(center - up * extent - right * extent);
		vertices.push_back(center + up * extent - right * extent);
		vertices.push_back(center + up * extent + right * extent);

		for (int j = 0; j < plane_count; j++) {
			if (j == i) {
				continue;
			}
			const Plane &clip = planes[j];
			// Skips planes whose normals are within about 18 degrees of this one, so nearly
			// coinciding planes do not cut each other's faces. Opposite planes have a dot product
			// near -1 and do take part.
			if (double(p.normal.dot(clip.normal)) > 0.95) {
				continue;
			}
			// Once the polygon has been cut away there is nothing left to clip; the size is tested
			// again after the loop.
			if (vertices.size() < 3) {
				break;
			}
			Vector<Vector3> new_vertices;
			const int count = vertices.size();
			// Visits each edge from a to b, wrapping from the last corner to the first. It keeps a
			// if that lies behind the clip plane and adds the crossing point if the edge passes
			// through, which preserves the corner order.
			for (int k = 0; k < count; k++) {
				const Vector3 &a = vertices[k];
				const Vector3 &b = vertices[(k + 1) % count];
				const float dist_a = clip.distance_to(a);
				const float dist_b = clip.distance_to(b);
				if (dist_a <= 0) {
					new_vertices.push_back(a);
				}
				// The strict comparison leaves out edges that merely touch the plane with an
				// endpoint. That endpoint is kept by the test above when its turn as a comes, so
				// it is not added twice.
				if (dist_a * dist_b < 0) {
					const Vector3 rel = b - a;
					const float den = clip.normal.dot(rel);
					// Avoids dividing by almost zero when the edge runs nearly parallel to the
					// plane.
					if (double(Math::abs(den)) < 0.00001) {
						continue;
					}
					// Fraction of the way from a to b. With distances of -1 and 3 the denominator
					// is 4 and the result 0.25, so the new point lies a quarter along the edge.
					const float dist = -dist_a / den;
					new_vertices.push_back(a + rel * dist);
				}
			}
			vertices = new_vertices;
		}

		// A plane whose square was cut away entirely does not touch the solid and contributes no
		// face.
		if (vertices.size() < 3) {
			continue;
		}

		ConvexPolyhedron::Face face;
		face.plane = p;
		for (int k = 0; k < vertices.size(); k++) {
			int index = -1;
			// Corners closer than 0.001 to a known vertex reuse its index. Neighbouring faces
			// compute the same corner from different planes with slightly different rounding, and
			// without the merging they would share neither vertices nor edges.
			for (int m = 0; m < mesh.vertices.size(); m++) {
				if (double(mesh.vertices[m].distance_to(vertices[k])) < 0.001) {
					index = m;
					break;
				}
			}
			if (index == -1) {
				index = mesh.vertices.size();
				mesh.vertices.push_back(vertices[k]);
			}
			face.indices.push_back(index);
		}
		mesh.faces.push_back(face);

		// Records the outline of the face, closing it from the last corner back to the first.
		for (int k = 0; k < face.indices.size(); k++) {
			const int a = face.indices[k];
			const int b = face.indices[(k + 1) % face.indices.size()];
			bool listed = false;
			for (int m = 0; m < mesh.edges.size(); m++) {
				const ConvexPolyhedron::Edge &e = mesh.edges[m];
				// Two faces meeting at an edge can run along it in opposite directions, so both
				// orders count as the same edge. For a box, 24 face sides come down to 12 edges.
				if ((e.a == a && e.b == b) || (e.a == b && e.b == a)) {
					listed = true;
					break;
				}
			}
			if (!listed) {
				ConvexPolyhedron::Edge edge;
				edge.a = a;
				edge.b = b;
				mesh.edges.push_back(edge);
			}
		}
	}
	return mesh;
}

// Creates a 2D texture with the image's size and format and uploads the pixels. An invalid image
// reference gives an empty RID before anything is created; otherwise the caller owns the returned
// texture.
RID VisualServer::texture_create_from_image(const Ref<Image> &p_image, uint32_t p_flags) {
	ERR_FAIL_COND_V(!p_image.is_valid(), RID());
	RID texture = texture_create();
	texture_allocate(texture, p_image->get_width(), p_image->get_height(), 0, p_image->get_format(), TEXTURE_TYPE_2D, p_flags);
	// If no texture could be created, the upload is skipped and the invalid RID itself is
	// returned.
	ERR_FAIL_COND_V(!texture.is_valid(), texture);
	texture_set_data(texture, p_image, 0);
	return texture;
}

VisualServer::VisualServer() {
	// Resources and nodes made on any thread connect to the server's signals.
	set_signals_shared();
	// Registered before the early return below, so a server without project settings can be
	// reached through the singleton too.
	singleton = this;

	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings) {
		return; // Bare servers in tools and tests declare nothing.
	}
	// From here on the defaults are declared. The paths are plain strings, so one misspelled here
	// or in the hints further down is not noticed at compile time.
	settings->define_setting_default("rendering/vram_compression/import_bptc", false, true);
	settings->define_setting_default("rendering/vram_compression/import_s3tc", true, true);
	settings->define_setting_default("rendering/vram_compression/import_etc", false, true);
	settings->define_setting_default("rendering/vram_compression/import_etc2", true, true);
	settings->define_setting_default("rendering/vram_compression/import_pvrtc", false, true);
	settings->define_setting_default("rendering/limits/time/time_rollover_secs", 3600);
	settings->define_setting_default("rendering/quality/directional_shadow/size", 4096, true);
	// Names with a suffix such as .mobile or .Android are entries of their own beside the base
	// name, with a separate default: here 2048 in place of 4096.
	settings->define_setting_default("rendering/quality/directional_shadow/size.mobile", 2048);
	settings->define_setting_default("rendering/quality/shadow_atlas/size", 4096, true);
	settings->define_setting_default("rendering/quality/shadow_atlas/size.mobile", 2048);
	settings->define_setting_default("rendering/quality/shadow_atlas/cubemap_size", 512, true);
	// The four quadrants start with the values 1 to 4, which are positions in the enum list given
	// below and not numbers of shadows.
	settings->define_setting_default("rendering/quality/shadow_atlas/quadrant_0_subdiv", 1);
	settings->define_setting_default("rendering/quality/shadow_atlas/quadrant_1_subdiv", 2);
	settings->define_setting_default("rendering/quality/shadow_atlas/quadrant_2_subdiv", 3);
	settings->define_setting_default("rendering/quality/shadow_atlas/quadrant_3_subdiv", 4);
	settings->define_setting_default("rendering/quality/shadows/filter_mode", 1);
	settings->define_setting_default("rendering/quality/shadows/filter_mode.mobile", 0);
	settings->define_setting_default("rendering/quality/reflections/texture_array_reflections", true);
	settings->define_setting_default("rendering/quality/reflections/texture_array_reflections.mobile", false);
	settings->define_setting_default("rendering/quality/reflections/high_quality_ggx", true);
	settings->define_setting_default("rendering/quality/reflections/high_quality_ggx.mobile", false);
	settings->define_setting_default("rendering/quality/reflections/irradiance_max_size", 128);
	settings->define_setting_default("rendering/quality/shading/force_vertex_shading", false);
	settings->define_setting_default("rendering/quality/shading/force_vertex_shading.mobile", true);
	settings->define_setting_default("rendering/quality/shading/force_lambert_over_burley", false);
	settings->define_setting_default("rendering/quality/shading/force_lambert_over_burley.mobile", true);
	settings->define_setting_default("rendering/quality/shading/force_blinn_over_ggx", false);
	settings->define_setting_default("rendering/quality/shading/force_blinn_over_ggx.mobile", true);
	settings->define_setting_default("rendering/quality/depth_prepass/enable", true);
	settings->define_setting_default("rendering/quality/depth_prepass/disable_for_vendors", String("PowerVR,Mali,Adreno,Apple"));
	settings->define_setting_default("rendering/quality/filters/anisotropic_filter_level", 4);
	settings->define_setting_default("rendering/quality/filters/use_nearest_mipmap_filter", false);
	settings->define_setting_default("rendering/quality/skinning/software_skinning_fallback", true);
	settings->define_setting_default("rendering/quality/skinning/force_software_skinning", false);
	settings->define_setting_default("rendering/quality/spatial_partitioning/render_tree_balance", 0.0);
	settings->define_setting_default("rendering/2d/options/use_software_skinning", true, true);
	settings->define_setting_default("rendering/2d/options/ninepatch_mode", 1, true);
	settings->define_setting_default("rendering/2d/opengl/batching_send_null", 0, true);
	settings->define_setting_default("rendering/2d/opengl/batching_stream", 0, true);
	settings->define_setting_default("rendering/2d/opengl/legacy_orphan_buffers", 0, true);
	settings->define_setting_default("rendering/2d/opengl/legacy_stream", 0, true);
	settings->define_setting_default("rendering/batching/options/use_batching", true);
	settings->define_setting_default("rendering/batching/options/use_batching_in_editor", true, true);
	settings->define_setting_default("rendering/batching/options/single_rect_fallback", false);
	settings->define_setting_default("rendering/batching/parameters/max_join_item_commands", 16);
	settings->define_setting_default("rendering/batching/parameters/colored_vertex_format_threshold", 0.25);
	settings->define_setting_default("rendering/batching/lights/scissor_area_threshold", 1.0);
	settings->define_setting_default("rendering/batching/lights/max_join_items", 32);
	settings->define_setting_default("rendering/batching/parameters/batch_buffer_size", 16384);
	settings->define_setting_default("rendering/batching/parameters/item_reordering_lookahead", 4);
	settings->define_setting_default("rendering/batching/debug/flash_batching", false);
	settings->define_setting_default("rendering/batching/debug/diagnose_frame", false);
	settings->define_setting_default("rendering/gles2/compatibility/disable_half_float", false);
	settings->define_setting_default("rendering/gles2/compatibility/enable_high_float.Android", false);
	settings->define_setting_default("rendering/batching/precision/uv_contract", false);
	settings->define_setting_default("rendering/batching/precision/uv_contract_amount", 100);

	// The hints describe how the editor presents a setting. The path appears twice in each call,
	// as the key and as the property name, and both have to match the path of the default above.
	// or_greater permits values beyond the 10000 of the range.
	settings->set_custom_property_info("rendering/limits/time/time_rollover_secs", PropertyInfo(Variant::REAL, "rendering/limits/time/time_rollover_secs", PROPERTY_HINT_RANGE, "0,10000,1,or_greater"));
	settings->set_custom_property_info("rendering/quality/directional_shadow/size", PropertyInfo(Variant::INT, "rendering/quality/directional_shadow/size", PROPERTY_HINT_RANGE, "256,16384"));
	settings->set_custom_property_info("rendering/quality/shadow_atlas/size", PropertyInfo(Variant::INT, "rendering/quality/shadow_atlas/size", PROPERTY_HINT_RANGE, "256,16384"));
	settings->set_custom_property_info("rendering/quality/shadow_atlas/cubemap_size", PropertyInfo(Variant::INT, "rendering/quality/shadow_atlas/cubemap_size", PROPERTY_HINT_RANGE, "64,16384"));
	// Enum values count from 0, so the default of 1 for this quadrant means 1 Shadow, and the
	// defaults 2, 3 and 4 of the following ones mean 4, 16 and 64 Shadows. Inserting an entry in
	// the middle would change the meaning of saved projects.
	settings->set_custom_property_info("rendering/quality/shadow_atlas/quadrant_0_subdiv", PropertyInfo(Variant::INT, "rendering/quality/shadow_atlas/quadrant_0_subdiv", PROPERTY_HINT_ENUM, "Disabled,1 Shadow,4 Shadows,16 Shadows,64 Shadows,256 Shadows,1024 Shadows"));
	settings->set_custom_property_info("rendering/quality/shadow_atlas/quadrant_1_subdiv", PropertyInfo(Variant::INT, "rendering/quality/shadow_atlas/quadrant_1_subdiv", PROPERTY_HINT_ENUM, "Disabled,1 Shadow,4 Shadows,16 Shadows,64 Shadows,256 Shadows,1024 Shadows"));
	settings->set_custom_property_info("rendering/quality/shadow_atlas/quadrant_2_subdiv", PropertyInfo(Variant::INT, "rendering/quality/shadow_atlas/quadrant_2_subdiv", PROPERTY_HINT_ENUM, "Disabled,1 Shadow,4 Shadows,16 Shadows,64 Shadows,256 Shadows,1024 Shadows"));
	settings->set_custom_property_info("rendering/quality/shadow_atlas/quadrant_3_subdiv", PropertyInfo(Variant::INT, "rendering/quality/shadow_atlas/quadrant_3_subdiv", PROPERTY_HINT_ENUM, "Disabled,1 Shadow,4 Shadows,16 Shadows,64 Shadows,256 Shadows,1024 Shadows"));
	// The default of 1 selects PCF5, and the 0 of the mobile entry selects Disabled.
	settings->set_custom_property_info("rendering/quality/shadows/filter_mode", PropertyInfo(Variant::INT, "rendering/quality/shadows/filter_mode", PROPERTY_HINT_ENUM, "Disabled,PCF5,PCF13"));
	settings->set_custom_property_info("rendering/quality/reflections/irradiance_max_size", PropertyInfo(Variant::INT, "rendering/quality/reflections/irradiance_max_size", PROPERTY_HINT_RANGE, "32,2048"));
	settings->set_custom_property_info("rendering/quality/filters/anisotropic_filter_level", PropertyInfo(Variant::INT, "rendering/quality/filters/anisotropic_filter_level", PROPERTY_HINT_RANGE, "1,16,1"));
	settings->set_custom_property_info("rendering/quality/spatial_partitioning/render_tree_balance", PropertyInfo(Variant::REAL, "rendering/quality/spatial_partitioning/render_tree_balance", PROPERTY_HINT_RANGE, "0.0,1.0,0.01"));
	settings->set_custom_property_info("rendering/2d/options/ninepatch_mode", PropertyInfo(Variant::INT, "rendering/2d/options/ninepatch_mode", PROPERTY_HINT_ENUM, "Fixed,Scaling"));
	// This and the next three settings default to 0, the entry that leaves the choice to the
	// engine; its label names the behaviour chosen, which is Off for batching_stream and On for
	// the others.
	settings->set_custom_property_info("rendering/2d/opengl/batching_send_null", PropertyInfo(Variant::INT, "rendering/2d/opengl/batching_send_null", PROPERTY_HINT_ENUM, "Default (On),Off,On"));
	settings->set_custom_property_info("rendering/2d/opengl/batching_stream", PropertyInfo(Variant::INT, "rendering/2d/opengl/batching_stream", PROPERTY_HINT_ENUM, "Default (Off),Off,On"));
	settings->set_custom_property_info("rendering/2d/opengl/legacy_orphan_buffers", PropertyInfo(Variant::INT, "rendering/2d/opengl/legacy_orphan_buffers", PROPERTY_HINT_ENUM, "Default (On),Off,On"));
	settings->set_custom_property_info("rendering/2d/opengl/legacy_stream", PropertyInfo(Variant::INT, "rendering/2d/opengl/legacy_stream", PROPERTY_HINT_ENUM, "Default (On),Off,On"));
	settings->set_custom_property_info("rendering/batching/parameters/max_join_item_commands", PropertyInfo(Variant::INT, "rendering/batching/parameters/max_join_item_commands", PROPERTY_HINT_RANGE, "0,65535"));
	settings->set_custom_property_info("rendering/batching/parameters/colored_vertex_format_threshold", PropertyInfo(Variant::REAL, "rendering/batching/parameters/colored_vertex_format_threshold", PROPERTY_HINT_RANGE, "0.0,1.0,0.01"));
	settings->set_custom_property_info("rendering/batching/lights/scissor_area_threshold", PropertyInfo(Variant::REAL, "rendering/batching/lights/scissor_area_threshold", PROPERTY_HINT_RANGE, "0.0,1.0"));
	settings->set_custom_property_info("rendering/batching/lights/max_join_items", PropertyInfo(Variant::INT, "rendering/batching/lights/max_join_items", PROPERTY_HINT_RANGE, "0,512"));
	settings->set_custom_property_info("rendering/batching/parameters/batch_buffer_size", PropertyInfo(Variant::INT, "rendering/batching/parameters/batch_buffer_size", PROPERTY_HINT_RANGE, "1024,65535,1024"));
	settings->set_custom_property_info("rendering/batching/parameters/item_reordering_lookahead", PropertyInfo(Variant::INT, "rendering/batching/parameters/item_reordering_lookahead", PROPERTY_HINT_RANGE, "0,256"));
	settings->set_custom_property_info("rendering/batching/precision/uv_contract_amount", PropertyInfo(Variant::INT, "rendering/batching/precision/uv_contract_amount", PROPERTY_HINT_RANGE, "0,10000"));
}

VisualServer::~VisualServer() {
	// A server constructed later has replaced the pointer, and destroying the older one must not
	// clear it.
	if (singleton == this) {
		singleton = nullptr;
	}
}
