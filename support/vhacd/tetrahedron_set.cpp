/*
 * Holds a solid as tetrahedra and cuts, measures, hulls and rotates it. clip sends whole
 * tetrahedra to one side and passes the two point groups of a crossed one to tetrahedralize_piece,
 * which rebuilds each group from new tetrahedra. These go through add_tetrahedron, which gives
 * them the positive orientation that the face tests rely on. The pose methods share barycentre and
 * Q: compute_bounding_box sets the barycentre, compute_principal_axes needs it and sets Q, and the
 * two alignment methods need both.
 */
#include "support/vhacd/tetrahedron_set.h"

#include "support/vhacd/voxel_grid.h"

#include <cmath>
#include <utility>
#include <vector>

namespace VHACD {

namespace {

// Candidate quadruples of a piece of five points, each with the point it leaves out.
const int QUADS_5[5][5] = { { 0, 1, 2, 3, 4 }, { 1, 2, 3, 4, 0 }, { 0, 2, 3, 4, 1 }, { 0, 1, 3, 4, 2 }, { 0, 1, 2, 4, 3 } };
// Pairs a six-point quadruple leaves out, in candidate order.
const int PAIRS_6[15][2] = { { 0, 1 }, { 0, 2 }, { 0, 3 }, { 0, 4 }, { 0, 5 }, { 1, 2 }, { 1, 3 }, { 1, 4 }, { 1, 5 }, { 2, 3 },
	{ 2, 4 }, { 2, 5 }, { 3, 4 }, { 3, 5 }, { 4, 5 } };
// Faces of a tetrahedron (t0, t1, t2, t3).
const int FACES[4][3] = { { 0, 1, 2 }, { 2, 1, 3 }, { 3, 1, 0 }, { 3, 0, 2 } };

Tetrahedron make_surface(const Vec3d &p_a, const Vec3d &p_b, const Vec3d &p_c, const Vec3d &p_d) {
	Tetrahedron t;
	t.p[0] = p_a;
	t.p[1] = p_b;
	t.p[2] = p_c;
	t.p[3] = p_d;
	t.label = LABEL_SURFACE;
	return t;
}

struct Face {
	Vec3d p[3];
};

// Index of the candidate face with the largest volume above 0 towards p_apex (earlier
// candidates win ties), or -1.
int best_face(const Face *p_faces, int p_count, const Vec3d &p_apex) {
	int best = -1;
	double best_volume = 0.0;
	for (int f = 0; f < p_count; f++) {
		// For a positively oriented tetrahedron, the winding in FACES makes this value negative
		// for an apex inside and positive for one beyond the face, so only faces that p_apex looks
		// at from outside qualify.
		const double v = tetra_signed_volume(p_apex, p_faces[f].p[0], p_faces[f].p[1], p_faces[f].p[2]);
		if (v > best_volume) {
			best_volume = v;
			best = f;
		}
	}
	return best;
}

void faces_of(const Tetrahedron &p_t, Face r_faces[4]) {
	for (int f = 0; f < 4; f++) {
		for (int n = 0; n < 3; n++) {
			r_faces[f].p[n] = p_t.p[FACES[f][n]];
		}
	}
}

// Empties the output and hands on the source's frame. Bounds, barycentre, Q and D stay the
// source's values until the compute methods run on the part. p_part must not be p_from itself,
// whose tetrahedra would be cleared.
void start_part(const TetrahedronSet &p_from, TetrahedronSet *p_part, uint64_t p_room) {
	p_part->tetrahedra.clear();
	p_part->tetrahedra.reserve(p_room);
	p_part->surface_count = 0;
	p_part->inside_count = 0;
	p_part->scale = p_from.scale;
	p_part->barycentre = p_from.barycentre;
	p_part->min_bound = p_from.min_bound;
	p_part->max_bound = p_from.max_bound;
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			p_part->Q[r][c] = p_from.Q[r][c];
			p_part->D[r][c] = p_from.D[r][c];
		}
	}
}

// A whole tetrahedron on one side keeps its label and is counted even when refused.
void add_whole(TetrahedronSet *p_part, const Tetrahedron &p_t) {
	p_part->add_tetrahedron(p_t);
	(p_t.label == LABEL_SURFACE ? p_part->surface_count : p_part->inside_count)++;
}

} // namespace

