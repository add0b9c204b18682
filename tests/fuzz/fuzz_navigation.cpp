// A navigation graph driven by arbitrary bytes: navigation meshes whose vertices are any
// floats (NaN, infinite, far outside the grid) and whose polygons hold indices in and out
// of range, loaded through the stored form as well; then adds, moves and removals under
// any transforms and up vectors, with every query after each step. Any input must end
// without a crash, an out-of-range read or a hang; a path is empty or holds both ends,
// and removing every mesh leaves no edge behind.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/array.h"
#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/pool_arrays.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "scene/3d/navigation.h"
#include "scene/scene_string_names.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Mostly coordinates on a coarse lattice, so that edges meet and polygons join.
float coordinate(FuzzBytes &r) {
	const uint8_t kind = r.byte();
	if (kind < 200) {
		return float(int(kind % 9) - 4) * 0.5f;
	}
	return r.number(4.0f);
}

Vector3 vec(FuzzBytes &r) {
	const float x = coordinate(r);
	const float y = coordinate(r);
	return Vector3(x, y, coordinate(r));
}

// A floor of up to 4 x 4 unit cells, each present or not, as quads or triangle pairs in
// either winding, with now and then a corner moved: the shape that joins into long
// chains, so that the search and the funnel see many portals.
Ref<NavigationMesh> make_floor(FuzzBytes &r) {
	Ref<NavigationMesh> mesh;
	mesh.create_new();
	const int w = 1 + r.byte() % 4;
	const int h = 1 + r.byte() % 4;
	const uint8_t style = r.byte();
	PoolVector3Array vertices;
	for (int z = 0; z <= h; z++) {
		for (int x = 0; x <= w; x++) {
			Vector3 v(float(x), 0, float(z));
			if (r.byte() < 24) {
				v += vec(r) * 0.25f;
			}
			vertices.push_back(v);
		}
	}
	mesh->set_vertices(vertices);
	const uint16_t present = uint16_t(r.byte() | (r.byte() << 8));
	for (int z = 0; z < h; z++) {
		for (int x = 0; x < w; x++) {
			if (!(present & (1 << (z * 4 + x))) && (style & 4)) {
				continue;
			}
			int q[4] = { z * (w + 1) + x, z * (w + 1) + x + 1, (z + 1) * (w + 1) + x + 1, (z + 1) * (w + 1) + x };
			if (style & 1) {
				std::swap(q[1], q[3]);
			}
			PoolIntArray poly;
			if (style & 2) {
				for (int k : { q[0], q[1], q[2] }) {
					poly.push_back(k);
				}
				mesh->add_polygon(poly);
				poly = PoolIntArray();
				for (int k : { q[0], q[2], q[3] }) {
					poly.push_back(k);
				}
			} else {
				for (int k : q) {
					poly.push_back(k);
				}
			}
			mesh->add_polygon(poly);
		}
	}
	return mesh;
}

Ref<NavigationMesh> make_mesh(FuzzBytes &r) {
	if (r.byte() & 1) {
		return make_floor(r);
	}
	Ref<NavigationMesh> mesh;
	mesh.create_new();
	const int vertex_count = r.byte() % 12;
	PoolVector3Array vertices;
	for (int i = 0; i < vertex_count; i++) {
		vertices.push_back(vec(r));
	}
	mesh->set_vertices(vertices);
	const uint8_t form = r.byte();
	const int polygon_count = r.byte() % 8;
	Array stored;
	for (int p = 0; p < polygon_count; p++) {
		PoolIntArray poly;
		const int n = r.byte() % 7;
		for (int k = 0; k < n; k++) {
			poly.push_back(int(r.byte() % (vertex_count + 4)) - 2);
		}
		if (form & 1) {
			// The stored form, now and then with a value of another type.
			if (r.byte() < 16) {
				stored.push_back(Variant("x"));
			} else {
				stored.push_back(poly);
			}
		} else {
			mesh->add_polygon(poly);
		}
	}
	if (form & 1) {
		mesh->_set_polygons(stored);
	}
	return mesh;
}

