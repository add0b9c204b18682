// Textures fed from outside: a camera texture answers from its feed, found by id on every
// query, and an external texture owns a server texture with a settable size.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/resources/texture.h"
#include "servers/camera_server.h"
#include "servers/visual/visual_server_raster.h"

namespace {

// Registers each base class before the classes derived from it: VisualServer before
// VisualServerRaster, and Texture before the two texture classes.
class CameraTextureClasses : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_virtual_class<VisualServerRaster>();
		ClassDB::register_class<Image>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<CameraTexture>();
		ClassDB::register_class<ExternalTexture>();
		ClassDB::register_class<CameraServer>();
		ClassDB::register_class<CameraFeed>();
	}
};

const ::testing::Environment *const camera_texture_classes = ::testing::AddGlobalTestEnvironment(new CameraTextureClasses);

// Collects printed lines for as long as it is in scope. The registered entry points back at this
// object, so it must stay at one address; the destructor removes the handler before the entry
// disappears.
struct ActivationLines {
	PrintHandlerEntry entry;
	std::vector<std::string> lines;
	static void handler(void *p_self, const String &p_string, bool) {
		static_cast<ActivationLines *>(p_self)->lines.push_back(p_string.utf8().get_data());
	}
	ActivationLines() {
		entry.printfunc = handler;
		entry.userdata = this;
		add_print_handler(&entry);
	}
	~ActivationLines() { remove_print_handler(&entry); }
};

// The dummy rasterizer is made current before the visual server is created, and the camera server
// comes last. TearDown goes in reverse. References held as locals in a test body are released
// before TearDown, while both servers still exist.
class CameraExternalTextureTest : public ::testing::Test {
protected:
	VisualServer *vs = nullptr;
	CameraServer *cameras = nullptr;

	void SetUp() override {
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
		cameras = new_object<CameraServer>();
	}
	void TearDown() override {
		free_object(cameras);
		vs->finish();
		free_object(vs);
	}
};

} // namespace

TEST_F(CameraExternalTextureTest, ACameraTextureFollowsItsFeed) {
	Ref<CameraTexture> texture;
	texture.create_new();
	EXPECT_FALSE(texture->get_rid().is_valid());
	EXPECT_EQ(texture->get_size(), Size2(0, 0));
	EXPECT_FALSE(texture->get_camera_active());
	// Activating with no feed assigned must be harmless; the checks above show that such a texture
	// has no id and zero size.
	texture->set_camera_active(true);

	Ref<CameraFeed> feeds[3];
	for (Ref<CameraFeed> &feed : feeds) {
		feed.create_new();
		cameras->add_feed(feed);
	}
	Ref<CameraFeed> feed = feeds[2];
	// The feeds get ids in the order they were added, starting at 1. The literal 3 assigned to the
	// texture below relies on this.
	ASSERT_EQ(feed->get_id(), 3);
	feed->set_name("Back");
	feed->allocate_texture(640, 480, Image::FORMAT_RGB8, VisualServer::TEXTURE_TYPE_2D, CameraFeed::FEED_RGB);

	// Set by property name, so the registered property is tested along with its setter.
	texture->set("camera_feed_id", 3);
	EXPECT_EQ(texture->get_width(), 640);
	EXPECT_EQ(texture->get_height(), 480);
	EXPECT_EQ(texture->get_size(), Size2(640, 480));
	EXPECT_EQ(texture->get_rid(), feed->get_texture(0));
	texture->set_which_feed(CameraServer::FEED_CBCR_IMAGE);
	EXPECT_EQ(texture->get_rid(), feed->get_texture(1));
	// An index past the feed's two images shows nothing.
	for (int which : { -1, 2, 1000 }) {
		texture->set_which_feed(which);
		EXPECT_FALSE(texture->get_rid().is_valid()) << which;
	}
	texture->set_flags(7);
	EXPECT_EQ(texture->get_flags(), 0u);
	EXPECT_FALSE(texture->has_alpha());

	ActivationLines lines;
	texture->set("camera_is_active", true);
	// A second activation of a feed that is already active prints nothing, hence the single
	// expected line.
	texture->set_camera_active(true);
	EXPECT_TRUE(bool(texture->get("camera_is_active")));
	EXPECT_EQ(lines.lines, (std::vector<std::string>{ "Activate Back" }));

	// The local reference keeps the feed object alive, so the texture goes blank because the
	// camera server no longer finds the id, not because the feed was destroyed.
	cameras->remove_feed(feed);
	EXPECT_FALSE(texture->get_rid().is_valid());
	EXPECT_EQ(texture->get_width(), 0);
}

TEST_F(CameraExternalTextureTest, AnExternalTextureKeepsOnlyPositiveSizes) {
	Ref<ExternalTexture> texture;
	texture.create_new();
	ASSERT_TRUE(texture->get_rid().is_valid());
	EXPECT_EQ(texture->get_size(), Size2(1, 1));
	EXPECT_EQ(texture->get_width(), 1);
	EXPECT_TRUE(texture->has_alpha());
	EXPECT_EQ(vs->texture_get_format(texture->get_rid()), Image::FORMAT_RGBA8);
	EXPECT_EQ(texture->get_external_texture_id(), 0);

	const float nan = std::numeric_limits<float>::quiet_NaN();
	// One bad component rejects the whole size: (0, 5) does not even store its valid height.
	for (const Size2 &ignored : { Size2(0, 5), Size2(-1, -1), Size2(nan, 2) }) {
		texture->set_size(ignored);
		EXPECT_EQ(texture->get_size(), Size2(1, 1));
	}
	texture->set("size", Size2(2.9f, 3.9f));
	// The fractional size is kept as given, and truncation happens in the integer getters: 2.9
	// gives width 2 and 3.9 gives height 3.
	EXPECT_EQ(texture->get_size(), Size2(2.9f, 3.9f));
	EXPECT_EQ(texture->get_width(), 2);
	EXPECT_EQ(texture->get_height(), 3);
}
