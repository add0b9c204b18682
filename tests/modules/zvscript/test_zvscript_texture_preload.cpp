/*
 * Checks that preloading a PNG path with no file behind it still gives a script a usable texture
 * on the dummy rasterizer. The environment registers the classes once, before the test runs. The
 * test then sets up a visual server and the dummy loader, parses a short script, and reads the
 * texture out of the constant in the parse tree.
 */
#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/os/memory.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/dummy/texture_loader_dummy.h"
#include "modules/zvscript/zvscript_parser.h"
#include "scene/resources/texture.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/modules/zvscript/zvscript_test_environment.h"

typedef ZVScriptParser P;

namespace {

// Class records and the language's tables are made once for the whole run.
class TexturePreloadEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ZVScriptTestEnvironment::ensure();
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_virtual_class<VisualServerRaster>();
		ClassDB::register_class<Image>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<ImageTexture>();
		Ref<ResourceFormatDummyTexture> loader;
		loader.create_new();
	}
};

// The initializer runs before main(), early enough for gtest to call SetUp() ahead of the tests.
// Gtest owns the environment and deletes it.
const ::testing::Environment *const texture_preload_environment =
		::testing::AddGlobalTestEnvironment(new TexturePreloadEnvironment);

// A script that preloads an image file on the headless runtime gets the placeholder
// texture, whether or not the file exists.
TEST(ZVScriptTexturePreload, AMissingPngPreloadsAsAnEightByEightTexture) {
	RasterizerDummy::make_current();
	VisualServer *vs = new_object<VisualServerRaster>();
	Ref<ResourceFormatDummyTexture> loader;
	loader.create_new();
	ResourceLoader::add_resource_format_loader(loader);
	{
		// This scope destroys the parser before the loader is removed and the visual server freed.
		ZVScriptParser parser;
		String source;
		source.parse_utf8("const T = preload(\"res://no/such/icon.png\")\nvar w = T.get_width()\n");
		ASSERT_EQ(parser.parse(source, "res://"), OK) << String(parser.get_error()).utf8().get_data();
		const P::ClassNode *tree = static_cast<const P::ClassNode *>(parser.get_parse_tree());
		const P::Node *expression = tree->constant_expressions["T"].expression;
		// Parsing has already turned the preload() call into its value. The cast to ConstantNode
		// below relies on this check.
		ASSERT_EQ(expression->type, P::Node::TYPE_CONSTANT);
		Object *object = static_cast<const P::ConstantNode *>(expression)->value;
		Texture *texture = Object::cast_to<Texture>(object);
		ASSERT_NE(texture, nullptr);
		EXPECT_EQ(texture->get_class(), "ImageTexture");
		EXPECT_EQ(texture->get_width(), 8);
		EXPECT_EQ(texture->get_height(), 8);
		EXPECT_EQ(texture->get_flags(), 7u);
	}
	ResourceLoader::remove_resource_format_loader(loader);
	loader.unref();
	free_object(vs);
}

} // namespace
