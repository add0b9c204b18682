// GridMap's stored form: the packed "data" cells checked against python3's struct, refused
// lengths, "baked_meshes", the property list; and the collision the octant bodies give on
// the built-in and the Bullet server.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <btBulletDynamicsCommon.h>

#include "modules/bullet/bullet_physics_server.h"
#include "modules/bullet/collision_object_bullet.h"
#include "modules/bullet/space_bullet.h"
#include "servers/physics_direct_space_state.h"
#include "tests/core/python_runner.h"
#include "tests/modules/gridmap/grid_map_test_support.h"
#include "tests/test_utils.h"

namespace {

class GridMapDataTest : public GridMapFixture {
protected:
	static PoolIntArray stored_cells(GridMap *p_grid) {
		const Dictionary d = p_grid->get("data");
		EXPECT_EQ(d.size(), 1);
		return d.get("cells");
	}
	static Dictionary data_of(std::initializer_list<int> p_values) {
		PoolIntArray cells;
		for (int v : p_values) {
			cells.push_back(v);
		}
		Dictionary d;
		d["cells"] = cells;
		return d;
	}
};

TEST_F(GridMapDataTest, CellsPackAsPythonStructBuildsThem) {
	GridMap *g = grid(root, library(1));
	struct Cell {
		int x, y, z, item, rot;
	};
	const Cell cells[] = { { 1, -1, 2, 5, 10 }, { -3, 7, -300, 65535, 23 }, { -1, 0, -1, 0, 0 },
		{ 32767, -32767, 100, 9, 1 } };
	std::ostringstream input;
	for (const Cell &c : cells) {
		g->set_cell_item(c.x, c.y, c.z, c.item, c.rot);
		input << c.x << " " << c.y << " " << c.z << " " << c.item << " " << c.rot << "\n";
	}
	// Key order first, each cell as the little-endian halves of (x, y, z as 16-bit fields)
	// and the cell word, read back as signed 32-bit integers.
	const std::string script = R"(
import struct, sys
cells = [tuple(int(v) for v in line.split()) for line in sys.stdin if line.strip()]
def key(c):
    return struct.unpack('<Q', struct.pack('<hhhH', c[0], c[1], c[2], 0))[0]
out = []
for c in sorted(cells, key=key):
    lo, hi = struct.unpack('<ii', struct.pack('<Q', key(c)))
    word, = struct.unpack('<i', struct.pack('<I', c[3] | (c[4] << 16)))
    out += [lo, hi, word]
print(' '.join(str(v) for v in out))
)";
	std::string expected;
	ASSERT_TRUE(run_python(script, input.str(), expected));
	const PoolIntArray stored = stored_cells(g);
	std::ostringstream got;
	for (int i = 0; i < stored.size(); i++) {
		got << (i ? " " : "") << stored[i];
	}
	EXPECT_EQ(got.str() + "\n", expected);

	// The examples as they are known.
	GridMap *h = grid(root, library(1), "H");
	h->set_cell_item(1, -1, 2, 5, 10);
	const PoolIntArray one = stored_cells(h);
	ASSERT_EQ(one.size(), 3);
	EXPECT_EQ(one[0], -65535);
	EXPECT_EQ(one[1], 2);
	EXPECT_EQ(one[2], 655365);

	// Python reads the engine's integers back into the cells.
	const std::string reader = R"(
import struct, sys
v = [int(t) for t in sys.stdin.read().split()]
for i in range(0, len(v), 3):
    x, y, z, _ = struct.unpack('<hhhH', struct.pack('<ii', v[i], v[i + 1]))
    word, = struct.unpack('<I', struct.pack('<i', v[i + 2]))
    print(x, y, z, word & 0xFFFF, (word >> 16) & 31)
)";
	std::string decoded;
	ASSERT_TRUE(run_python(reader, got.str(), decoded));
	for (const Cell &c : cells) {
		std::ostringstream line;
		line << c.x << " " << c.y << " " << c.z << " " << c.item << " " << c.rot << "\n";
		EXPECT_NE(decoded.find(line.str()), std::string::npos) << line.str();
	}

	// And the engine loads what python built.
	GridMap *back = grid(root, library(1), "Back");
	back->set("data", g->get("data"));
	EXPECT_EQ(back->get_cell_item(-3, 7, -300), 65535);
	EXPECT_EQ(back->get_cell_item_orientation(-3, 7, -300), 23);
	EXPECT_EQ(back->get_used_cells().size(), 4);
}

