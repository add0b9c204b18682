// The Bullet server's frame: handle look-ups and their texts, free_rid, the active spaces
// and their step, space parameters, and the transform clean-up every Bullet transform
// passes through.
#include <gtest/gtest.h>

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletSoftBody/btSoftBody.h>
#include <LinearMath/btAlignedAllocator.h>

#include <functional>
#include <string>
#include <vector>

#include "core/os/memory.h"
#include "core/project_settings.h"
#include "modules/bullet/bullet_physics_server.h"
#include "modules/bullet/bullet_types_converter.h"
#include "modules/bullet/shape_bullet.h"
#include "modules/bullet/space_bullet.h"
#include "tests/modules/bullet/bullet_test_helpers.h"
#include "tests/test_utils.h"

namespace {

// Each test gets its own initialised server, which TearDown finishes and frees. Shapes and spaces
// made inside a test are that test's to free.
class BulletServerFrameTest : public ::testing::Test {
protected:
	BulletPhysicsServer *server = nullptr;

	void SetUp() override {
		server = new_object<BulletPhysicsServer>();
		server->init();
	}
	void TearDown() override {
		server->finish();
		free_object(server);
	}

	RID make_space(bool p_active) {
		RID space = server->space_create();
		server->space_set_active(space, p_active);
		return space;
	}
};

// A record for an owner that belongs to no server. Its RIDs are valid in themselves, yet the
// server's look-ups have to miss them.
struct Handle : public RID_Data {};

// Each row pairs a server call with the exact text its failed look-up must report. The loops run
// every row against four handles that don't fit, and each call has to report once and fall back
// without touching any record.
TEST_F(BulletServerFrameTest, MissingHandlesReportTheirKindsText) {
	RID shape = server->shape_create(PhysicsServer::SHAPE_SPHERE);
	RID space = server->space_create();
	// The variable keeps its RID value after the record is freed, which gives the loops below a
	// stale handle.
	RID freed = server->shape_create(PhysicsServer::SHAPE_BOX);
	server->free_rid(freed);
	RID_Owner<Handle> foreign_owner;
	Handle foreign_record;
	RID foreign = foreign_owner.make_rid(&foreign_record);

	struct Row {
		const char *function;
		const char *text;
		std::function<void(RID)> call;
	};
	// Where a call returns something, the expected text names the fallback after "Returned:" and
	// the lambda checks the value itself. The two have to be changed together.
	const std::vector<Row> space_rows = {
		{ "space_set_active", "Condition \"!space\" is true.", [&](RID r) { server->space_set_active(r, true); } },
		{ "space_is_active", "Condition \"!space\" is true. Returned: false", [&](RID r) { EXPECT_FALSE(server->space_is_active(r)); } },
		{ "space_set_param", "Condition \"!space\" is true.", [&](RID r) { server->space_set_param(r, PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP, 1); } },
		{ "space_get_param", "Condition \"!space\" is true. Returned: 0", [&](RID r) { EXPECT_EQ(server->space_get_param(r, PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP), 0); } },
		{ "space_get_direct_state", "Condition \"!space\" is true. Returned: nullptr", [&](RID r) { EXPECT_EQ(server->space_get_direct_state(r), nullptr); } },
		{ "space_set_debug_contacts", "Condition \"!space\" is true.", [&](RID r) { server->space_set_debug_contacts(r, 4); } },
		{ "space_get_contacts", "Condition \"!space\" is true. Returned: Vector<Vector3>()", [&](RID r) { EXPECT_EQ(server->space_get_contacts(r).size(), 0); } },
		{ "space_get_contact_count", "Condition \"!space\" is true. Returned: 0", [&](RID r) { EXPECT_EQ(server->space_get_contact_count(r), 0); } },
	};
	const std::vector<Row> shape_rows = {
		{ "shape_set_data", "Condition \"!shape\" is true.", [&](RID r) { server->shape_set_data(r, 1.0f); } },
		{ "shape_get_type", "Condition \"!shape\" is true. Returned: PhysicsServer::SHAPE_CUSTOM", [&](RID r) { EXPECT_EQ(server->shape_get_type(r), PhysicsServer::SHAPE_CUSTOM); } },
		{ "shape_get_data", "Condition \"!shape\" is true. Returned: Variant()", [&](RID r) { EXPECT_EQ(server->shape_get_data(r).get_type(), Variant::NIL); } },
		{ "shape_set_margin", "Condition \"!shape\" is true.", [&](RID r) { server->shape_set_margin(r, 0.1f); } },
		{ "shape_get_margin", "Condition \"!shape\" is true. Returned: 0.0", [&](RID r) { EXPECT_EQ(server->shape_get_margin(r), 0.0f); } },
	};
	// A null handle, a freed one, a foreign one and one of the other kind.
	for (const Row &row : space_rows) {
		// The shape is a live handle of this very server, so a miss here shows that a space
		// look-up doesn't accept another kind of record. The shape rows do the same with a live
		// space.
		for (RID r : { RID(), freed, foreign, shape }) {
			ReportCapture capture;
			row.call(r);
			// An assert rather than an expect: it leaves the test before last() is read from a
			// capture that may hold nothing.
			ASSERT_EQ(capture.count(), 1u) << row.function;
			EXPECT_EQ(capture.last().condition, row.text);
			EXPECT_EQ(capture.last().function, row.function);
			EXPECT_EQ(capture.last().file, "modules/bullet/bullet_physics_server.cpp");
		}
	}
	for (const Row &row : shape_rows) {
		for (RID r : { RID(), freed, foreign, space }) {
			ReportCapture capture;
			row.call(r);
			ASSERT_EQ(capture.count(), 1u) << row.function;
			EXPECT_EQ(capture.last().condition, row.text);
			EXPECT_EQ(capture.last().function, row.function);
		}
	}
	// The solver bias and the process counters answer without a look-up.
	ReportCapture capture;
	// The setter gets a null RID and the getter a live one, and the zero count at the end shows
	// that neither reports.
	server->shape_set_custom_solver_bias(RID(), 1);
	EXPECT_EQ(server->shape_get_custom_solver_bias(shape), 0);
	for (PhysicsServer::ProcessInfo info : { PhysicsServer::INFO_ACTIVE_OBJECTS, PhysicsServer::INFO_COLLISION_PAIRS, PhysicsServer::INFO_ISLAND_COUNT }) {
		EXPECT_EQ(server->get_process_info(info), 0);
	}
	EXPECT_EQ(capture.count(), 0u);
	foreign_owner.free(foreign);
	server->free_rid(shape);
	server->free_rid(space);
}

// The values 9 and -1 lie just outside the range 0 to 8, so a bound that is off by one at either
// end fails here. A refused type has to give an invalid RID along with its report, not a half-made
// shape.
TEST_F(BulletServerFrameTest, ShapeCreateKnowsTheNineKindsOnly) {
	for (int type = 0; type <= 8; type++) {
		RID shape = server->shape_create(PhysicsServer::ShapeType(type));
		ASSERT_TRUE(shape.is_valid()) << type;
		EXPECT_EQ(server->shape_get_type(shape), type);
		EXPECT_EQ(server->shape_get_margin(shape), 0.04f);
		server->free_rid(shape);
	}
	for (int type : { 9, -1, 10, 1000 }) {
		ReportCapture capture;
		EXPECT_FALSE(server->shape_create(PhysicsServer::ShapeType(type)).is_valid()) << type;
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Method failed. Returning: RID()");
		EXPECT_EQ(capture.last().function, "shape_create");
	}
}

// Four handles this server doesn't hold: a null one, one already freed, one from a foreign owner,
// and a live one from a second server. Each must fail with a single report.
TEST_F(BulletServerFrameTest, FreeingWhatNoOwnerHoldsFails) {
	RID shape = server->shape_create(PhysicsServer::SHAPE_SPHERE);
	server->free_rid(shape);
	RID_Owner<Handle> foreign_owner;
	Handle foreign_record;
	RID foreign = foreign_owner.make_rid(&foreign_record);
	BulletPhysicsServer *other = nullptr;
	{
		// Reports raised while a second server is built beside the first are caught here and
		// dropped unchecked.
		ReportCapture second_server;
		other = new_object<BulletPhysicsServer>();
	}
	RID others = other->shape_create(PhysicsServer::SHAPE_BOX);
	for (RID r : { RID(), shape, foreign, others }) {
		ReportCapture capture;
		server->free_rid(r);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Method failed.");
		EXPECT_EQ(capture.last().function, "free");
	}
	// The other server's shape is untouched.
	EXPECT_EQ(other->shape_get_type(others), PhysicsServer::SHAPE_BOX);
	other->free_rid(others);
	free_object(other);
	foreign_owner.free(foreign);
}

// Owner a holds the sphere in slots 0 and 2 with the box between them, and b holds the sphere
// once. Freeing the sphere has to reach both owners through remove_shape_full, which erases from
// the back so that the indices still to be visited stay right.
TEST_F(BulletServerFrameTest, FreeingASharedShapeEmptiesEverySlotHoldingIt) {
	RID sphere = server->shape_create(PhysicsServer::SHAPE_SPHERE);
	RID box = server->shape_create(PhysicsServer::SHAPE_BOX);
	ShapeBullet *sphere_shape = server->get_shape(sphere);
	ShapeBullet *box_shape = server->get_shape(box);
	SlotOwner a, b;
	a.add(sphere_shape);
	a.add(box_shape);
	a.add(sphere_shape);
	b.add(sphere_shape);
	EXPECT_EQ(sphere_shape->get_owners().size(), 2);
	// Owners are counted by slot: a appears once in the map, with a count of 2, so it has to be
	// removed twice before it is gone.
	EXPECT_EQ(sphere_shape->get_owners()[&a], 2);

	server->free_rid(sphere);
	EXPECT_EQ(server->get_shape(sphere), nullptr);
	ASSERT_EQ(a.slots.size(), 1u);
	EXPECT_EQ(a.slots[0].shape, box_shape);
	EXPECT_TRUE(b.slots.empty());
	EXPECT_TRUE(box_shape->is_owner(&a));
	// Freeing the box empties a's last slot while a is still alive. Otherwise the destructor of
	// SlotOwner would call remove_owner on a shape that no longer exists.
	server->free_rid(box);
}

// Each probe sits alone in its own space, so the log tells which spaces were stepped and in what
// order. One stepped space adds three entries: pre, start and end.
TEST_F(BulletServerFrameTest, ActiveSpacesAreSteppedOnceEachInActivationOrder) {
	std::vector<std::string> log;
	RID spaces[3] = { make_space(true), make_space(true), make_space(true) };
	ProbeObject a("a", &log), b("b", &log), c("c", &log);
	a.set_space(server->get_space(spaces[0]));
	b.set_space(server->get_space(spaces[1]));
	c.set_space(server->get_space(spaces[2]));

	server->space_set_active(spaces[0], true); // Already active: added once only.
	server->step(0.5f);
	EXPECT_EQ(log, (std::vector<std::string>{ "pre:a", "start:a", "end:a", "pre:b", "start:b", "end:b", "pre:c", "start:c", "end:c" }));
	EXPECT_EQ(server->get_space(spaces[0])->get_delta_time(), 0.5f);

	log.clear();
	server->space_set_active(spaces[1], false);
	EXPECT_FALSE(server->space_is_active(spaces[1]));
	server->step(0.25f);
	EXPECT_EQ(log, (std::vector<std::string>{ "pre:a", "start:a", "end:a", "pre:c", "start:c", "end:c" }));

	log.clear();
	// Switching the whole server off stops the stepping but leaves each space's own state alone: a
	// and c run again once it is back on, without being reactivated.
	server->set_active(false);
	server->step(0.25f);
	EXPECT_TRUE(log.empty());
	server->set_active(true);
	// A space activated again joins at the end of the order, so b now runs after c and doesn't
	// return to its old place between a and c.
	server->space_set_active(spaces[1], true);
	server->step(0.25f);
	EXPECT_EQ(log, (std::vector<std::string>{ "pre:a", "start:a", "end:a", "pre:c", "start:c", "end:c", "pre:b", "start:b", "end:b" }));

	// A zero step runs no internal step of Bullet: nothing is dispatched.
	log.clear();
	server->step(0);
	EXPECT_TRUE(log.empty());

	a.set_space(nullptr);
	b.set_space(nullptr);
	c.set_space(nullptr);
	for (RID space : spaces) {
		server->free_rid(space);
	}
}

TEST_F(BulletServerFrameTest, MoreThan127ActiveSpacesAreAllStepped) {
	// A signed 8-bit count beside the list would wrap at 128 and step none of them.
	const int count = 128;
	std::vector<RID> spaces;
	for (int i = 0; i < count; i++) {
		spaces.push_back(make_space(true));
	}
	server->step(0.125f);
	int stepped = 0;
	for (RID space : spaces) {
		// The comparison adds 1 or 0 to the count. Exact equality is sound because 0.125 has an
		// exact binary form, and the delta is read before the next line frees the record.
		stepped += server->get_space(space)->get_delta_time() == 0.125f;
		server->free_rid(space);
	}
	EXPECT_EQ(stepped, count);
}

// The probes join in the order a, b, c, with c as an area to show that both kinds are sent away.
// Leaving goes through each probe's set_space(nullptr), which writes the log entry.
TEST_F(BulletServerFrameTest, FreeingASpaceSendsItsObjectsAwayLastToFirst) {
	std::vector<std::string> log;
	RID space = make_space(true);
	ProbeObject a("a", &log), b("b", &log), c("c", &log, CollisionObjectBullet::KIND_AREA);
	for (ProbeObject *probe : { &a, &b, &c }) {
		probe->set_space(server->get_space(space));
	}
	server->free_rid(space);
	EXPECT_EQ(log, (std::vector<std::string>{ "leave:c", "leave:b", "leave:a" }));
	for (ProbeObject *probe : { &a, &b, &c }) {
		// A null space matters after the test body too: the probe's destructor calls
		// set_space(nullptr) again, and a pointer left behind would lead it into a freed world.
		EXPECT_EQ(probe->space, nullptr);
	}
	EXPECT_EQ(server->get_space(space), nullptr);
	log.clear();
	// The space was active when it was freed, so it must have left the active list as well, or
	// this step would reach a dead record.
	server->step(0.5f);
	EXPECT_TRUE(log.empty());
}

TEST_F(BulletServerFrameTest, SpaceParametersWarnAndDebugContactsStayEmpty) {
	RID space = make_space(false);
	{
		ReportCapture capture;
		// An unsupported parameter gives a warning with the parameter's number in its text, 1 for
		// the set and 8 for the get, and the get answers 0. The texts are compared exactly, down
		// to the two spaces after SpaceBullet.
		server->space_set_param(space, PhysicsServer::SPACE_PARAM_CONTACT_MAX_SEPARATION, 3);
		EXPECT_EQ(server->space_get_param(space, PhysicsServer::SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH), 0);
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "This set parameter (1) is ignored, the SpaceBullet doesn't support it.");
		EXPECT_EQ(capture.reports[0].function, "set_param");
		EXPECT_EQ(capture.reports[0].file, "modules/bullet/space_bullet.cpp");
		EXPECT_EQ(capture.reports[0].kind, ERR_KIND_WARNING);
		EXPECT_EQ(capture.reports[1].condition, "The SpaceBullet  doesn't support this get parameter (8), 0 is returned.");
		EXPECT_EQ(capture.reports[1].function, "get_param");
		EXPECT_EQ(capture.reports[1].kind, ERR_KIND_WARNING);
	}
	// The limit of 8 sizes the returned vector, while the contact count says how many entries are
	// real. Here that is none, so all eight are zero vectors; a reader has to go by the count, not
	// by the size.
	server->space_set_debug_contacts(space, 8);
	EXPECT_EQ(server->space_get_contact_count(space), 0);
	const Vector<Vector3> contacts = server->space_get_contacts(space);
	ASSERT_EQ(contacts.size(), 8);
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(contacts[i], Vector3());
	}
	EXPECT_NE(server->space_get_direct_state(space), nullptr);
	server->free_rid(space);
}

