/*
 * Checks the table of what the shader language offers in each shader mode: the functions, their
 * built-ins with type and constness, the render modes and the type names. The fixture makes a
 * fresh table for each of its tests and frees it afterwards, and its find helper walks from mode
 * to function to built-in for the row checks. The table is reached as a singleton, so the last
 * test avoids the fixture and lets server registration make and delete the one it looks at.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/os/memory.h"
#include "core/os/os.h"
#include "servers/register_server_types.h"
#include "servers/visual/shader_builtin_table.h"
#include "servers/visual_server.h"

namespace {

typedef ShaderBuiltinTable Table;

class ShaderBuiltinTableTest : public ::testing::Test {
protected:
	Table *table = nullptr;

	void SetUp() override { table = new_object<Table>(); }
	void TearDown() override { free_object(table); }

	// Null means that either the function or the built-in is absent; the function is checked first
	// because the second lookup goes through its element. The pointer leads into the table, so it
	// is good only while the table lives.
	const Table::ShaderBuiltinInfo *find(int p_mode, const char *p_function, const char *p_name) {
		const Map<StringName, Table::ShaderFunctionInfo>::Element *f = table->get_functions(p_mode).find(StringName(p_function));
		if (!f) {
			return nullptr;
		}
		const Map<StringName, Table::ShaderBuiltinInfo>::Element *b = f->value().built_ins.find(StringName(p_name));
		return b ? &b->value() : nullptr;
	}
};

TEST_F(ShaderBuiltinTableTest, ModesHoldTheirFunctionsBuiltInsAndDiscardFlags) {
	EXPECT_EQ(Table::get_singleton(), table);
	struct Function {
		int mode;
		const char *name;
		int built_ins;
		bool can_discard;
	};
	const Function functions[] = {
		{ VS::SHADER_SPATIAL, "vertex", 24, false },
		{ VS::SHADER_SPATIAL, "fragment", 45, true },
		{ VS::SHADER_SPATIAL, "light", 23, true },
		{ VS::SHADER_CANVAS_ITEM, "vertex", 12, false },
		{ VS::SHADER_CANVAS_ITEM, "fragment", 16, true },
		{ VS::SHADER_CANVAS_ITEM, "light", 17, true },
		{ VS::SHADER_PARTICLES, "vertex", 14, false },
	};
	int total = 0;
	for (const Function &f : functions) {
		SCOPED_TRACE(f.name);
		const Map<StringName, Table::ShaderFunctionInfo> &map = table->get_functions(f.mode);
		const Map<StringName, Table::ShaderFunctionInfo>::Element *e = map.find(StringName(f.name));
		ASSERT_NE(e, nullptr);
		EXPECT_EQ(e->value().built_ins.size(), f.built_ins);
		EXPECT_EQ(e->value().can_discard, f.can_discard);
		total += f.built_ins;
	}
	// Adds up the expected numbers of the rows, 92 for spatial, 45 for canvas items and 14 for
	// particles, so a row changed or dropped by mistake is noticed.
	EXPECT_EQ(total, 151);
	EXPECT_EQ(table->get_functions(VS::SHADER_SPATIAL).size(), 3);
	EXPECT_EQ(table->get_functions(VS::SHADER_PARTICLES).size(), 1);
	// A mode the table does not know gets an empty map, not a failure.
	EXPECT_EQ(table->get_functions(7).size(), 0);
	EXPECT_EQ(table->get_modes(7).size(), 0);
}

TEST_F(ShaderBuiltinTableTest, RowsThatDifferBetweenModesAndFunctions) {
	struct Row {
		int mode;
		const char *function;
		const char *name;
		Table::DataType type;
		bool constant;
	};
	// The same name may differ by mode and function: VERTEX is a writable vec3 in the spatial
	// vertex function, constant in the spatial fragment function and a vec2 in the canvas item
	// vertex function.
	const Row rows[] = {
		{ VS::SHADER_SPATIAL, "vertex", "VERTEX", Table::TYPE_VEC3, false },
		{ VS::SHADER_SPATIAL, "fragment", "VERTEX", Table::TYPE_VEC3, true },
		{ VS::SHADER_CANVAS_ITEM, "vertex", "VERTEX", Table::TYPE_VEC2, false },
		{ VS::SHADER_SPATIAL, "light", "LIGHT", Table::TYPE_VEC3, true },
		{ VS::SHADER_CANVAS_ITEM, "light", "LIGHT", Table::TYPE_VEC4, false },
		{ VS::SHADER_CANVAS_ITEM, "light", "LIGHT_COLOR", Table::TYPE_VEC4, false },
		{ VS::SHADER_SPATIAL, "fragment", "SCREEN_TEXTURE", Table::TYPE_SAMPLER2D, false },
		{ VS::SHADER_SPATIAL, "fragment", "DEPTH_TEXTURE", Table::TYPE_SAMPLER2D, false },
		{ VS::SHADER_CANVAS_ITEM, "fragment", "SCREEN_TEXTURE", Table::TYPE_SAMPLER2D, true },
		{ VS::SHADER_CANVAS_ITEM, "fragment", "NORMAL_TEXTURE", Table::TYPE_SAMPLER2D, true },
		{ VS::SHADER_SPATIAL, "fragment", "COLOR", Table::TYPE_VEC4, true },
		{ VS::SHADER_CANVAS_ITEM, "fragment", "COLOR", Table::TYPE_VEC4, false },
		{ VS::SHADER_SPATIAL, "vertex", "MODELVIEW_MATRIX", Table::TYPE_MAT4, false },
		{ VS::SHADER_SPATIAL, "fragment", "WORLD_MATRIX", Table::TYPE_MAT4, true },
		{ VS::SHADER_SPATIAL, "vertex", "OUTPUT_IS_SRGB", Table::TYPE_BOOL, true },
		{ VS::SHADER_SPATIAL, "vertex", "INSTANCE_ID", Table::TYPE_INT, true },
		{ VS::SHADER_PARTICLES, "vertex", "ACTIVE", Table::TYPE_BOOL, false },
		{ VS::SHADER_PARTICLES, "vertex", "RESTART", Table::TYPE_BOOL, true },
		{ VS::SHADER_PARTICLES, "vertex", "NUMBER", Table::TYPE_UINT, true },
		{ VS::SHADER_PARTICLES, "vertex", "TRANSFORM", Table::TYPE_MAT4, false },
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(std::string(r.function) + " " + r.name);
		const Table::ShaderBuiltinInfo *info = find(r.mode, r.function, r.name);
		ASSERT_NE(info, nullptr);
		EXPECT_EQ(int(info->type), int(r.type));
		EXPECT_EQ(info->constant, r.constant);
	}
	// The two misses differ: the canvas item fragment function exists without this built-in, while
	// particles have no fragment function at all, so both ways for find to return null are used.
	EXPECT_EQ(find(VS::SHADER_CANVAS_ITEM, "fragment", "DEPTH_TEXTURE"), nullptr);
	EXPECT_EQ(find(VS::SHADER_PARTICLES, "fragment", "COLOR"), nullptr);
}

TEST_F(ShaderBuiltinTableTest, RenderModesKeepTheirInsertionOrder) {
	const Vector<StringName> &spatial = table->get_modes(VS::SHADER_SPATIAL);
	const Vector<StringName> &canvas = table->get_modes(VS::SHADER_CANVAS_ITEM);
	const Vector<StringName> &particles = table->get_modes(VS::SHADER_PARTICLES);
	// The sizes are asserted because the lines below index up to the last element.
	ASSERT_EQ(spatial.size(), 30);
	ASSERT_EQ(canvas.size(), 9);
	ASSERT_EQ(particles.size(), 3);
	EXPECT_EQ(spatial[0], StringName("blend_mix"));
	EXPECT_EQ(spatial[12], StringName("unshaded"));
	EXPECT_EQ(spatial[29], StringName("vertex_lighting"));
	EXPECT_EQ(canvas[0], StringName("skip_vertex_transform"));
	EXPECT_EQ(canvas[1], StringName("blend_mix"));
	EXPECT_EQ(canvas[8], StringName("light_only"));
	EXPECT_EQ(particles[2], StringName("keep_data"));

	std::vector<std::string> types;
	// A Set is walked in sorted order, so the expected names are alphabetical and say nothing
	// about the order of insertion.
	for (const Set<String>::Element *e = table->get_types().front(); e; e = e->next()) {
		types.push_back(e->get().utf8().get_data());
	}
	EXPECT_EQ(types, (std::vector<std::string>{ "canvas_item", "particles", "spatial" }));
}

TEST(ShaderBuiltinTableLifetime, ServerRegistrationMakesItAndCleanupDeletesIt) {
	// Holds only if earlier tests freed their table, as TearDown does; with one left over, the
	// check after registration would prove nothing.
	ASSERT_EQ(ShaderBuiltinTable::get_singleton(), nullptr);
	register_server_types();
	ShaderBuiltinTable *table = ShaderBuiltinTable::get_singleton();
	ASSERT_NE(table, nullptr);
	EXPECT_EQ(table->get_modes(VS::SHADER_CANVAS_ITEM).size(), 9);
	// The table is deleted here, so the local pointer is not used after this line.
	unregister_server_types();
	// Clears the server-feature callback held by the OS singleton, so later tests start without
	// one.
	OS::get_singleton()->set_has_server_feature_callback(nullptr);
	EXPECT_EQ(ShaderBuiltinTable::get_singleton(), nullptr);
}

} // namespace