Transform transform(FuzzBytes &r) {
	Transform t;
	if (r.byte() & 1) {
		for (int i = 0; i < 3; i++) {
			for (int j = 0; j < 3; j++) {
				t.basis[i][j] = r.number(32.0f);
			}
		}
	}
	// Mostly in place or shifted by whole cells, so that meshes meet edge to edge.
	const uint8_t shift = r.byte();
	if (shift < 160) {
		t.origin = Vector3(float(shift % 3), 0, float((shift / 3) % 3));
	} else {
		t.origin = vec(r);
	}
	return t;
}

// The plain path runs from the begin point through the portals' entry points to the end
// point. The funnel pass leaves out a begin point equal to the last point it kept, so when
// begin and end point coincide in two different polygons (a vertex they share) its path is
// that one point, and only then.
void check_paths(const Vector<Vector3> &p_funnel, const Vector<Vector3> &p_plain) {
	FUZZ_CHECK(p_plain.size() == 0 || p_plain.size() >= 2);
	if (p_funnel.size() == 1) {
		FUZZ_CHECK(p_plain.size() >= 2);
		FUZZ_CHECK(p_plain[0] == p_funnel[0] && p_plain[p_plain.size() - 1] == p_funnel[0]);
	}
}

// Mostly points over the floors.
Vector3 probe(FuzzBytes &r) {
	if (r.byte() < 200) {
		const float x = float(r.byte() % 41) * 0.1f;
		const float z = float(r.byte() % 41) * 0.1f;
		return Vector3(x, float(int(r.byte() % 5) - 2) * 0.5f, z);
	}
	return vec(r);
}

void query_all(Navigation *p_nav, FuzzBytes &r) {
	const Vector3 a = probe(r);
	const Vector3 b = probe(r);
	check_paths(p_nav->get_simple_path(a, b, true), p_nav->get_simple_path(a, b, false));
	p_nav->get_closest_point_to_segment(a, b, false);
	p_nav->get_closest_point_to_segment(a, b, true);
	p_nav->get_closest_point(a);
	p_nav->get_closest_point_normal(a);
	p_nav->get_closest_point_owner(a);
}

void release() {
	ClassDB::cleanup();
	SceneStringNames::release();
	CoreNameTable::release();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	SceneStringNames::create();
	ClassDB::register_class<NavigationMesh>();
	ClassDB::register_class<Navigation>();
	atexit(release);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	print_errors_flag = false;
	print_lines_flag = false;
	FuzzBytes r{ p_data, p_size };

	Navigation *nav = new_object<Navigation>();
	std::vector<int> ids;
	for (int step = 0; step < 24 && !r.done(); step++) {
		const uint8_t op = r.byte() % 6;
		switch (op) {
			case 0:
			case 1:
				ids.push_back(nav->navmesh_add(op == 0 ? make_mesh(r) : Ref<NavigationMesh>(), transform(r)));
				break;
			case 2:
				if (!ids.empty()) {
					nav->navmesh_set_transform(ids[r.byte() % ids.size()], transform(r));
				}
				break;
			case 3:
				if (!ids.empty()) {
					const size_t k = r.byte() % ids.size();
					nav->navmesh_remove(ids[k]);
					ids.erase(ids.begin() + k);
				}
				break;
			case 4:
				nav->set_up_vector(vec(r));
				break;
			default:
				// Ids that name nothing.
				nav->navmesh_remove(int(int8_t(r.byte())) * 1000);
				break;
		}
		query_all(nav, r);
	}
	for (int id : ids) {
		nav->navmesh_remove(id);
	}
	FUZZ_CHECK(nav->get_edge_link_count() == 0);
	query_all(nav, r);
	free_object(nav);
	return 0;
}