// The area calls take the space's RID and reach the settings of the space itself. Direction and
// magnitude are kept apart, and the direction keeps its length: (0, 0, 2) is read back as given,
// not as a unit vector.
TEST_F(BulletServerFrameTest, SpaceGravityIsTheSpacesOwnNeverTheWorlds) {
	RID space = make_space(true);
	SpaceBullet *record = server->get_space(space);
	EXPECT_EQ(server->area_get_param(space, PhysicsServer::AREA_PARAM_GRAVITY), Variant(10.0f));
	EXPECT_EQ(server->area_get_param(space, PhysicsServer::AREA_PARAM_GRAVITY_VECTOR), Variant(Vector3(0, -1, 0)));
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY_VECTOR, Vector3(0, 0, 2));
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 3.0f);
	server->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.25f);
	server->area_set_param(space, PhysicsServer::AREA_PARAM_PRIORITY, 9);
	EXPECT_EQ(record->get_gravity_direction(), Vector3(0, 0, 2));
	EXPECT_EQ(record->get_gravity_magnitude(), 3.0f);
	EXPECT_EQ(record->get_linear_damp(), 0.25f);
	// The 9 set above isn't kept: the priority of a space reads back as 0.
	EXPECT_EQ(server->area_get_param(space, PhysicsServer::AREA_PARAM_PRIORITY), Variant(0));
	EXPECT_EQ(server->area_get_param(space, PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT), Variant(false));
	const btVector3 world_gravity = record->get_dynamics_world()->getGravity();
	EXPECT_EQ(world_gravity, btVector3(0, 0, 0));
	// The soft bodies' environment carries the space's gravity.
	ASSERT_NE(record->get_soft_body_world_info(), nullptr);
	// Direction times magnitude: (0, 0, 2) * 3 = (0, 0, 6).
	EXPECT_EQ(record->get_soft_body_world_info()->m_gravity, btVector3(0, 0, 6));
	{
		ReportCapture capture;
		server->area_set_param(space, PhysicsServer::AreaParameter(12), 1);
		// The number 12 is no parameter the space knows. Both calls report it, with slightly
		// different texts, and the get returns an empty Variant.
		EXPECT_EQ(server->area_get_param(space, PhysicsServer::AreaParameter(12)).get_type(), Variant::NIL);
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "This set parameter (12) is ignored, the SpaceBullet doesn't support it.");
		EXPECT_EQ(capture.reports[1].condition, "This get parameter (12) is ignored, the SpaceBullet doesn't support it.");
	}
	server->free_rid(space);
}