bool TetrahedronSet::add_tetrahedron(const Tetrahedron &p_tetrahedron) {
	const double v = tetra_signed_volume(p_tetrahedron.p[0], p_tetrahedron.p[1], p_tetrahedron.p[2], p_tetrahedron.p[3]);
	if (std::fabs(v) < 1e-10) {
		return false;
	}
	Tetrahedron t = p_tetrahedron;
	if (v < 0.0) {
		std::swap(t.p[0], t.p[1]);
	}
	tetrahedra.push_back(t);
	return true;
}

// Takes the largest tetrahedron T0 among all quadruples, then joins each left-out point to the
// open face that gives the most volume. In clip, a lone vertex with its three crossing points
// makes 4 points; three vertices with three crossings, or two with four, make 6.
void TetrahedronSet::tetrahedralize_piece(const Vec3d *p_points, int p_count) {
	if (p_count == 4) {
		if (add_tetrahedron(make_surface(p_points[0], p_points[1], p_points[2], p_points[3]))) {
			surface_count++;
		}
		return;
	}
	if (p_count != 5 && p_count != 6) {
		return;
	}
	int quads[15][4];
	int left_out[15][2];
	int candidates = 0;
	if (p_count == 5) {
		for (const int *q : QUADS_5) {
			for (int n = 0; n < 4; n++) {
				quads[candidates][n] = q[n];
			}
			left_out[candidates][0] = q[4];
			left_out[candidates][1] = -1;
			candidates++;
		}
	} else {
		for (const int *pair : PAIRS_6) {
			int n = 0;
			for (int p = 0; p < 6; p++) {
				if (p != pair[0] && p != pair[1]) {
					quads[candidates][n++] = p;
				}
			}
			left_out[candidates][0] = pair[0];
			left_out[candidates][1] = pair[1];
			candidates++;
		}
	}
	int chosen = -1;
	double best = 0.0;
	Tetrahedron t0;
	for (int c = 0; c < candidates; c++) {
		const Vec3d &a = p_points[quads[c][0]], &b = p_points[quads[c][1]], &cc = p_points[quads[c][2]], &d = p_points[quads[c][3]];
		const double v = tetra_signed_volume(a, b, cc, d);
		// Either sign may win. Swapping a and b for a negative volume makes t0 positively
		// oriented, so add_tetrahedron stores it unswapped and its faces have the winding
		// best_face needs.
		if (v > best) {
			t0 = make_surface(a, b, cc, d);
			best = v;
			chosen = c;
		} else if (-v > best) {
			t0 = make_surface(b, a, cc, d);
			best = -v;
			chosen = c;
		}
	}
	if (chosen < 0 || !add_tetrahedron(t0)) {
		return;
	}
	surface_count++;

	Face t0_faces[4];
	faces_of(t0, t0_faces);
	const Vec3d &a0 = p_points[left_out[chosen][0]];
	const int f1 = best_face(t0_faces, 4, a0);
	bool has_t1 = false;
	Tetrahedron t1;
	if (f1 >= 0) {
		// With the apex first, this is the volume best_face found positive, so t1 is stored as
		// built and its face order can be relied on below.
		t1 = make_surface(a0, t0_faces[f1].p[0], t0_faces[f1].p[1], t0_faces[f1].p[2]);
		has_t1 = add_tetrahedron(t1);
		if (has_t1) {
			surface_count++;
		}
	}
	if (p_count == 5) {
		return;
	}
	const Vec3d &a1 = p_points[left_out[chosen][1]];
	Face candidates_2[7];
	int n2 = 0;
	for (int f = 0; f < 4; f++) {
		// Once T1 sits on face f1, that face is interior and cannot carry a1; if T1 was refused,
		// the face is still open. This gives 3 + 3 = 6 candidates with T1 and 4 without.
		if (!has_t1 || f != f1) {
			candidates_2[n2++] = t0_faces[f];
		}
	}
	if (has_t1) {
		// Face 1 of T1 is the one it shares with T0.
		Face t1_faces[4];
		faces_of(t1, t1_faces);
		candidates_2[n2++] = t1_faces[0];
		candidates_2[n2++] = t1_faces[2];
		candidates_2[n2++] = t1_faces[3];
	}
	const int f2 = best_face(candidates_2, n2, a1);
	if (f2 >= 0 && add_tetrahedron(make_surface(a1, candidates_2[f2].p[0], candidates_2[f2].p[1], candidates_2[f2].p[2]))) {
		surface_count++;
	}
}