TEST_F(GridMapDataTest, LoadingRefusesLengthsOutsideTriplesAndRebuildsOtherwise) {
	GridMap *g = grid(root, library(1));
	g->set_cell_item(0, 0, 0, 0);
	queue->flush();
	physics->reset_counts();
	{
		ReportCapture capture;
		bool valid = true;
		g->set("data", data_of({ 1, 2, 3, 4 }), &valid);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"amount % 3\" is true. Returned: false");
		EXPECT_EQ(capture.last().function, "_set");
	}
	EXPECT_EQ(g->get_cell_item(0, 0, 0), 0);
	EXPECT_TRUE(physics->created.empty()); // nothing rebuilt

	// Two triples with one key: the second wins. Bits 48-63 of a key and 21-31 of a word
	// play no part.
	g->set("data", data_of({ 5, 0, 1, 5, 0x7FFF0000, 2 | (1 << 21) }));
	EXPECT_EQ(g->get_used_cells().size(), 1);
	EXPECT_EQ(g->get_cell_item(5, 0, 0), 2);
	EXPECT_EQ(g->get_cell_item_orientation(5, 0, 0), 0);
	EXPECT_EQ(g->get_cell_item(0, 0, 0), -1);
	EXPECT_EQ(physics->created.size(), 1u);

	// A dictionary without "cells" only rebuilds.
	physics->reset_counts();
	g->set("data", Dictionary());
	EXPECT_EQ(g->get_cell_item(5, 0, 0), 2);
	EXPECT_EQ(physics->created.size(), 1u);

	// An empty map saves an empty array and loading it empties the map.
	GridMap *empty = grid(root, library(1), "Empty");
	const PoolIntArray none = stored_cells(empty);
	EXPECT_EQ(none.size(), 0);
	g->set("data", empty->get("data"));
	EXPECT_TRUE(g->get_used_cells().empty());
	EXPECT_EQ(g->get_octant_count(), 0);

	// A key of -32768, which set_cell_item refuses, is dropped with its report.
	ReportCapture capture;
	g->set("data", data_of({ 0x8000, 0, 0, 1, 0, 0 }));
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(g->get_used_cells().size(), 1);
}

TEST_F(GridMapDataTest, BakedMeshesAreStoredBeforeDataAndLoadSkippingNonMeshes) {
	GridMap *g = grid(root, library(1));
	g->set_cell_item(0, 0, 0, 0);
	g->set_cell_item(30, 0, 0, 0);
	auto stored_names = [](GridMap *p_grid) {
		List<PropertyInfo> list;
		p_grid->get_property_list(&list);
		std::vector<std::string> names;
		bool category = false;
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			if (E->get().name == "GridMap" && E->get().usage == PROPERTY_USAGE_CATEGORY) {
				category = true;
			}
			if (E->get().usage == PROPERTY_USAGE_STORAGE) {
				names.push_back(String(E->get().name).utf8().get_data());
			}
		}
		EXPECT_TRUE(category);
		return names;
	};
	EXPECT_EQ(stored_names(g), (std::vector<std::string>{ "data" }));
	g->make_baked_meshes();
	EXPECT_EQ(stored_names(g), (std::vector<std::string>{ "baked_meshes", "data" }));
	const Array baked = g->get("baked_meshes");
	ASSERT_EQ(baked.size(), 2);

	GridMap *h = grid(root, library(1), "H");
	Array mixed;
	mixed.push_back(baked[0]);
	mixed.push_back(Variant(5));
	mixed.push_back(baked[1]);
	ReportCapture capture;
	h->set("baked_meshes", mixed);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!bm.mesh.is_valid()\" is true. Continuing.");
	const Array loaded = h->get("baked_meshes");
	ASSERT_EQ(loaded.size(), 2);
	EXPECT_EQ(loaded[0], baked[0]);
	EXPECT_NE(h->get_bake_mesh_instance(1), RID());
	// The stored order of the property list reproduces the map: baked meshes, then cells.
	h->set("data", g->get("data"));
	EXPECT_EQ(Array(h->get("baked_meshes")).size(), 2);
	queue->flush();
	EXPECT_EQ(vs->multimesh_creates, 0);
}