TEST_F(BulletServerFrameTest, TheSoftWorldSettingIsReadAtEachCreation) {
	ProjectSettings *settings = new_object<ProjectSettings>();
	RID soft = server->space_create();
	EXPECT_TRUE(settings->has_setting("physics/3d/active_soft_world"));
	settings->set_setting("physics/3d/active_soft_world", false);
	RID discrete = server->space_create();
	// Both worlds are checked only after the setting has changed, so the first pair also shows
	// that a space keeps the kind of world it was created with. Only the soft kind has a soft body
	// environment.
	EXPECT_EQ(server->get_space(soft)->get_dynamics_world()->getWorldType(), BT_SOFT_RIGID_DYNAMICS_WORLD);
	EXPECT_NE(server->get_space(soft)->get_soft_body_world_info(), nullptr);
	EXPECT_EQ(server->get_space(discrete)->get_dynamics_world()->getWorldType(), BT_DISCRETE_DYNAMICS_WORLD);
	EXPECT_EQ(server->get_space(discrete)->get_soft_body_world_info(), nullptr);
	server->free_rid(soft);
	server->free_rid(discrete);
	free_object(settings);
}

// Bullet's allocations counted, and one size refused.
size_t refused_size = 0;
// Blocks handed out by counting_alloc and not yet given back; zero means that nothing leaked.
int live_bullet_blocks = 0;
// Stands in for Bullet's allocator. A request of exactly refused_size gets null and isn't counted,
// since no block exists that could be freed later.
void *counting_alloc(size_t p_size, int p_alignment) {
	if (p_size == refused_size) {
		return nullptr;
	}
	live_bullet_blocks++;
	// aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
	// 100 bytes at alignment 16 become 115 / 16 * 16 = 112.
	return aligned_alloc(size_t(p_alignment), (p_size + size_t(p_alignment) - 1) / size_t(p_alignment) * size_t(p_alignment));
}
// Freeing null is allowed and must not lower the count, or it could hide a leaked block.
void counting_free(void *p_block) {
	if (p_block) {
		live_bullet_blocks--;
	}
	free(p_block);
}

