// Feeds arbitrary meshes and vertex buffers to a Bullet soft body. The bytes give the
// vertices (three signed bytes each, a tenth of a unit apart, so that positions repeat
// and weld), the indices (signed bytes, so negative and too large ones come), whether the
// surface is indexed, a vertex buffer's stride, offsets and size, pins and point moves.
// The body is built, stepped, reset and shown: whatever the input, it ends in reports or
// a body, nothing is written outside the vertex buffer, and no engine block outlives it.

#include <cstring>

#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "modules/bullet/bullet_physics_server.h"
#include "modules/bullet/soft_body_bullet.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_decoder_setup.h"
#include "tests/modules/bullet/bullet_test_helpers.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	fuzz_decoder_setup();
	// The mesh class registers on first use, for the whole run.
	Ref<RawSurfaceMesh> warm;
	warm.create_new();
	return 0;
}

namespace {

struct Reader {
	const uint8_t *data;
	size_t size;
	size_t at = 0;

	uint8_t byte() { return at < size ? data[at++] : 0; }
	int8_t signed_byte() { return int8_t(byte()); }
};

const size_t GUARD = 64;
const uint8_t GUARD_BYTE = 0xE5;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		Reader in{ p_data, p_size };
		Ref<RawSurfaceMesh> mesh;
		mesh.create_new();
		const int vertex_count = in.byte();
		for (int i = 0; i < vertex_count; i++) {
			const real_t x = in.signed_byte() * 0.1f;
			const real_t y = in.signed_byte() * 0.1f;
			const real_t z = in.signed_byte() * 0.1f;
			mesh->vertices.push_back(Vector3(x, y, z));
		}
		const int index_count = in.byte();
		for (int i = 0; i < index_count; i++) {
			mesh->indices.push_back(in.signed_byte());
		}
		const uint8_t flags = in.byte();
		mesh->indexed = !(flags & 1);
		const uint32_t stride = in.byte();
		const uint32_t position_offset = in.byte();
		const uint32_t normal_offset = in.byte();
		const size_t buffer_size = size_t(in.byte()) * 16 + in.byte();

		BulletPhysicsServer *server = new_object<BulletPhysicsServer>();
		server->init();
		const RID space = server->space_create();
		server->space_set_active(space, true);
		const RID body = server->soft_body_create(false);
		SoftBodyBullet *soft = static_cast<SoftBodyBullet *>(server->get_any_collision_object(body));
		const int pins = in.byte() % 8;
		for (int i = 0; i < pins; i++) {
			server->soft_body_pin_point(body, in.signed_byte(), true);
		}
		server->soft_body_set_total_mass(body, in.signed_byte());
		if (flags & 2) {
			server->soft_body_set_space(body, space);
		}
		server->soft_body_set_mesh(body, mesh);
		if (!(flags & 2)) {
			server->soft_body_set_space(body, space);
		}
		const int moves = in.byte() % 8;
		for (int i = 0; i < moves; i++) {
			const int node = in.signed_byte();
			server->soft_body_move_point(body, node, Vector3(in.signed_byte(), in.signed_byte(), in.signed_byte()) * 0.1f);
			server->soft_body_pin_point(body, node, (i & 1) != 0);
			server->soft_body_get_vertex_position(body, node);
			server->soft_body_is_point_pinned(body, node);
			server->soft_body_get_point_offset(body, node);
		}
		const int steps = in.byte() % 4;
		for (int i = 0; i < steps; i++) {
			server->step(1.0f / 60);
		}

		// The buffer exactly as large as the input says, with a guard after it.
		uint8_t *buffer = (uint8_t *)Memory::alloc_static(buffer_size + GUARD);
		memset(buffer, 0, buffer_size);
		memset(buffer + buffer_size, GUARD_BYTE, GUARD);
		SoftBodyByteBufferSink sink(buffer, buffer_size, stride, position_offset, normal_offset);
		soft->update_visual(sink);
		for (size_t i = 0; i < GUARD; i++) {
			FUZZ_CHECK(buffer[buffer_size + i] == GUARD_BYTE);
		}
		Memory::free_static(buffer);

		// The mesh shrinks under the body, then the rest shape comes back.
		if (flags & 4) {
			mesh->vertices.resize(mesh->vertices.size() / 2);
		}
		server->soft_body_set_transform(body, Transform(Basis(), Vector3(0, 1, 0)));
		if (flags & 8) {
			server->soft_body_remove_all_pinned_points(body);
			server->soft_body_set_mesh(body, Ref<Reference>());
		}
		server->free_rid(body);
		server->free_rid(space);
		server->finish();
		free_object(server);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