// The box of item 0 (half extent 1) at cell (0, 0, 0), cell size 2, centred: its top is at
// y = 2 over x and z in 0 .. 2.
class GridMapCollision : public GridMapDataTest {
protected:
	// The height of the first hit of a ray from p_from to p_to passing layer mask p_mask, or
	// NaN for none, and the object hit.
	virtual bool ray(const Vector3 &p_from, const Vector3 &p_to, uint32_t p_mask, float &r_y, ObjectID &r_id) = 0;

	void check_ray_hits_the_box_top() {
		GridMap *g = grid(root, library(1));
		g->set_cell_item(0, 0, 0, 0);
		frame();
		float y = 0;
		ObjectID id = 0;
		ASSERT_TRUE(ray(Vector3(1, 5, 1), Vector3(1, -5, 1), 0xFFFFFFFF, y, id));
		EXPECT_NEAR(y, 2.0f, 0.01f);
		EXPECT_EQ(id, g->get_instance_id());
		// Outside the box's columns: nothing.
		EXPECT_FALSE(ray(Vector3(3, 5, 1), Vector3(3, -5, 1), 0xFFFFFFFF, y, id));
		// The layer filter reaches the body at once.
		g->set_collision_layer(2);
		EXPECT_FALSE(ray(Vector3(1, 5, 1), Vector3(1, -5, 1), 1, y, id));
		g->set_collision_layer(1);
		g->clear();
		frame();
		EXPECT_FALSE(ray(Vector3(1, 5, 1), Vector3(1, -5, 1), 0xFFFFFFFF, y, id));
	}
};

class GridMapCollisionBuiltIn : public GridMapCollision {
protected:
	PhysicsServer *make_server() override { return new_object<PhysicsServerSW>(); }
	bool ray(const Vector3 &p_from, const Vector3 &p_to, uint32_t p_mask, float &r_y, ObjectID &r_id) override {
		PhysicsDirectSpaceState::RayResult hit;
		if (!root->get_world()->get_direct_space_state()->intersect_ray(p_from, p_to, hit, Set<RID>(), p_mask)) {
			return false;
		}
		r_y = hit.position.y;
		r_id = hit.collider_id;
		return true;
	}
};

// Bullet's own ray test over the space's dynamics world: the octant bodies as Bullet holds
// them, filtered by the layer the server gave each body.
class GridMapCollisionBullet : public GridMapCollision {
protected:
	PhysicsServer *make_server() override { return new_object<BulletPhysicsServer>(); }
	bool ray(const Vector3 &p_from, const Vector3 &p_to, uint32_t p_mask, float &r_y, ObjectID &r_id) override {
		BulletPhysicsDirectSpaceState *state =
				Object::cast_to<BulletPhysicsDirectSpaceState>(root->get_world()->get_direct_space_state());
		if (!state) {
			ADD_FAILURE() << "no Bullet space";
			return false;
		}
		const btVector3 from(p_from.x, p_from.y, p_from.z), to(p_to.x, p_to.y, p_to.z);
		struct LayerFilteredRay : btCollisionWorld::ClosestRayResultCallback {
			uint32_t mask;
			LayerFilteredRay(const btVector3 &p_a, const btVector3 &p_b, uint32_t p_m) :
					ClosestRayResultCallback(p_a, p_b), mask(p_m) {}
			bool needsCollision(btBroadphaseProxy *p_proxy) const override {
				const btCollisionObject *o = static_cast<const btCollisionObject *>(p_proxy->m_clientObject);
				const CollisionObjectBullet *owner = static_cast<const CollisionObjectBullet *>(o->getUserPointer());
				return owner && (owner->get_collision_layer() & mask);
			}
		} result(from, to, p_mask);
		state->get_space()->get_dynamics_world()->rayTest(from, to, result);
		if (!result.hasHit()) {
			return false;
		}
		r_y = result.m_hitPointWorld.y();
		const CollisionObjectBullet *owner =
				static_cast<const CollisionObjectBullet *>(result.m_collisionObject->getUserPointer());
		r_id = owner ? owner->get_instance_id() : 0;
		return true;
	}
};

TEST_F(GridMapCollisionBuiltIn, RayDownHitsTheCellBoxUntilCleared) {
	check_ray_hits_the_box_top();
}

TEST_F(GridMapCollisionBullet, RayDownHitsTheCellBoxUntilCleared) {
	check_ray_hits_the_box_top();
}

} // namespace