// The setting selects the plain discrete world, and the allocator refuses a block of just that
// size. The parts allocated earlier succeed, so the space fails half built and has to clean up
// after itself.
TEST_F(BulletServerFrameTest, AWorldThatCannotBeMadeFailsTheSpace) {
	ProjectSettings *settings = new_object<ProjectSettings>();
	settings->set_setting("physics/3d/active_soft_world", false);
	refused_size = sizeof(btDiscreteDynamicsWorld);
	live_bullet_blocks = 0;
	// The hooks go in after the counter is reset and stay until creation has failed and cleaned
	// up, so that each block is freed by the same pair that allocated it.
	btAlignedAllocSetCustomAligned(counting_alloc, counting_free);
	RID space;
	{
		ReportCapture capture;
		space = server->space_create();
		// At least one report, because the callers further up may add their own; only the first,
		// from the failed allocation, is fixed.
		ASSERT_GE(capture.count(), 1u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"!world_mem\" is true.");
		EXPECT_EQ(capture.reports[0].function, "create_empty_world");
	}
	// Null for both puts Bullet's default allocator back for the tests that follow.
	btAlignedAllocSetCustomAligned(nullptr, nullptr);
	EXPECT_FALSE(space.is_valid());
	// The expectation above doesn't end the test, so a space that was made after all is still
	// freed.
	if (space.is_valid()) {
		server->free_rid(space);
	}
	// What was built before the failure went with the space.
	EXPECT_EQ(live_bullet_blocks, 0);
	free_object(settings);
}