double TetrahedronSet::compute_surface_volume() const {
	double sum = 0.0;
	for (const Tetrahedron &t : tetrahedra) {
		if (t.label == LABEL_SURFACE) {
			sum += std::fabs(tetra_signed_volume(t.p[0], t.p[1], t.p[2], t.p[3]));
		}
	}
	return sum / 6.0;
}

double TetrahedronSet::compute_volume() const {
	double sum = 0.0;
	for (const Tetrahedron &t : tetrahedra) {
		sum += std::fabs(tetra_signed_volume(t.p[0], t.p[1], t.p[2], t.p[3]));
	}
	return sum / 6.0;
}

// Both outputs are overwritten, but an empty set returns before touching them.
void TetrahedronSet::clip(const CuttingPlane &p_plane, PrimitiveSet *p_positive, PrimitiveSet *p_negative) const {
	if (tetrahedra.empty()) {
		return;
	}
	TetrahedronSet *positive = static_cast<TetrahedronSet *>(p_positive);
	TetrahedronSet *negative = static_cast<TetrahedronSet *>(p_negative);
	start_part(*this, positive, tetrahedra.size());
	start_part(*this, negative, tetrahedra.size());
	const Vec3d n(p_plane.a, p_plane.b, p_plane.c);
	static const int EDGES[6][2] = { { 0, 1 }, { 0, 2 }, { 0, 3 }, { 1, 2 }, { 1, 3 }, { 2, 3 } };
	for (const Tetrahedron &t : tetrahedra) {
		bool side[4];
		int positives = 0;
		for (int v = 0; v < 4; v++) {
			// A vertex exactly on the plane counts as negative.
			side[v] = n.dot(t.p[v]) + p_plane.d > 0.0;
			positives += side[v];
		}
		if (positives == 4) {
			add_whole(positive, t);
			continue;
		}
		if (positives == 0) {
			add_whole(negative, t);
			continue;
		}
		Vec3d pos[10], neg[10];
		int np = 0, nn = 0;
		for (int v = 0; v < 4; v++) {
			if (side[v]) {
				pos[np++] = t.p[v];
			} else {
				neg[nn++] = t.p[v];
			}
		}
		for (const int *e : EDGES) {
			if (side[e[0]] == side[e[1]]) {
				continue;
			}
			const Vec3d &pi = t.p[e[0]];
			const Vec3d &pj = t.p[e[1]];
			// s is the weight of pi. With plane values 3 at pi and -1 at pj, s = 1 / 4 and x has
			// the value 0.25 * 3 - 0.75 * 1 = 0. The edge's ends are on different sides, so their
			// values differ and the divisor is not zero.
			const double s = -(n.dot(pj) + p_plane.d) / n.dot(pi - pj);
			const Vec3d x = pi * s + pj * (1.0 - s);
			pos[np++] = x;
			neg[nn++] = x;
		}
		// Rebuilt pieces are labelled surface even when t was an inside tetrahedron, so each cut
		// turns the inside volume it crosses into surface.
		negative->tetrahedralize_piece(neg, nn);
		positive->tetrahedralize_piece(pos, np);
	}
}

void TetrahedronSet::extract_surface(PrimitiveSet *p_out) const {
	if (tetrahedra.empty()) {
		return;
	}
	TetrahedronSet *out = static_cast<TetrahedronSet *>(p_out);
	start_part(*this, out, 0);
	for (const Tetrahedron &t : tetrahedra) {
		if (t.label == LABEL_SURFACE) {
			out->tetrahedra.push_back(t);
			out->surface_count++;
		}
	}
}

void TetrahedronSet::compute_convex_hull(HullMesh &p_mesh, size_t p_sampling) const {
	if (tetrahedra.empty()) {
		return;
	}
	std::vector<Vec3d> batch;
	batch.reserve(HULL_BATCH_POINTS);
	InlineArray<Vec3d, 64> collected;
	uint64_t next = 0;
	while (next < tetrahedra.size()) {
		batch.clear();
		// Unlike the voxel set's, this counter restarts with every batch.
		size_t counter = 0;
		while (next < tetrahedra.size() && batch.size() < HULL_BATCH_POINTS) {
			const Tetrahedron &t = tetrahedra[next++];
			// A p_sampling of 1 takes every surface tetrahedron and 3 takes the third, the sixth
			// and so on; 0 takes none, because counter is raised before the comparison.
			if (t.label == LABEL_SURFACE && ++counter == p_sampling) {
				// Four points at a time reach 65536 exactly after 16384 tetrahedra, so the
				// reserved block never has to grow.
				batch.insert(batch.end(), t.p, t.p + 4);
				counter = 0;
			}
		}
		if (!batch.empty()) {
			append_hull_vertices(batch.data(), batch.size(), collected);
		}
	}
	p_mesh.compute_convex_hull(collected.empty() ? nullptr : &collected[0].x, int32_t(collected.size()));
}

