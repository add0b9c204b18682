// Feeds arbitrary shape data to the Bullet server's shapes, the way a scene or a script
// hands it in: the first byte picks the kind, the next sixteen give the margin and the
// scale a user builds with, and the rest is a value in the binary encoding. Any input
// must end as a report or a shape: the shape is built for two owners, each built Bullet
// shape is measured, and freeing the shape empties both; no crash, no read outside the
// arrays, no engine block outliving the call.

#include <BulletCollision/CollisionShapes/btCollisionShape.h>

#include <cstring>

#include "core/io/marshalls.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "modules/bullet/bullet_physics_server.h"
#include "modules/bullet/shape_bullet.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_decoder_setup.h"
#include "tests/modules/bullet/bullet_test_helpers.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	fuzz_decoder_setup();
	return 0;
}

static float read_float(const uint8_t *p_bytes) {
	float value;
	memcpy(&value, p_bytes, sizeof(value));
	return value;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const size_t header = 17;
	if (p_size < header) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		// The kinds and a few numbers without one.
		const int kind = int(p_data[0] % 12) - 1;
		const float margin = read_float(p_data + 1);
		const btVector3 scale(read_float(p_data + 5), read_float(p_data + 9), read_float(p_data + 13));

		// An exact copy of the value's bytes, so that a read past them is caught.
		const int len = int(p_size - header);
		uint8_t *bytes = (uint8_t *)Memory::alloc_static(len ? size_t(len) : 1);
		memcpy(bytes, p_data + header, size_t(len));
		Variant data;
		const bool decoded = decode_variant(data, bytes, len, nullptr, false) == OK;
		Memory::free_static(bytes);

		BulletPhysicsServer *server = new_object<BulletPhysicsServer>();
		RID rid = server->shape_create(PhysicsServer::ShapeType(kind));
		FUZZ_CHECK(rid.is_valid() == (kind >= 0 && kind <= 8));
		if (rid.is_valid()) {
			ShapeBullet *shape = server->get_shape(rid);
			SlotOwner first, second;
			first.scale = scale;
			second.scale = btVector3(1, 1, 1);
			first.add(shape);
			second.add(shape);
			second.add(shape);
			server->shape_set_margin(rid, margin);
			if (decoded) {
				server->shape_set_data(rid, data);
			}
			FUZZ_CHECK(server->shape_get_type(rid) == kind);
			server->shape_get_data(rid);
			for (SlotOwner *owner : { &first, &second }) {
				for (const SlotOwner::Slot &slot : owner->slots) {
					FUZZ_CHECK(slot.built != nullptr);
					btVector3 min, max;
					slot.built->getAabb(btTransform::getIdentity(), min, max);
				}
			}
			server->free_rid(rid);
			FUZZ_CHECK(first.slots.empty() && second.slots.empty());
			FUZZ_CHECK(server->get_shape(rid) == nullptr);
		}
		free_object(server);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