// Columns that are zero or too short to normalise are rebuilt from the others, then all three are
// brought to unit length. The origin has to come through unchanged.
TEST(BulletStripBasisScale, DegenerateColumnsAreRebuiltAndAllNormalised) {
	const float tiny = 1e-8f; // Squared: 1e-16, below the limit.
	struct Row {
		Basis in; // Given by columns below.
		Basis out;
	};
	// Takes the basis by columns, the axes that strip_basis_scale works on, so the rows below read
	// as c0, c1, c2.
	auto by_columns = [](Vector3 p_c0, Vector3 p_c1, Vector3 p_c2) {
		Basis b;
		b.set_axis(0, p_c0);
		b.set_axis(1, p_c1);
		b.set_axis(2, p_c2);
		return b;
	};
	const Vector3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1), o;
	// With only c2 = (0, 0, 5) left, c1 becomes (0, 5, 0) and c0 = c1 × c2 points along x, which
	// normalises to x, y, z. In the last row c2 falls back to -x, and c1 = c2 × c0 = -x × y = -z.
	// The expected bases are all right-handed, so a rebuilt column with the wrong sign fails.
	const Row rows[] = {
		{ by_columns(x * 2, y * 3, z * 4), by_columns(x, y, z) },
		{ by_columns(o, y * 3, z * 4), by_columns(x, y, z) }, // c0 = c1 × c2
		{ by_columns(x * 2, y * tiny, z * 4), by_columns(x, y, z) }, // c1 = c2 × c0
		{ by_columns(x * 2, y * 3, o), by_columns(x, y, z) }, // c2 = c0 × c1
		{ by_columns(o, o, z * 5), by_columns(x, y, z) }, // c1 = (0, c2.z, -c2.y)
		{ by_columns(o, y * 2, o), by_columns(x, y, z) }, // c0 = (c1.y, -c1.x, 0)
		{ by_columns(x * 2, o, o), by_columns(x, y, z) }, // c2 = (-c0.z, 0, c0.x)
		{ by_columns(o, o, o), by_columns(x, y, z) },
		// The rebuilt column would vanish: c0 along y leaves (-c0.z, 0, c0.x) zero.
		{ by_columns(y * 2, o, o), by_columns(y, -z, -x) },
	};
	for (const Row &row : rows) {
		btTransform t = to_bullet(Transform(row.in, Vector3(1, 2, 3)));
		strip_basis_scale(t);
		const Transform result = from_bullet(t);
		EXPECT_EQ(result.origin, Vector3(1, 2, 3));
		for (int i = 0; i < 3; i++) {
			EXPECT_NEAR(result.basis.get_axis(i).length(), 1, 1e-6) << i;
			const Vector3 expected = row.out.get_axis(i);
			EXPECT_NEAR(result.basis.get_axis(i).distance_to(expected), 0, 1e-6) << i;
		}
	}
	// A rotation with scale keeps its rotation.
	const Basis rotated(Vector3(0, 1, 0), 0.5f);
	Basis scaled_columns;
	for (int i = 0; i < 3; i++) {
		// The columns grow by 2, 3 and 4, a different factor for each, so dividing the whole basis
		// by one common scale would not pass. Scaling whole columns leaves their directions alone,
		// which is why the rotation can be recovered.
		scaled_columns.set_axis(i, rotated.get_axis(i) * float(i + 2));
	}
	btTransform t = to_bullet(Transform(scaled_columns, Vector3()));
	strip_basis_scale(t);
	const Basis back = from_bullet(t).basis;
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(back.get_axis(i).distance_to(rotated.get_axis(i)), 0, 1e-6);
	}
}

} // namespace