void TetrahedronSet::compute_bounding_box() {
	if (tetrahedra.empty()) {
		return;
	}
	min_bound = max_bound = tetrahedra[0].p[0];
	Vec3d sum;
	for (const Tetrahedron &t : tetrahedra) {
		for (const Vec3d &p : t.p) {
			for (int a = 0; a < 3; a++) {
				min_bound[a] = std::min(min_bound[a], p[a]);
				max_bound[a] = std::max(max_bound[a], p[a]);
			}
			sum = sum + p;
		}
	}
	barycentre = sum * (1.0 / double(4 * tetrahedra.size()));
}

// Builds the covariance of the vertices about barycentre, so compute_bounding_box must have run
// since the tetrahedra last changed; a part fresh from clip still has its source's barycentre.
void TetrahedronSet::compute_principal_axes() {
	if (tetrahedra.empty()) {
		return;
	}
	double m[3][3] = {};
	for (const Tetrahedron &t : tetrahedra) {
		for (const Vec3d &p : t.p) {
			const Vec3d d = p - barycentre;
			for (int r = 0; r < 3; r++) {
				for (int c = 0; c < 3; c++) {
					m[r][c] += d[r] * d[c];
				}
			}
		}
	}
	const double inverse = 1.0 / double(4 * tetrahedra.size());
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			m[r][c] *= inverse;
		}
	}
	jacobi_eigen_3x3(m, Q, D);
}

// Turns the points about the barycentre into the axes of Q. compute_principal_axes must come
// first: Q starts as zeros, which would put every point on the barycentre.
void TetrahedronSet::align_to_principal_axes() {
	if (tetrahedra.empty()) {
		return;
	}
	for (Tetrahedron &t : tetrahedra) {
		for (Vec3d &p : t.p) {
			const Vec3d d = p - barycentre;
			// Q^T d: the columns of Q dotted with d.
			p = Vec3d(Q[0][0] * d.x + Q[1][0] * d.y + Q[2][0] * d.z, Q[0][1] * d.x + Q[1][1] * d.y + Q[2][1] * d.z,
						Q[0][2] * d.x + Q[1][2] * d.y + Q[2][2] * d.z) +
					barycentre;
		}
	}
	// Rotation about the mean leaves the mean in place, so the barycentre recomputed here is, up
	// to rounding, the pivot revert_alignment needs.
	compute_bounding_box();
}

// Applies Q where the alignment applied its transpose. The two cancel only if Q is orthogonal and
// was not recomputed in between.
void TetrahedronSet::revert_alignment() {
	if (tetrahedra.empty()) {
		return;
	}
	for (Tetrahedron &t : tetrahedra) {
		for (Vec3d &p : t.p) {
			const Vec3d d = p - barycentre;
			p = Vec3d(Q[0][0] * d.x + Q[0][1] * d.y + Q[0][2] * d.z, Q[1][0] * d.x + Q[1][1] * d.y + Q[1][2] * d.z,
						Q[2][0] * d.x + Q[2][1] * d.y + Q[2][2] * d.z) +
					barycentre;
		}
	}
	compute_bounding_box();
}

void TetrahedronSet::convert_to_mesh(HullMesh &p_mesh, uint8_t p_label) const {
	for (const Tetrahedron &t : tetrahedra) {
		if (t.label != p_label) {
			continue;
		}
		// Indices start after the points already in the mesh: with 4 present, this tetrahedron
		// uses 4 to 7. Tetrahedra do not share points, even where they touch.
		const int32_t s = int32_t(p_mesh.points.size());
		for (const Vec3d &p : t.p) {
			p_mesh.points.push_back(p);
		}
		p_mesh.push_triple(s, s + 1, s + 2);
		p_mesh.push_triple(s + 2, s + 1, s + 3);
		p_mesh.push_triple(s + 3, s + 1, s);
		p_mesh.push_triple(s + 3, s, s + 2);
	}
}

} // namespace VHACD
