// Merging hulls in pairs, always the pair whose union adds the least volume, until at
// most max_hulls remain.

#include "support/vhacd/vhacd.h"

#include <cfloat>
#include <cmath>

namespace VHACD {

namespace {

// Keeps a packed lower-triangular table with one cost per hull pair: the pair (i, j) with i > j
// sits at i * (i - 1) / 2 + j, so (3, 1) is entry 4. Each round takes the smallest entry, replaces
// the two hulls by the hull of their joined points and recomputes just the costs that involve the
// new hull. Costs are fractions of reference_volume, so subdivide has to set that first.
inline uint64_t pair_index(uint64_t p_i, uint64_t p_j) {
	return p_i * (p_i - 1) / 2 + p_j;
}

} // namespace

void VHACD::combine_hulls(const HullMesh &p_first, const HullMesh &p_second, InlineArray<Vec3d, 64> &r_points, HullMesh &r_out) {
	r_points.clear();
	for (const Vec3d &p : p_first.points) {
		r_points.push_back(p);
	}
	for (const Vec3d &p : p_second.points) {
		r_points.push_back(p);
	}
	r_out.compute_convex_hull(r_points.empty() ? nullptr : &r_points[0].x, int32_t(r_points.size()));
}

void VHACD::merge_hulls(const DecompositionParameters &p_parameters) {
	if (cancelled) {
		return;
	}
	start_stage(p_parameters, "Merge Convex Hulls");
	if (hulls.size() >= 2 && !cancelled) {
		InlineArray<Vec3d, 64> scratch_points;
		HullMesh scratch;
		// Cost of merging (p_i, p_j) with p_i as the first hull, as a float.
		auto cost = [&](uint64_t p_i, uint64_t p_j, double p_volume_i) {
			combine_hulls(*hulls[p_i], *hulls[p_j], scratch_points, scratch);
			const double w = scratch.compute_volume();
			const double vj = hulls[p_j]->compute_volume();
			return float(std::fabs(w - (p_volume_i + vj)) / reference_volume);
		};
		const uint64_t n = hulls.size();
		InlineArray<float, 64> costs;
		costs.reserve(n * (n - 1) / 2);
		for (uint64_t i = 1; i < n; i++) {
			const double vi = double(float(hulls[i]->compute_volume()));
			for (uint64_t j = 0; j < i; j++) {
				costs.push_back(cost(i, j, vi));
			}
		}
		const uint64_t c0 = n;
		while (true) {
			const uint64_t c = hulls.size();
			operation_name = "Iteration " + std::to_string(c0 - c);
			float smallest = FLT_MAX;
			uint64_t k = 0;
			for (uint64_t e = 0; e < costs.size(); e++) {
				// The strict comparison keeps the lowest entry on a tie.
				if (costs[e] < smallest) {
					smallest = costs[e];
					k = e;
				}
			}
			if (c - 1 < p_parameters.max_hulls || c <= 1) {
				break;
			}
			// Decode the packed lower-triangular index into the pair (p1 > p2).
			const uint64_t r = (uint64_t(std::sqrt(double(1 + 8 * k))) - 1) >> 1;
			// With k = 4 the root of 33 truncates to 5, so r = 2, p1 = 3 and p2 = 4 - 3 = 1.
			const uint64_t p1 = r + 1;
			const uint64_t p2 = k - r * (r + 1) / 2;
			if (p_parameters.log_sink) {
				message << "\t\t Merging (" << p1 << ", " << p2 << ") " << smallest << "\n\n";
				flush_log(p_parameters);
			}
			HullMesh *merged = new HullMesh;
			combine_hulls(*hulls[p1], *hulls[p2], scratch_points, *merged);
			delete hulls[p2];
			hulls[p2] = merged;
			delete hulls[p1];
			// The last hull fills the gap at p1. The merged hull is never that last one, because
			// p2 < p1.
			hulls[p1] = hulls[c - 1];
			hulls.pop_back();

			const double v = double(float(merged->compute_volume()));
			for (uint64_t j = 0; j < p2 && !cancelled; j++) {
				costs[pair_index(p2, j)] = cost(p2, j, v);
			}
			for (uint64_t i = p2 + 1; i < c - 1 && !cancelled; i++) {
				// The slot needs the larger index first, although the merged hull is passed as the
				// first hull.
				costs[pair_index(i, p2)] = cost(p2, i, v);
			}
			if (p1 < c - 1) {
				// The former last hull now sits at p1: its row moves there.
				for (uint64_t j = 0; j < p1; j++) {
					// The loop above has already costed the moved hull against the merged one.
					if (j != p2) {
						costs[pair_index(p1, j)] = costs[pair_index(c - 1, j)];
					}
				}
				for (uint64_t i = p1 + 1; i < c - 1; i++) {
					costs[pair_index(i, p1)] = costs[pair_index(c - 1, i)];
				}
			}
			costs.resize((c - 1) * (c - 2) / 2);
			// A cancel can leave stale costs behind, so no further pair may be picked from them.
			if (cancelled) {
				break;
			}
		}
	}
	overall_progress = 99;
	update_progress(p_parameters, 100, 100);
	end_stage(p_parameters);
}

} // namespace VHACD
