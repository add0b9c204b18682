/*
 * Bakes triangle meshes into a flat array of octree cells that refer to each other by index, with
 * cell 0 as the root. The calls go begin, add_mesh per mesh, then finish; after that the cells can
 * be encoded, drawn as debug cubes or given light records. A triangle descends from the root
 * through the child boxes it overlaps, and plot_leaf adds weighted material samples to the leaves
 * it reaches. Leaves hold running sums until finish_cell divides them into averages, so a mesh
 * added after finish would mix sums with averages.
 */
#include "scene/3d/voxel_octree_baker.h"

#include <cmath>

#include "core/error_macros.h"
#include "core/image.h"
#include "core/math/face3.h"
#include "core/math/plane.h"
#include "scene/resources/material.h"
#include "scene/resources/mesh.h"
#include "scene/resources/multimesh.h"
#include "scene/resources/texture.h"

namespace {

// Truncation into 0..255; NaN gives 0.
uint32_t to_byte(double p_value) {
	// NaN fails every ordered comparison, so testing for "not greater than zero" catches it
	// together with zero and the negatives.
	if (!(p_value > 0)) {
		return 0;
	}
	// The bound is tested before the cast because converting a double that does not fit the
	// integer type is undefined in C++.
	return p_value >= 255 ? 255 : uint32_t(p_value);
}

// Truncation into 0..p_max; NaN gives 0.
uint32_t to_unsigned(double p_value, uint32_t p_max) {
	if (!(p_value > 0)) {
		return 0;
	}
	return p_value >= double(p_max) ? p_max : uint32_t(p_value);
}

// All four channels times p_factor.
Color scaled(const Color &p_color, float p_factor) {
	return Color(p_color.r * p_factor, p_color.g * p_factor, p_color.b * p_factor, p_color.a * p_factor);
}

bool is_finite(const Vector3 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

// The column of a texture coordinate: its fraction in [0, 1) (so -0.25 wraps to 0.75)
// scaled to the grid, within the grid.
int texel_coordinate(float p_value) {
	// fmod keeps the sign of its argument, so a negative remainder is moved up by one: -0.25
	// becomes 0.75, which is column 96.
	float r = std::fmod(p_value, 1.0f);
	if (r < 0) {
		r += 1.0f;
	}
	const float scaled = r * float(VoxelOctreeBaker::sample_size);
	if (!(scaled > 0)) {
		return 0;
	}
	// A tiny negative coordinate plus one can round to exactly 1.0 and scale to 128, one past the
	// last column; the clamp brings it back to 127.
	return scaled >= float(VoxelOctreeBaker::sample_size - 1) ? VoxelOctreeBaker::sample_size - 1 : int(scaled);
}

int texel_index(const Vector2 &p_uv) {
	// Row before column, matching the order in which make_sample_grid fills the grid. A UV of
	// (0.5, 0.25) gives 32 * 128 + 64 = 4160.
	return texel_coordinate(p_uv.y) * VoxelOctreeBaker::sample_size + texel_coordinate(p_uv.x);
}

Vector3 unit(int p_axis) {
	Vector3 v;
	v[p_axis] = 1;
	return v;
}

// The child box of a slot: bit 0 the upper half along x, bit 1 along y, bit 2 along z.
AABB child_box(const AABB &p_box, int p_slot) {
	AABB child = p_box;
	child.size *= 0.5f;
	if (p_slot & 1) {
		child.position.x += child.size.x;
	}
	if (p_slot & 2) {
		child.position.y += child.size.y;
	}
	if (p_slot & 4) {
		child.position.z += child.size.z;
	}
	return child;
}

} // namespace

// ---- Geometry ----

bool VoxelOctreeBaker::triangle_overlaps_box(const Vector3 &p_center, const Vector3 &p_half, const Vector3 *p_points) {
	// With the box centre moved to the origin, the box projects onto an axis as the symmetric
	// range -r to r, so two comparisons settle that axis.
	const Vector3 v[3] = { p_points[0] - p_center, p_points[1] - p_center, p_points[2] - p_center };
	const Vector3 edges[3] = { v[1] - v[0], v[2] - v[1], v[0] - v[2] };

	// The nine cross products of the box axes with the edges.
	for (int b = 0; b < 3; b++) {
		const Vector3 box_axis = unit(b);
		for (int e = 0; e < 3; e++) {
			// An edge of zero length or parallel to the box axis gives a zero axis. The
			// projections and r are then all 0, so it never separates and the other axes decide.
			const Vector3 axis = box_axis.cross(edges[e]);
			const float p0 = axis.dot(v[0]);
			const float p1 = axis.dot(v[1]);
			const float p2 = axis.dot(v[2]);
			const float mn = MIN(p0, MIN(p1, p2));
			const float mx = MAX(p0, MAX(p1, p2));
			const float r = p_half.x * std::fabs(axis.x) + p_half.y * std::fabs(axis.y) + p_half.z * std::fabs(axis.z);
			if (mn > r || mx < -r) {
				return false;
			}
		}
	}

	// The box's own axes.
	for (int a = 0; a < 3; a++) {
		const float mn = MIN(v[0][a], MIN(v[1][a], v[2][a]));
		const float mx = MAX(v[0][a], MAX(v[1][a], v[2][a]));
		if (mn > p_half[a] || mx < -p_half[a]) {
			return false;
		}
	}

	// The triangle's plane against the box corners nearest and farthest along its normal.
	const Vector3 n = edges[0].cross(edges[1]);
	Vector3 vmin, vmax;
	for (int q = 0; q < 3; q++) {
		if (n[q] > 0) {
			vmin[q] = -p_half[q] - v[0][q];
			vmax[q] = p_half[q] - v[0][q];
		} else {
			vmin[q] = p_half[q] - v[0][q];
			vmax[q] = -p_half[q] - v[0][q];
		}
	}
	if (n.dot(vmin) > 0) {
		return false;
	}
	// A triangle without area has a zero normal, so both products are 0 and this test passes,
	// leaving the verdict to the axes above.
	return n.dot(vmax) >= 0;
}

void VoxelOctreeBaker::barycentric_lookup(const Vector3 &p_point, const Vector3 *p_points, const Vector3 *p_normals,
		const Vector2 *p_uvs, Vector2 &r_uv, Vector3 &r_normal) {
	for (int i = 0; i < 3; i++) {
		// Within 1e-5 units of a vertex its stored values are returned unchanged, so the normal is
		// not normalised on this path.
		if (p_point.distance_squared_to(p_points[i]) < 1e-10f) {
			r_uv = p_uvs[i];
			r_normal = p_normals[i];
			return;
		}
	}
	const Vector3 e0 = p_points[1] - p_points[0];
	const Vector3 e1 = p_points[2] - p_points[0];
	const Vector3 e2 = p_point - p_points[0];
	const float d00 = e0.dot(e0);
	const float d01 = e0.dot(e1);
	const float d11 = e1.dot(e1);
	const float d20 = e2.dot(e0);
	const float d21 = e2.dot(e1);
	// This equals the squared length of the cross product of e0 and e1, so it is zero for a
	// triangle without area; the first vertex then supplies the result.
	const float denominator = d00 * d11 - d01 * d01;
	if (denominator == 0) {
		r_uv = p_uvs[0];
		r_normal = p_normals[0];
		return;
	}
	const float v = (d11 * d20 - d01 * d21) / denominator;
	const float w = (d00 * d21 - d01 * d20) / denominator;
	// The weights add up to 1. A point halfway between the first two vertices has v = 0.5 and w =
	// 0, which leaves u = 0.5.
	const float u = 1.0f - v - w;
	r_uv = p_uvs[0] * u + p_uvs[1] * v + p_uvs[2] * w;
	const Vector3 normal = p_normals[0] * u + p_normals[1] * v + p_normals[2] * w;
	const float length = normal.length();
	r_normal = length == 0 ? Vector3() : normal / length;
}

// ---- Materials ----

void VoxelOctreeBaker::make_sample_grid(const Ref<Image> &p_image, const Color &p_multiply, const Color &p_add,
		LocalArray<Color> &r_grid) {
	const int count = sample_size * sample_size;
	r_grid.resize(uint32_t(count));

	Ref<Image> image;
	if (p_image.is_valid() && !p_image->is_empty()) {
		// A copy: the material's own image is never changed.
		image = p_image->duplicate();
		if (image.is_valid()) {
			if (image->is_compressed()) {
				image->decompress();
			}
			image->convert(Image::FORMAT_RGBA8);
			image->resize(sample_size, sample_size, Image::INTERPOLATE_CUBIC);
		}
	}
	// An image that would not convert reads as no image.
	if (image.is_null() || image->get_format() != Image::FORMAT_RGBA8 || image->get_width() != sample_size ||
			image->get_height() != sample_size || image->get_data().size() < count * 4) {
		for (int i = 0; i < count; i++) {
			r_grid[uint32_t(i)] = p_add;
		}
		return;
	}
	const PoolVector<uint8_t> data = image->get_data();
	PoolVector<uint8_t>::Read r = data.read();
	for (int i = 0; i < count; i++) {
		const uint8_t *texel = &r[i * 4];
		Color c;
		// The result is not clamped, so emission may exceed 1: a texel of 51 (0.2) with multiplier
		// 2 and addend 1 gives 1.4.
		c.r = texel[0] / 255.0f * p_multiply.r + p_add.r;
		c.g = texel[1] / 255.0f * p_multiply.g + p_add.g;
		c.b = texel[2] / 255.0f * p_multiply.b + p_add.b;
		c.a = texel[3] / 255.0f;
		r_grid[uint32_t(i)] = c;
	}
}

// Samples a material on first use and returns the cached grids afterwards. The reference points
// into material_samples, which may move when another material is added, so it must not be kept
// across a later call.
const VoxelOctreeBaker::MaterialSamples &VoxelOctreeBaker::sample_material(const Ref<Material> &p_material) {
	SpatialMaterial *spatial = Object::cast_to<SpatialMaterial>(p_material.ptr());
	// A null material and one that is not a SpatialMaterial share id 0, and with it a single entry
	// of white albedo and no emission.
	const ObjectID id = spatial ? spatial->get_instance_id() : ObjectID(0);
	const Map<ObjectID, int>::Element *known = material_index.find(id);
	if (known) {
		return material_samples[uint32_t(known->get())];
	}

	MaterialSamples samples;
	if (spatial) {
		const Ref<Texture> albedo_texture = spatial->get_texture(SpatialMaterial::TEXTURE_ALBEDO);
		if (albedo_texture.is_valid()) {
			make_sample_grid(albedo_texture->get_data(), spatial->get_albedo(), Color(0, 0, 0, 1), samples.albedo);
		} else {
			make_sample_grid(Ref<Image>(), Color(1, 1, 1, 1), spatial->get_albedo(), samples.albedo);
		}

		if (!spatial->get_feature(SpatialMaterial::FEATURE_EMISSION)) {
			make_sample_grid(Ref<Image>(), Color(0, 0, 0, 1), Color(0, 0, 0, 1), samples.emission);
		} else {
			const float energy = spatial->get_emission_energy();
			const Color e = scaled(spatial->get_emission(), energy);
			const Ref<Texture> emission_texture = spatial->get_texture(SpatialMaterial::TEXTURE_EMISSION);
			const Ref<Image> image = emission_texture.is_valid() ? emission_texture->get_data() : Ref<Image>();
			// Adding gives (texel + emission) * energy, the other branch texel * emission *
			// energy. With texel 0.2, emission 0.5 and energy 2 that is 1.4 against 0.2.
			if (spatial->get_emission_operator() == SpatialMaterial::EMISSION_OP_ADD) {
				make_sample_grid(image, scaled(Color(1, 1, 1, 1), energy), e, samples.emission);
			} else {
				make_sample_grid(image, e, Color(0, 0, 0, 1), samples.emission);
			}
		}
	} else {
		make_sample_grid(Ref<Image>(), Color(0, 0, 0, 1), Color(1, 1, 1, 1), samples.albedo);
		make_sample_grid(Ref<Image>(), Color(0, 0, 0, 1), Color(0, 0, 0, 1), samples.emission);
	}

	material_index.insert(id, int(material_samples.size()));
	material_samples.push_back(samples);
	sampled_materials.push_back(spatial ? p_material : Ref<Material>());
	return material_samples[material_samples.size() - 1];
}

// ---- Building ----

void VoxelOctreeBaker::begin(int p_depth, const AABB &p_box) {
	// Drops everything left from an earlier bake. The depth counts the root level too, so it must
	// be at least 1; depth 5 gives 1 << 4 = 16 leaf cells along the longest axis.
	depth = p_depth;
	probe_box = p_box;
	cells.clear();
	cells.push_back(Cell());
	material_index.clear();
	material_samples.clear();
	sampled_materials.clear();
	lights.clear();
	first_leaf = -1;
	leaf_count = 0;

	// Ties go to the lower axis.
	int longest = 0;
	if (p_box.size.y > p_box.size.x) {
		longest = 1;
	}
	if (p_box.size.z > p_box.size[longest]) {
		longest = 2;
	}
	const float length = p_box.size[longest];
	cells_per_axis[longest] = 1 << (depth - 1);
	for (int axis = 0; axis < 3; axis++) {
		if (axis == longest) {
			continue;
		}
		// Extent and cell count are halved together while the half still covers the box. For sizes
		// 10, 4 and 10 at depth 5, y goes from 10 with 16 cells to 5 with 8 cells and stops, since
		// 2.5 would not cover 4.
		float l = length;
		int count = cells_per_axis[longest];
		// A flat (or inverted) box keeps one cell on that axis rather than halving forever.
		while (count > 1 && l / 2 >= p_box.size[axis]) {
			l /= 2;
			count /= 2;
		}
		cells_per_axis[axis] = count;
	}

	// The octree spans a cube so that its cells are cubic. On the shorter axes it reaches past the
	// probe box, and plot_triangle prunes that part.
	grid_bounds = AABB(p_box.position, Vector3(length, length, length));

	Transform to_grid;
	to_grid.basis.scale(Vector3(cells_per_axis[longest], cells_per_axis[longest], cells_per_axis[longest]));
	Transform from_grid;
	from_grid.basis.scale(Vector3(length, length, length));
	from_grid.origin = p_box.position;
	// Maps a probe-local point to leaf units: the inverse brings the cube to 0..1 and to_grid
	// spreads that over the cells. With length 10 and 16 cells, a point 5 units from the corner
	// lands at 8.
	to_cell = to_grid * from_grid.affine_inverse();
	cell_size = length / cells_per_axis[longest];
}

void VoxelOctreeBaker::add_mesh(const Transform &p_xform, const Ref<Mesh> &p_mesh, const Vector<Ref<Material>> &p_materials,
		const Ref<Material> &p_override) {
	ERR_FAIL_COND(p_mesh.is_null());
	const Vector3 box_half = probe_box.size * 0.5f;
	const Vector3 box_center = probe_box.position + box_half;

	for (int i = 0; i < p_mesh->get_surface_count(); i++) {
		if (p_mesh->surface_get_primitive_type(i) != Mesh::PRIMITIVE_TRIANGLES) {
			continue;
		}
		// The override wins, then this surface's entry in p_materials, then the mesh's own
		// material. A short or partly null list falls through to the mesh.
		Ref<Material> material = p_override;
		if (material.is_null() && i < p_materials.size() && p_materials[i].is_valid()) {
			material = p_materials[i];
		}
		if (material.is_null()) {
			material = p_mesh->surface_get_material(i);
		}

		const Array arrays = p_mesh->surface_get_arrays(i);
		if (arrays.size() != Mesh::ARRAY_MAX) {
			continue;
		}
		const PoolVector3Array vertices = arrays[Mesh::ARRAY_VERTEX];
		const PoolVector2Array uvs = arrays[Mesh::ARRAY_TEX_UV];
		const PoolVector3Array normals = arrays[Mesh::ARRAY_NORMAL];
		const PoolIntArray indices = arrays[Mesh::ARRAY_INDEX];
		const int vertex_count = vertices.size();
		const int index_count = indices.size();

		// Everything a triangle reads is checked before any is plotted.
		ERR_CONTINUE_MSG(uvs.size() != 0 && uvs.size() != vertex_count,
				"The UV array does not match the vertex array; the surface is not baked.");
		ERR_CONTINUE_MSG(normals.size() != 0 && normals.size() != vertex_count,
				"The normal array does not match the vertex array; the surface is not baked.");
		PoolVector3Array::Read vr = vertices.read();
		PoolVector2Array::Read uvr = uvs.read();
		PoolVector3Array::Read nr = normals.read();
		PoolIntArray::Read ir = indices.read();
		bool indices_valid = true;
		// One bad index rejects the whole surface, so the triangle loop can read vertices, UVs and
		// normals without further checks. Other surfaces are still baked.
		for (int k = 0; k < index_count; k++) {
			if (ir[k] < 0 || ir[k] >= vertex_count) {
				indices_valid = false;
				break;
			}
		}
		ERR_CONTINUE_MSG(!indices_valid, "An index lies outside the vertex array; the surface is not baked.");

		int triangle_count = 0;
		if (index_count > 0) {
			triangle_count = index_count > 2 ? index_count / 3 : 0;
		} else {
			triangle_count = vertex_count > 2 ? vertex_count / 3 : 0;
		}
		if (triangle_count == 0) {
			continue;
		}

		Triangle triangle;
		// This pointer into the sample cache holds for the loop below because no other material is
		// sampled before the next surface.
		triangle.samples = &sample_material(material);
		for (int j = 0; j < triangle_count; j++) {
			bool finite = true;
			for (int k = 0; k < 3; k++) {
				const int vertex = index_count > 0 ? ir[j * 3 + k] : j * 3 + k;
				triangle.points[k] = p_xform.xform(vr[vertex]);
				triangle.normals[k] = normals.size() ? nr[vertex] : Vector3();
				triangle.uvs[k] = uvs.size() ? uvr[vertex] : Vector2();
				finite = finite && is_finite(triangle.points[k]);
			}
			// A point at infinity, or no point at all, lies in no cell.
			if (!finite || !triangle_overlaps_box(box_center, box_half, triangle.points)) {
				continue;
			}
			plot_triangle(0, 0, 0, 0, 0, triangle, grid_bounds);
		}
	}
}

// Descends recursively and creates cells on demand. p_x, p_y and p_z are the cell's low corner in
// leaf units and p_box is the same cell in probe space; levels run from 0 at the root to depth - 1
// at the leaves.
void VoxelOctreeBaker::plot_triangle(uint32_t p_cell, int p_level, int p_x, int p_y, int p_z, const Triangle &p_triangle,
		const AABB &p_box) {
	if (p_level == depth - 1) {
		plot_leaf(cells[p_cell], p_triangle, p_box);
		return;
	}
	// The child's edge in leaf units: at depth 5 it is 8 below the root and 1 just above the
	// leaves. If y has only 8 cells, the root's upper y children start at 8 and are skipped.
	const int half = (1 << (depth - 1)) >> (p_level + 1);
	for (int i = 0; i < 8; i++) {
		const int x = p_x + ((i & 1) ? half : 0);
		const int y = p_y + ((i & 2) ? half : 0);
		const int z = p_z + ((i & 4) ? half : 0);
		// The tree never grows past the cells the probe box needs.
		if (x >= cells_per_axis[0] || y >= cells_per_axis[1] || z >= cells_per_axis[2]) {
			continue;
		}
		const AABB box = child_box(p_box, i);
		const Vector3 box_half = box.size * 0.5f;
		if (!triangle_overlaps_box(box.position + box_half, box_half, p_triangle.points)) {
			continue;
		}
		// The parent is looked up by index each time instead of through a held reference, because
		// push_back here or in a deeper call may reallocate the array.
		uint32_t child = cells[p_cell].children[i];
		if (child == CHILD_NONE) {
			child = cells.size();
			cells[p_cell].children[i] = child;
			Cell cell;
			cell.level = p_level + 1;
			cells.push_back(cell);
		}
		plot_triangle(child, p_level + 1, x, y, z, p_triangle, box);
	}
}

void VoxelOctreeBaker::plot_leaf(Cell &r_cell, const Triangle &p_triangle, const AABB &p_box) {
	const Vector3 *p = p_triangle.points;
	Vector3 normal = (p[0] - p[2]).cross(p[0] - p[1]);
	const float normal_length = normal.length();
	normal = normal_length == 0 ? Vector3() : normal / normal_length;
	const Plane plane(normal, normal.dot(p[0]));
	const Face3 face(p[0], p[1], p[2]);

	// The columns run along the axis the triangle faces most, so that it spreads over as many of
	// them as possible. A normal of (0.2, 0.9, 0.3) picks y, and ties keep the lower axis.
	int axis = 0;
	if (std::fabs(normal.y) > std::fabs(normal.x)) {
		axis = 1;
	}
	if (std::fabs(normal.z) > MAX(std::fabs(normal.x), std::fabs(normal.y))) {
		axis = 2;
	}
	const float edge = p_box.size.x;
	const Vector3 along = unit(axis);
	const Vector3 t1 = unit((axis + 1) % 3) * edge / float(scan_width);
	const Vector3 t2 = unit((axis + 2) % 3) * edge / float(scan_width);

	const MaterialSamples &samples = *p_triangle.samples;
	float albedo[3] = { 0, 0, 0 };
	float emission[3] = { 0, 0, 0 };
	Vector3 normal_sum;
	int count = 0;
	for (int i = 0; i < scan_width; i++) {
		for (int j = 0; j < scan_width; j++) {
			const Vector3 from = p_box.position + t1 * float(i) + t2 * float(j);
			const Vector3 to = from + t1 + t2 + along * edge;
			const Vector3 half = (to - from) * 0.5f;
			if (!triangle_overlaps_box(from + half, half, p)) {
				continue;
			}
			// Through the middle of the column, from one cell depth below up to the far face.
			Vector3 start = from + (t1 + t2) * 0.5f - along * edge;
			Vector3 end = start + along * edge * 2;
			if (normal.dot(start - end) < 0) {
				SWAP(start, end);
			}
			Vector3 point;
			if (!plane.intersects_segment(start, end, &point)) {
				// A steep triangle may clip the column while its plane misses the middle line; the
				// segment end nearer to the plane is used then.
				const float start_distance = std::fabs(plane.distance_to(start));
				const float end_distance = std::fabs(plane.distance_to(end));
				point = plane.project(start_distance < end_distance ? start : end);
			}
			// The plane is unbounded, so the hit may lie outside the triangle. The closest point
			// on the face keeps the interpolated UV and normal within the range of the vertices.
			point = face.get_closest_point_to(point);

			Vector2 uv;
			Vector3 sample_normal;
			barycentric_lookup(point, p, p_triangle.normals, p_triangle.uvs, uv, sample_normal);
			if (sample_normal == Vector3()) {
				sample_normal = normal;
			}
			const uint32_t texel = uint32_t(texel_index(uv));
			const Color &a = samples.albedo[texel];
			const Color &e = samples.emission[texel];
			albedo[0] += a.r;
			albedo[1] += a.g;
			albedo[2] += a.b;
			emission[0] += e.r;
			emission[1] += e.g;
			emission[2] += e.b;
			normal_sum += sample_normal;
			count++;
		}
	}

	// The sums are divided by all 16 columns, not just those hit, so partial coverage weighs less.
	// Four hits of albedo 0.5 add 0.125 with weight 0.25, and finish_cell gets 0.5 back by
	// dividing the two.
	const float inverse = 1.0f / float(scan_width * scan_width);
	float weight;
	if (count > 0) {
		for (int c = 0; c < 3; c++) {
			albedo[c] *= inverse;
			emission[c] *= inverse;
		}
		normal_sum *= inverse;
		weight = float(count) * inverse;
	} else {
		// No column met the triangle: one sample at the point nearest the cell's centre,
		// whose normal stays zero when the mesh has none.
		const Vector3 center = p_box.position + Vector3(edge, edge, edge) * 0.5f;
		const Vector3 point = face.get_closest_point_to(center);
		Vector2 uv;
		Vector3 sample_normal;
		barycentric_lookup(point, p, p_triangle.normals, p_triangle.uvs, uv, sample_normal);
		const uint32_t texel = uint32_t(texel_index(uv));
		const Color &a = samples.albedo[texel];
		const Color &e = samples.emission[texel];
		// The columns together fill the leaf, so a triangle accepted by plot_triangle gets here
		// through rounding. The weight of one column, 1/16, keeps alpha above zero for the
		// division in finish_cell.
		albedo[0] = a.r * inverse;
		albedo[1] = a.g * inverse;
		albedo[2] = a.b * inverse;
		emission[0] = e.r * inverse;
		emission[1] = e.g * inverse;
		emission[2] = e.b * inverse;
		normal_sum = sample_normal * inverse;
		weight = inverse;
	}

	for (int c = 0; c < 3; c++) {
		r_cell.albedo[c] += albedo[c];
		r_cell.emission[c] += emission[c];
		r_cell.normal[c] += normal_sum[c];
	}
	r_cell.alpha += weight;
}

void VoxelOctreeBaker::finish_cell(uint32_t p_cell, int p_level) {
	if (p_level == depth - 1) {
		Cell &cell = cells[p_cell];
		leaf_count++;
		for (int c = 0; c < 3; c++) {
			cell.albedo[c] /= cell.alpha;
			cell.emission[c] /= cell.alpha;
			cell.normal[c] /= cell.alpha;
		}
		Vector3 normal(cell.normal[0], cell.normal[1], cell.normal[2]);
		const float length = normal.length();
		// Averaged normals that face opposite ways nearly cancel; a remainder shorter than 0.01 is
		// dropped to zero instead of being stretched to full length.
		normal = length < 0.01f ? Vector3() : normal / length;
		cell.normal[0] = normal.x;
		cell.normal[1] = normal.y;
		cell.normal[2] = normal.z;
		// The total weight may be replaced only now, after the divisions above. A leaf counts as
		// fully covered however few columns were hit.
		cell.alpha = 1;
		return;
	}
	for (int c = 0; c < 3; c++) {
		cells[p_cell].albedo[c] = 0;
		cells[p_cell].emission[c] = 0;
		cells[p_cell].normal[c] = 0;
	}
	float sum = 0;
	for (int i = 0; i < 8; i++) {
		const uint32_t child = cells[p_cell].children[i];
		if (child == CHILD_NONE) {
			continue;
		}
		finish_cell(child, p_level + 1);
		// The child is finished first, so its alpha is final here. Four leaves give their parent 4
		// / 8 = 0.5; if that is the only child one level up, the cell there gets 0.0625.
		sum += cells[child].alpha;
	}
	// The mean over all eight slots: empty ones count as uncovered.
	cells[p_cell].alpha = sum * 0.125f;
}

void VoxelOctreeBaker::finish() {
	leaf_count = 0;
	finish_cell(0, 0);
}

// ---- Products ----

PoolIntArray VoxelOctreeBaker::encode_probe_data() const {
	// Sixteen header words come first, then twelve words per cell in array order, so a stored
	// child index is also a record number. finish must have run, or sums would be packed as
	// averages.
	const int header_size = 16;
	const int record_size = 12;
	PoolIntArray data;
	data.resize(header_size + record_size * int(cells.size()));
	PoolIntArray::Write w = data.write();
	uint32_t *words = reinterpret_cast<uint32_t *>(w.ptr());
	for (int i = 0; i < header_size; i++) {
		words[i] = 0;
	}
	words[1] = uint32_t(depth);
	words[2] = uint32_t(cells_per_axis[0]);
	words[3] = uint32_t(cells_per_axis[1]);
	words[4] = uint32_t(cells_per_axis[2]);
	words[5] = cells.size();
	words[6] = uint32_t(leaf_count);

	for (uint32_t k = 0; k < cells.size(); k++) {
		const Cell &cell = cells[k];
		uint32_t *record = words + header_size + record_size * k;
		for (int i = 0; i < 8; i++) {
			record[i] = cell.children[i];
		}
		uint32_t albedo = 0;
		for (int c = 0; c < 3; c++) {
			albedo |= to_byte(double(cell.albedo[c]) * 255.0) << (16 - 8 * c);
		}
		record[8] = albedo;

		const Vector3 e(cell.emission[0], cell.emission[1], cell.emission[2]);
		const float l = e.length();
		uint32_t emission = 0;
		// Emission is split into a direction in the upper three bytes and a strength of length / 8
		// in the lowest. (0, 3, 4) has length 5 and gives 0, 153, 204 and 159; lengths of 8 and
		// more saturate. A zero length skips the division.
		if (l > 0) {
			for (int c = 0; c < 3; c++) {
				emission |= to_byte(double(e[c] / l) * 255.0) << (24 - 8 * c);
			}
			const float intensity = float(CLAMP(double(l) * 0.125, 0.0, 1.0));
			emission |= to_byte(intensity * 255.0f);
		}
		record[9] = emission;

		uint32_t normal = 0;
		for (int c = 0; c < 3; c++) {
			// Shifts -1..1 to 0..255; a zero component gives 127.5 and is stored as 127.
			normal |= to_byte(double(cell.normal[c] * 0.5f + 0.5f) * 255.0) << (16 - 8 * c);
		}
		record[10] = normal;

		// Coverage fills the low 16 bits and the level sits above them. An alpha of 0.5 is stored
		// as 32767.
		const uint32_t coverage = to_unsigned(double(cell.alpha) * 65535.0, 65535);
		record[11] = coverage | (uint32_t(cell.level) << 16);
	}
	return data;
}

Ref<MultiMesh> VoxelOctreeBaker::build_debug_multimesh() const {
	Ref<MultiMesh> multimesh;
	multimesh.create_new();
	multimesh->set_transform_format(MultiMesh::TRANSFORM_3D);
	multimesh->set_color_format(MultiMesh::COLOR_8BIT);
	// MultiMesh accepts format changes only while it has no instances, so the count is set last.
	// It relies on the leaf count from finish, as add_debug_instances writes one instance per
	// leaf.
	multimesh->set_instance_count(leaf_count);

	// The cube from -1 to +1, two triangles a face.
	PoolVector3Array positions;
	PoolColorArray colors;
	static const float corners[2][4][3] = {
		{ { 1, 1, 1 }, { 1, 1, -1 }, { 1, -1, -1 }, { 1, -1, 1 } },
		{ { -1, 1, -1 }, { -1, 1, 1 }, { -1, -1, 1 }, { -1, -1, -1 } },
	};
	static const int order[6] = { 0, 1, 2, 2, 3, 0 };
	for (int f = 0; f < 6; f++) {
		// Rotating the coordinates by the axis reuses one face for x, y and z without changing its
		// winding; the second corner set serves the three negative sides.
		const int a = f % 3;
		const float(*face)[3] = corners[f < 3 ? 0 : 1];
		for (int k : order) {
			Vector3 v;
			v[a] = face[k][0];
			v[(a + 1) % 3] = face[k][1];
			v[(a + 2) % 3] = face[k][2];
			positions.push_back(v);
			colors.push_back(Color(1, 1, 1, 1));
		}
	}
	Array arrays;
	arrays.resize(Mesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = positions;
	arrays[Mesh::ARRAY_COLOR] = colors;
	Ref<ArrayMesh> mesh;
	mesh.create_new();
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, Array(), Mesh::ARRAY_COMPRESS_DEFAULT);

	Ref<SpatialMaterial> material;
	material.create_new();
	material->set_flag(SpatialMaterial::FLAG_SRGB_VERTEX_COLOR, true);
	material->set_flag(SpatialMaterial::FLAG_ALBEDO_FROM_VERTEX_COLOR, true);
	material->set_flag(SpatialMaterial::FLAG_UNSHADED, true);
	material->set_albedo(Color(1, 1, 1, 1));
	mesh->surface_set_material(0, material);

	multimesh->set_mesh(mesh);
	int counter = 0;
	add_debug_instances(0, 0, grid_bounds, multimesh, counter);
	return multimesh;
}

void VoxelOctreeBaker::add_debug_instances(uint32_t p_cell, int p_level, const AABB &p_box,
		const Ref<MultiMesh> &p_multimesh, int &r_counter) const {
	const Cell &cell = cells[p_cell];
	if (p_level == depth - 1) {
		// The cube mesh spans -1 to 1, so scaling by half the box size and moving it to the centre
		// makes it fill the leaf exactly.
		const Vector3 half = p_box.size * 0.5f;
		Transform xform;
		xform.basis.elements[0][0] = half.x;
		xform.basis.elements[1][1] = half.y;
		xform.basis.elements[2][2] = half.z;
		xform.origin = p_box.position + half;
		p_multimesh->set_instance_transform(r_counter, xform);
		p_multimesh->set_instance_color(r_counter, Color(cell.albedo[0], cell.albedo[1], cell.albedo[2], 1.0f));
		r_counter++;
		return;
	}
	for (int i = 0; i < 8; i++) {
		const uint32_t child = cell.children[i];
		// Only cells of the array are followed.
		if (child == CHILD_NONE || child >= cells.size()) {
			continue;
		}
		add_debug_instances(child, p_level + 1, child_box(p_box, i), p_multimesh, r_counter);
	}
}

// ---- Light records ----

void VoxelOctreeBaker::prepare_lights() {
	// The records run parallel to the cells and share their indices, so the octree must be
	// complete before this call.
	lights.resize(cells.size());
	for (LightRecord &record : lights) {
		record = LightRecord();
	}
	first_leaf = -1;
}

void VoxelOctreeBaker::assign_light_positions(uint32_t p_cell, int p_level, int p_x, int p_y, int p_z) {
	LightRecord &record = lights[p_cell];
	record.x = p_x;
	record.y = p_y;
	record.z = p_z;
	if (p_level == depth - 1) {
		// Each leaf is put at the head of the list. Visiting cells 3, 7 and 9 in that order leaves
		// first_leaf at 9, linked to 7, then 3, then -1.
		record.next_leaf = first_leaf;
		first_leaf = int32_t(p_cell);
		return;
	}
	const int half = (1 << (depth - 1)) >> (p_level + 1);
	for (int i = 0; i < 8; i++) {
		const uint32_t child = cells[p_cell].children[i];
		if (child == CHILD_NONE) {
			continue;
		}
		// These are the offsets plot_triangle uses, so a leaf gets the position it was plotted at.
		assign_light_positions(child, p_level + 1, p_x + ((i & 1) ? half : 0), p_y + ((i & 2) ? half : 0),
				p_z + ((i & 4) ? half : 0));
	}
}
