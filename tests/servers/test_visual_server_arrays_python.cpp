/*
 * Builds mesh surfaces through the visual server in several vertex layouts, then has a Python
 * script decode the packed bytes and compare them with the source arrays. The test keeps each
 * input Array in the order its surface was added, so surface number s pairs with inputs[s]. The
 * helpers turn the packed bytes into hex and the source arrays into JSON, one object per surface
 * on its own line. The script derives offsets and stride from the reported format word, recomputes
 * the expected quantised values itself, and prints either "ok" with the surface count or up to
 * twenty mismatches.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "tests/core/python_runner.h"
#include "tests/servers/visual_server_test_fixture.h"

namespace {

// python3's struct module reads packed surfaces by the published layout (computed in
// the script from the format word alone) and compares every element with the arrays
// that went in. Halves are compared only for values a half holds exactly.
const char *const layout_check = R"PY(
import json, math, struct, sys

def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]

def element_size(slot, fmt):
    two_d = fmt & (1 << 18)
    if slot == 0:
        if two_d:
            return 4 if fmt & (1 << 9) else 8
        return 8 if fmt & (1 << 9) else 12
    if slot == 1: return 4 if fmt & (1 << 10) else 12
    if slot == 2: return 4 if fmt & (1 << 11) else 16
    if slot == 3: return 4 if fmt & (1 << 12) else 16
    if slot == 4: return 4 if fmt & (1 << 13) else 8
    if slot == 5: return 4 if fmt & (1 << 14) else 8
    if slot == 6: return 8 if fmt & (1 << 19) else 4
    if slot == 7: return 8 if fmt & (1 << 16) else 16

def signed_byte(v):
    v = f32(f32(v) * 127.0)
    return -128 if v < -128 else (127 if v > 127 else int(v))

def color_byte(v):
    v = f32(v) * 255.0
    return 0 if v < 0 else (255 if v > 255 else int(v))

def weight16(v):
    v = f32(f32(v) * 65535.0)
    return 0 if v < 0 else (65535 if v > 65535 else int(v))

problems = []
surfaces = 0
for line in sys.stdin:
    s = json.loads(line)
    fmt, n, m = s['format'], s['vcount'], s['icount']
    vb, ib, arrays = bytes.fromhex(s['vertex']), bytes.fromhex(s['index']), s['arrays']
    offsets, stride = {}, 0
    for slot in range(8):
        if fmt & (1 << slot):
            offsets[slot] = stride
            stride += element_size(slot, fmt)
    if len(vb) != stride * n:
        problems.append('surface %d: %d vertex bytes, want %d' % (surfaces, len(vb), stride * n))
    def check(slot, i, got, want):
        if got != want:
            problems.append('surface %d slot %d vertex %d: %r != %r' % (surfaces, slot, i, got, want))
    for i in range(n):
        base = i * stride
        for slot, off in offsets.items():
            at = base + off
            want = arrays[str(slot)]
            if slot == 0:
                comps = 2 if fmt & (1 << 18) else 3
                if fmt & (1 << 9):
                    got = list(struct.unpack_from('<%de' % comps, vb, at))
                    if comps == 3:
                        check(slot, i, struct.unpack_from('<H', vb, at + 6)[0], 0x3C00)
                else:
                    got = [f32(x) for x in struct.unpack_from('<%df' % comps, vb, at)]
                check(slot, i, got, [f32(x) for x in want[i][:comps]])
            elif slot == 1:
                if fmt & (1 << 10):
                    check(slot, i, list(struct.unpack_from('<4b', vb, at)), [signed_byte(x) for x in want[i]] + [0])
                else:
                    check(slot, i, list(struct.unpack_from('<3f', vb, at)), [f32(x) for x in want[i]])
            elif slot == 2:
                w = want[i * 4:i * 4 + 4]
                if fmt & (1 << 11):
                    check(slot, i, list(struct.unpack_from('<4b', vb, at)), [signed_byte(x) for x in w])
                else:
                    check(slot, i, list(struct.unpack_from('<4f', vb, at)), [f32(x) for x in w])
            elif slot == 3:
                if fmt & (1 << 12):
                    check(slot, i, list(struct.unpack_from('<4B', vb, at)), [color_byte(x) for x in want[i]])
                else:
                    check(slot, i, list(struct.unpack_from('<4f', vb, at)), [f32(x) for x in want[i]])
            elif slot in (4, 5):
                if fmt & (1 << (9 + slot)):
                    check(slot, i, list(struct.unpack_from('<2e', vb, at)), [f32(x) for x in want[i][:2]])
                else:
                    check(slot, i, list(struct.unpack_from('<2f', vb, at)), [f32(x) for x in want[i][:2]])
            elif slot == 6:
                w = want[i * 4:i * 4 + 4]
                if fmt & (1 << 19):
                    check(slot, i, list(struct.unpack_from('<4H', vb, at)), [x & 0xFFFF for x in w])
                else:
                    check(slot, i, list(struct.unpack_from('<4B', vb, at)), [min(max(x, 0), 255) for x in w])
            elif slot == 7:
                w = want[i * 4:i * 4 + 4]
                if fmt & (1 << 16):
                    check(slot, i, list(struct.unpack_from('<4H', vb, at)), [weight16(x) for x in w])
                else:
                    check(slot, i, list(struct.unpack_from('<4f', vb, at)), [f32(x) for x in w])
    if fmt & (1 << 8):
        wide = n > 65535
        got = list(struct.unpack_from('<%d%s' % (m, 'i' if wide else 'H'), ib, 0))
        if len(ib) != m * (4 if wide else 2):
            problems.append('surface %d: %d index bytes' % (surfaces, len(ib)))
        want = arrays['8'] if wide else [x & 0xFFFF for x in arrays['8']]
        if got != want:
            problems.append('surface %d: indices %r != %r' % (surfaces, got[:8], want[:8]))
    surfaces += 1
print('\n'.join(problems[:20]) if problems else 'ok %d' % surfaces)
)PY";

// Nine significant digits are enough to identify a 32-bit float, so the script's own rounding to
// float recovers the same value: 0.1f is written as 0.100000001. Inputs must be finite, since
// printf's "inf" and "nan" are not spellings that Python's json module accepts.
std::string number(double p_value) {
	char buffer[64];
	snprintf(buffer, sizeof(buffer), "%.9g", p_value);
	return buffer;
}

// Writes the high nibble first, as bytes.fromhex expects, so 0x3C becomes "3c". An empty array
// gives an empty string, which the script decodes to zero bytes; a surface without indices relies
// on this.
std::string hex(const PoolByteArray &p_bytes) {
	static const char digits[] = "0123456789abcdef";
	std::string out;
	PoolByteArray::Read r = p_bytes.read();
	for (int i = 0; i < p_bytes.size(); i++) {
		out += digits[r[i] >> 4];
		out += digits[r[i] & 15];
	}
	return out;
}

// One slot's input as JSON: vectors as lists, flat arrays as numbers.
std::string slot_json(const Variant &p_value) {
	std::string out = "[";
	// Puts the comma before each element except the first, because JSON allows no trailing comma.
	auto sep = [&out](int i) {
		if (i) {
			out += ",";
		}
	};
	switch (p_value.get_type()) {
		case Variant::POOL_VECTOR2_ARRAY: {
			const PoolVector2Array a = p_value;
			for (int i = 0; i < a.size(); i++) {
				sep(i);
				out += "[" + number(a[i].x) + "," + number(a[i].y) + "]";
			}
		} break;
		case Variant::POOL_VECTOR3_ARRAY: {
			const PoolVector3Array a = p_value;
			for (int i = 0; i < a.size(); i++) {
				sep(i);
				out += "[" + number(a[i].x) + "," + number(a[i].y) + "," + number(a[i].z) + "]";
			}
		} break;
		case Variant::POOL_COLOR_ARRAY: {
			const PoolColorArray a = p_value;
			for (int i = 0; i < a.size(); i++) {
				sep(i);
				out += "[" + number(a[i].r) + "," + number(a[i].g) + "," + number(a[i].b) + "," + number(a[i].a) + "]";
			}
		} break;
		case Variant::POOL_REAL_ARRAY: {
			const PoolRealArray a = p_value;
			for (int i = 0; i < a.size(); i++) {
				sep(i);
				out += number(a[i]);
			}
		} break;
		case Variant::POOL_INT_ARRAY: {
			const PoolIntArray a = p_value;
			for (int i = 0; i < a.size(); i++) {
				sep(i);
				out += std::to_string(a[i]);
			}
		} break;
		// Other types fall through to "[]". The script would then fail when indexing that slot, so
		// a new array type in the inputs needs a case here.
		default:
			break;
	}
	return out + "]";
}

class SurfaceLayoutOutsideCheck : public DummyVisualServerFixture {};

TEST_F(SurfaceLayoutOutsideCheck, PythonStructReadsEverySlotBack) {
	const RID mesh = vs->mesh_create();
	// Positions and both UV sets hold values that are exact as halves, because some cases store
	// them that way and the script demands equality. A 0.1 here would come back as 0.0999755859375
	// and be reported as a mismatch.
	const PoolVector3Array positions = pool<Vector3>({ Vector3(0.5f, -2, 4), Vector3(8, 0.25f, -1), Vector3(-3, 1.75f, 0) });
	// Byte-compressed components are scaled by 127 and truncated toward zero: 0.6 gives 76.2,
	// stored as 76, and -0.8 gives -101.6, stored as -101. Rounding to nearest would give -102, so
	// these values tell the two apart.
	const PoolVector3Array normals = pool<Vector3>({ Vector3(0, 0, 1), Vector3(0.6f, -0.8f, 0), Vector3(-0.3f, 0.1f, 0.95f) });
	const PoolRealArray tangents = pool<real_t>({ 1, 0, 0, 1, 0, 1, 0, -1, 0.25f, -0.5f, 0.75f, 1 });
	// The last colour lies outside 0 to 1 to exercise clamping: as bytes, 1.5 becomes 255 and -0.2
	// becomes 0, while the float layout must keep both unchanged.
	const PoolColorArray colors = pool<Color>({ Color(1, 0.5f, 0.25f, 1), Color(0.1f, 0.2f, 0.3f, 0.4f), Color(1.5f, -0.2f, 0, 1) });
	const PoolVector2Array uvs = pool<Vector2>({ Vector2(0, 1), Vector2(0.5f, 0.25f), Vector2(1, 0.125f) });
	const PoolVector2Array uv2s = pool<Vector2>({ Vector2(2, -1), Vector2(-0.5f, 16), Vector2(4, 8) });
	// Flat, four per vertex like the tangents and bones. In 16-bit form 0.5 scales to 32767.5 and
	// is truncated to 32767.
	const PoolRealArray weights = pool<real_t>({ 1, 0, 0, 0, 0.5f, 0.25f, 0.25f, 0, 0.1f, 0.2f, 0.3f, 0.4f });
	const PoolIntArray bones = pool<int>({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 });
	// 300 and 65535 do not fit a byte, and 65535 is the largest index that 16 bits hold.
	const PoolIntArray wide_bones = pool<int>({ 0, 300, 2, 3, 4, 5, 6, 7, 65535, 9, 10, 11 });
	const PoolIntArray indices = pool<int>({ 0, 1, 2, 2, 1, 0 });

	// Only compression is passed to the server. The two booleans choose the input arrays, and the
	// script learns of 2D positions and 16-bit bones from bits 18 and 19 of the format the server
	// reports.
	struct Case {
		uint32_t compression;
		bool wide_bones;
		bool two_d;
	};
	// 0x1FE00 sets bits 9 to 16, which include every compression bit the script tests. The
	// resulting strides differ widely: the first case takes 12+12+16+16+8+8+4+16 = 92 bytes per
	// vertex, the third 8+4+4+4+4+4+8+8 = 44.
	const Case cases[] = {
		{ 0, false, false },
		{ VS::ARRAY_COMPRESS_DEFAULT, false, false },
		{ 0x1FE00u, true, false },
		{ VS::ARRAY_COMPRESS_VERTEX | VS::ARRAY_COMPRESS_TEX_UV, false, true },
		{ 0, true, true },
	};
	std::vector<Array> inputs;
	for (const Case &c : cases) {
		// Built inside the loop because copies of an Array share their storage; reusing one would
		// make earlier entries in inputs show the last case's slots.
		Array arrays = empty_arrays();
		// The 2D cases also leave out normals, tangents, colours, second UVs and indices, so later
		// slots must close up over the gaps and the script skips its index comparison.
		if (c.two_d) {
			arrays[VS::ARRAY_VERTEX] = pool<Vector2>({ Vector2(0.5f, -2), Vector2(8, 0.25f), Vector2(-3, 1.75f) });
		} else {
			arrays[VS::ARRAY_VERTEX] = positions;
			arrays[VS::ARRAY_NORMAL] = normals;
			arrays[VS::ARRAY_TANGENT] = tangents;
			arrays[VS::ARRAY_COLOR] = colors;
			arrays[VS::ARRAY_TEX_UV2] = uv2s;
			arrays[VS::ARRAY_INDEX] = indices;
		}
		arrays[VS::ARRAY_TEX_UV] = uvs;
		arrays[VS::ARRAY_BONES] = c.wide_bones ? wide_bones : bones;
		arrays[VS::ARRAY_WEIGHTS] = weights;
		vs->mesh_add_surface_from_arrays(mesh, VS::PRIMITIVE_TRIANGLES, arrays, Array(), c.compression);
		inputs.push_back(arrays);
	}
	// A surface of 65536 vertices, whose indices are 32-bit.
	{
		// 65536 is the smallest vertex count for which the script expects 4-byte indices. Only the
		// last vertex is set, and 1, 2, 3 are exact as halves too, so the comparison holds
		// whichever position format the default compression picks.
		PoolVector3Array many;
		many.resize(65536);
		many.set(65535, Vector3(1, 2, 3));
		Array arrays = empty_arrays();
		arrays[VS::ARRAY_VERTEX] = many;
		// 70000 refers to no vertex; it is there because it needs more than 16 bits and would come
		// back as 4464 if truncated.
		arrays[VS::ARRAY_INDEX] = pool<int>({ 65535, 0, 70000 });
		vs->mesh_add_surface_from_arrays(mesh, VS::PRIMITIVE_TRIANGLES, arrays);
		inputs.push_back(arrays);
	}
	const int count = vs->mesh_get_surface_count(mesh);
	// Must hold before the loop below, which uses the surface number to index inputs; the extra
	// one is the 65536-vertex surface.
	ASSERT_EQ(count, int(std::size(cases)) + 1);

	std::string input;
	for (int s = 0; s < count; s++) {
		const Array &given = inputs[s];
		input += "{\"format\":" + std::to_string(vs->mesh_surface_get_format(mesh, s));
		input += ",\"vcount\":" + std::to_string(vs->mesh_surface_get_array_len(mesh, s));
		input += ",\"icount\":" + std::to_string(vs->mesh_surface_get_array_index_len(mesh, s));
		input += ",\"vertex\":\"" + hex(vs->mesh_surface_get_array(mesh, s)) + "\"";
		input += ",\"index\":\"" + hex(vs->mesh_surface_get_index_array(mesh, s)) + "\",\"arrays\":{";
		bool first = true;
		for (int slot = 0; slot < VS::ARRAY_MAX; slot++) {
			// Unfilled slots are left out of the JSON. The script looks up a slot only when its
			// format bit is set, so a format that claims a slot never supplied makes that lookup
			// fail.
			if (given[slot].get_type() == Variant::NIL) {
				continue;
			}
			input += std::string(first ? "" : ",") + "\"" + std::to_string(slot) + "\":" + slot_json(given[slot]);
			first = false;
		}
		// The newline ends the record: the script parses standard input line by line, one object
		// each.
		input += "}}\n";
	}
	std::string out;
	ASSERT_TRUE(run_python(layout_check, input, out));
	// Comparing the whole output means a failure shows the script's mismatch list. With five cases
	// plus the large surface the expected text is "ok 6", and the newline comes from Python's
	// print.
	EXPECT_EQ(out, "ok " + std::to_string(count) + "\n");
	vs->free(mesh);
}

} // namespace
