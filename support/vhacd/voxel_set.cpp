/*
 * Works on a sparse list of labelled voxels that share one origin and scale: it splits the list by
 * a plane, measures both sides, gathers corner points for hulls, and derives bounds, axes and
 * meshes. Voxels are classified by their centres, while hulls and meshes are built from their
 * corners. compute_bounding_box must run before compute_principal_axes, which reads the barycentre
 * it stores. New parts receive only the frame and their voxels, so both have to be run again on
 * them.
 */
#include "support/vhacd/primitive_set.h"

#include "support/vhacd/voxel_grid.h"

#include <cmath>
#include <vector>

namespace VHACD {

namespace {

// Positive on the side the normal points to. The result is a true distance only for a unit normal,
// which the comparisons with scale below depend on.
inline double plane_value(const CuttingPlane &p_plane, const Vec3d &p_point) {
	return p_plane.a * p_point.x + p_plane.b * p_point.y + p_plane.c * p_point.z + p_plane.d;
}

void append_corners(const VoxelSet &p_set, const Voxel &p_voxel, PointArray &r_points) {
	Vec3d corners[8];
	p_set.voxel_corners(p_voxel, corners);
	for (const Vec3d &c : corners) {
		r_points.push_back(c);
	}
}

// The parts of a cut or an extraction start empty with this set's frame.
void start_part(const VoxelSet &p_from, VoxelSet *p_part, uint64_t p_room) {
	// Bounds and barycentre are not copied, because they describe the source set and not the part.
	for (int a = 0; a < 3; a++) {
		p_part->min_corner[a] = p_from.min_corner[a];
	}
	p_part->scale = p_from.scale;
	p_part->unit_volume = p_from.unit_volume;
	p_part->surface_count = 0;
	p_part->inside_count = 0;
	p_part->voxels.clear();
	p_part->voxels.reserve(p_room);
}

} // namespace

// Reduces one batch of points to its hull's points and appends them without clearing r_out. The
// points are passed as a flat run of coordinates, so p_count must be at least 1 and Vec3d must be
// tightly packed.
void append_hull_vertices(const Vec3d *p_points, size_t p_count, InlineArray<Vec3d, 64> &r_out) {
	HullMesh batch;
	batch.compute_convex_hull(&p_points[0].x, int32_t(p_count));
	for (const Vec3d &v : batch.points) {
		r_out.push_back(v);
	}
}

// Integer indices fall on cell centres and corners lie half a step away. With scale 2 and a
// minimum corner of 10, index 3 has its centre at 16 and its corners at 15 and 17.
Vec3d VoxelSet::voxel_centre(const Voxel &p_voxel) const {
	return Vec3d(p_voxel.i * scale + min_corner[0], p_voxel.j * scale + min_corner[1], p_voxel.k * scale + min_corner[2]);
}

// Corners 0 to 3 go round the low z face and 4 to 7 sit above them in the same order; the face
// table in convert_to_mesh relies on this numbering.
void VoxelSet::voxel_corners(const Voxel &p_voxel, Vec3d r_corners[8]) const {
	const double lo[3] = { (p_voxel.i - 0.5) * scale + min_corner[0], (p_voxel.j - 0.5) * scale + min_corner[1], (p_voxel.k - 0.5) * scale + min_corner[2] };
	const double hi[3] = { (p_voxel.i + 0.5) * scale + min_corner[0], (p_voxel.j + 0.5) * scale + min_corner[1], (p_voxel.k + 0.5) * scale + min_corner[2] };
	r_corners[0] = Vec3d(lo[0], lo[1], lo[2]);
	r_corners[1] = Vec3d(hi[0], lo[1], lo[2]);
	r_corners[2] = Vec3d(hi[0], hi[1], lo[2]);
	r_corners[3] = Vec3d(lo[0], hi[1], lo[2]);
	r_corners[4] = Vec3d(lo[0], lo[1], hi[2]);
	r_corners[5] = Vec3d(hi[0], lo[1], hi[2]);
	r_corners[6] = Vec3d(hi[0], hi[1], hi[2]);
	r_corners[7] = Vec3d(lo[0], hi[1], hi[2]);
}

// Gives each voxel whole to the side its centre is on, with a value of 0 counted as positive. Both
// outputs must be VoxelSets other than this one, since they are cleared before the voxels are
// read. An empty set leaves them untouched.
void VoxelSet::clip(const CuttingPlane &p_plane, PrimitiveSet *p_positive, PrimitiveSet *p_negative) const {
	if (voxels.empty()) {
		return;
	}
	VoxelSet *positive = static_cast<VoxelSet *>(p_positive);
	VoxelSet *negative = static_cast<VoxelSet *>(p_negative);
	start_part(*this, positive, voxels.size());
	start_part(*this, negative, voxels.size());
	for (const Voxel &v : voxels) {
		const double value = plane_value(p_plane, voxel_centre(v));
		VoxelSet *part = value >= 0.0 ? positive : negative;
		// Voxels within one cell of the plane are exposed by the cut and become surface. At scale
		// 0.5 an inside voxel at 0.4 is relabelled, while one at 0.6 stays inside.
		if (v.label == LABEL_SURFACE || std::fabs(value) <= scale) {
			Voxel surface = v;
			surface.label = LABEL_SURFACE;
			part->voxels.push_back(surface);
			part->surface_count++;
		} else {
			part->voxels.push_back(v);
			part->inside_count++;
		}
	}
}

// Keeps all voxels within one cell of the plane and thins out the others, counting each side
// separately. With p_sampling 4, the 4th, 8th and 12th distant voxels of a side are kept; with 0
// the count never matches and only the near ones remain.
void VoxelSet::sample_plane_points(const CuttingPlane &p_plane, PointArray &p_positive_points, PointArray &p_negative_points, size_t p_sampling) const {
	size_t skipped[2] = { 0, 0 };
	for (const Voxel &v : voxels) {
		const double value = plane_value(p_plane, voxel_centre(v));
		const int side = value >= 0.0 ? 0 : 1;
		PointArray &points = side == 0 ? p_positive_points : p_negative_points;
		if (std::fabs(value) <= scale) {
			append_corners(*this, v, points);
		} else if (++skipped[side] == p_sampling) {
			append_corners(*this, v, points);
			skipped[side] = 0;
		}
	}
}

void VoxelSet::collect_points_outside_hull(const CuttingPlane &p_plane, const HullMesh &p_mesh, PointArray &p_points) const {
	// Without a usable hull, each voxel on the positive side counts as outside.
	const bool has_hull = !p_mesh.points.empty() && !p_mesh.triangles.empty();
	for (const Voxel &v : voxels) {
		const Vec3d c = voxel_centre(v);
		if (plane_value(p_plane, c) < 0.0) {
			continue;
		}
		bool outside = !has_hull;
		for (uint64_t t = 0; !outside && t < p_mesh.triangles.size(); t++) {
			const Triangle &tri = p_mesh.triangles[t];
			const Vec3d p0 = p_mesh.points[uint64_t(tri.i0)] - c;
			const Vec3d p1 = p_mesh.points[uint64_t(tri.i1)] - c;
			const Vec3d p2 = p_mesh.points[uint64_t(tri.i2)] - c;
			// The triple product is the signed volume, times six, of the tetrahedron from the
			// voxel centre to the triangle. For faces wound counter-clockwise from outside it is
			// negative when the centre is in front of the face, and one such face settles it.
			outside = p0.dot(p1.cross(p2)) < 0.0;
		}
		if (outside) {
			append_corners(*this, v, p_points);
		}
	}
}

// Uses the same side rule as clip, so the volumes match the parts it would produce. Of 10 voxels
// with unit volume 0.125, 3 on the positive side give 0.375 and 0.875.
void VoxelSet::compute_side_volumes(const CuttingPlane &p_plane, double &r_positive_volume, double &r_negative_volume) const {
	r_positive_volume = 0.0;
	r_negative_volume = 0.0;
	size_t positive = 0;
	for (const Voxel &v : voxels) {
		positive += plane_value(p_plane, voxel_centre(v)) >= 0.0;
	}
	r_positive_volume = double(positive) * unit_volume;
	r_negative_volume = double(voxels.size() - positive) * unit_volume;
}

// An empty set returns before p_out is reset, so its earlier contents stay.
void VoxelSet::extract_surface(PrimitiveSet *p_out) const {
	if (voxels.empty()) {
		return;
	}
	VoxelSet *out = static_cast<VoxelSet *>(p_out);
	start_part(*this, out, 0);
	for (const Voxel &v : voxels) {
		if (v.label == LABEL_SURFACE) {
			out->voxels.push_back(v);
			out->surface_count++;
		}
	}
}

// Builds the hull in two stages to keep each hull input small: batches are reduced to their own
// hull points, then a final hull is taken over those. No extreme point is lost, since a point
// inside a batch's hull is also inside the whole hull.
void VoxelSet::compute_convex_hull(HullMesh &p_mesh, size_t p_sampling) const {
	if (voxels.empty()) {
		return;
	}
	std::vector<Vec3d> batch;
	batch.reserve(HULL_BATCH_POINTS);
	InlineArray<Vec3d, 64> collected;
	size_t counter = 0;
	uint64_t next = 0;
	while (next < voxels.size()) {
		batch.clear();
		while (next < voxels.size() && batch.size() < HULL_BATCH_POINTS) {
			const Voxel &v = voxels[next++];
			// Only surface voxels advance the counter, and it carries over between batches. If
			// there are fewer of them than p_sampling, nothing is collected and the final hull
			// gets no points.
			if (v.label == LABEL_SURFACE && ++counter == p_sampling) {
				Vec3d corners[8];
				voxel_corners(v, corners);
				// Eight corners go in after the size check, so a batch can end up to 7 points over
				// HULL_BATCH_POINTS.
				batch.insert(batch.end(), corners, corners + 8);
				counter = 0;
			}
		}
		if (!batch.empty()) {
			append_hull_vertices(batch.data(), batch.size(), collected);
		}
	}
	p_mesh.compute_convex_hull(collected.empty() ? nullptr : &collected[0].x, int32_t(collected.size()));
}

void VoxelSet::compute_bounding_box() {
	if (voxels.empty()) {
		return;
	}
	const Voxel &first = voxels[0];
	min_cell[0] = max_cell[0] = first.i;
	min_cell[1] = max_cell[1] = first.j;
	min_cell[2] = max_cell[2] = first.k;
	double sum[3] = { 0.0, 0.0, 0.0 };
	for (const Voxel &v : voxels) {
		const int16_t c[3] = { v.i, v.j, v.k };
		for (int a = 0; a < 3; a++) {
			min_cell[a] = std::min(min_cell[a], c[a]);
			max_cell[a] = std::max(max_cell[a], c[a]);
			sum[a] += c[a];
		}
	}
	// The points bound the cell centres, so the outer half cells are not included. The barycentre
	// is rounded to the nearest index by adding 0.5 and truncating, which suits non-negative
	// indices: a mean of 3.5 becomes 4.
	for (int a = 0; a < 3; a++) {
		min_point[a] = min_cell[a] * scale + min_corner[a];
		max_point[a] = max_cell[a] * scale + min_corner[a];
		barycentre[a] = int16_t(int(sum[a] / double(voxels.size()) + 0.5));
	}
}

// Averages the outer products of the voxel offsets from the rounded barycentre, so that value must
// be current.
void VoxelSet::compute_principal_axes() {
	if (voxels.empty()) {
		return;
	}
	double m[3][3] = {};
	for (const Voxel &v : voxels) {
		const double d[3] = { double(v.i - barycentre[0]), double(v.j - barycentre[1]), double(v.k - barycentre[2]) };
		for (int r = 0; r < 3; r++) {
			for (int c = 0; c < 3; c++) {
				m[r][c] += d[r] * d[c];
			}
		}
	}
	const double inverse = 1.0 / double(voxels.size());
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			m[r][c] *= inverse;
		}
	}
	jacobi_eigen_3x3(m, Q, D);
}

void VoxelSet::convert_to_mesh(HullMesh &p_mesh, uint8_t p_label) const {
	// Two triangles per cube side, all wound to face outwards under the corner order of
	// voxel_corners.
	static const int32_t faces[12][3] = { { 0, 2, 1 }, { 0, 3, 2 }, { 4, 5, 6 }, { 4, 6, 7 }, { 7, 6, 2 }, { 7, 2, 3 },
		{ 4, 1, 5 }, { 4, 0, 1 }, { 6, 5, 1 }, { 6, 1, 2 }, { 7, 0, 4 }, { 7, 3, 0 } };
	for (const Voxel &v : voxels) {
		if (v.label != p_label) {
			continue;
		}
		// Indices are offset by the points already present, so meshes can be appended to. In a
		// mesh that began empty, the second voxel starts at 8 and its first face is 8, 10, 9.
		// Neighbouring voxels do not share corners.
		const int32_t s = int32_t(p_mesh.points.size());
		append_corners(*this, v, p_mesh.points);
		for (const int32_t *f : faces) {
			p_mesh.push_triple(s + f[0], s + f[1], s + f[2]);
		}
	}
}

} // namespace VHACD
