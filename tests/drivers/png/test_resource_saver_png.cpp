/*
 * Saves a small generated picture through the PNG saver and reads it back to check that the pixels
 * survive. Each test runs with a dummy rasterizer and its own visual server, which the textures
 * need. Pixels go from picture() into an ImageTexture or straight from an Image, then to a file or
 * byte array, and are compared with a reference. Constructing a saver also sets static function
 * pointers on Image, state that outlasts the test that made it.
 */
#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/io/resource_saver.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "drivers/png/resource_saver_png.h"
#include "scene/resources/texture.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/io/image_file_checks.h"
#include "tests/test_utils.h"

namespace {

// The first saver made registers its class's methods, which stay for the process: no leak
// of a test.
class PngSaverEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<Image>();
		Ref<ResourceSaverPNG> saver;
		saver.create_new();
	}
};

// Runs during static initialization, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object and deletes it.
const ::testing::Environment *const png_saver_environment = ::testing::AddGlobalTestEnvironment(new PngSaverEnvironment);

class PngSaverTest : public ::testing::Test {
protected:
	VisualServer *vs = nullptr;

	// The dummy rasterizer is made current before the server is created and started.
	void SetUp() override {
		ClassDB::register_class<Image>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<ImageTexture>();
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
	}

	void TearDown() override {
		vs->finish();
		free_object(vs);
	}

	// The first create is only there to size the byte array: 9 * 4 pixels of 4 bytes give 144.
	// Byte i becomes i * 7 + 1 modulo 256, so byte 36 is 253 and byte 37 wraps to 4. Alpha varies
	// too, and every call yields equal pixels, so a fresh picture can serve as the reference.
	static Ref<Image> picture() {
		Ref<Image> image;
		image.create_new();
		image->create(9, 4, false, Image::FORMAT_RGBA8);
		PoolVector<uint8_t> data = image->get_data();
		for (int i = 0; i < data.size(); i++) {
			data.set(i, uint8_t(i * 7 + 1));
		}
		image->create(9, 4, false, Image::FORMAT_RGBA8, data);
		return image;
	}
};

// An ImageTexture is written as its image; PIL reads the same pixels back.
TEST_F(PngSaverTest, SavesImageTexturesAsPngFiles) {
	TempDir dir;
	Ref<ResourceSaverPNG> saver;
	saver.create_new();
	Ref<ImageTexture> texture;
	texture.create_new();
	texture->create_from_image(picture());
	EXPECT_TRUE(saver->recognize(texture));
	List<String> extensions;
	saver->get_recognized_extensions(texture, &extensions);
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(extensions.front()->get(), "png");

	ASSERT_EQ(saver->save(String::utf8((dir / "t.png").c_str()), texture), OK);
	EXPECT_EQ(pil_pixels(dir, "t.png", "RGBA"), image_bytes(picture()));
}

// Only ImageTextures, and only those with pixels; the class identity is the base's.
TEST_F(PngSaverTest, RefusesWhatIsNoImageTextureOrHasNoWidth) {
	Ref<ResourceSaverPNG> saver;
	saver.create_new();
	EXPECT_EQ(saver->get_class(), "ResourceFormatSaver");
	const Ref<Image> image = picture();
	EXPECT_FALSE(saver->recognize(image));
	EXPECT_FALSE(saver->recognize(Ref<Resource>()));
	List<String> extensions;
	saver->get_recognized_extensions(image, &extensions);
	EXPECT_EQ(extensions.size(), 0);
	{
		ReportCapture capture;
		// The directory does not exist either, so this error code shows that the type is checked
		// before the file is opened.
		EXPECT_EQ(saver->save("/nonexistent/x.png", image), ERR_INVALID_PARAMETER);
		EXPECT_TRUE(capture.has_condition("Condition \"!texture.is_valid()\" is true. Returned: ERR_INVALID_PARAMETER"));
	}
	// A valid texture that was never given an image passes the first check and is stopped by the
	// width check.
	Ref<ImageTexture> empty;
	empty.create_new();
	ReportCapture capture;
	EXPECT_EQ(saver->save("/nonexistent/x.png", empty), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(capture.has_condition("Condition \"!texture->get_width()\" is true. Returned: ERR_INVALID_PARAMETER"));
}

// The constructor installs Image's save hooks: files and byte arrays of PNG, and a path
// that cannot be opened gives the open's error.
TEST_F(PngSaverTest, InstallsImagesSaveHooks) {
	// Savers made earlier have already set these hooks. Clearing them proves that this constructor
	// sets them.
	Image::_png_saver_func = nullptr;
	Image::_png_buffer_saver_func = nullptr;
	Ref<ResourceSaverPNG> saver;
	saver.create_new();
	EXPECT_EQ(Image::_png_saver_func, &ResourceSaverPNG::save_image);
	EXPECT_EQ(Image::_png_buffer_saver_func, &ResourceSaverPNG::save_image_to_buffer);

	TempDir dir;
	const Ref<Image> image = picture();
	ASSERT_EQ(image->save_png(String::utf8((dir / "i.png").c_str())), OK);
	const PoolVector<uint8_t> bytes = image->save_png_to_buffer();
	// Both routes must give identical bytes, so decoding the buffer below vouches for the file as
	// well.
	EXPECT_EQ(dir.read("i.png"), std::string(reinterpret_cast<const char *>(bytes.read().ptr()), size_t(bytes.size())));
	const Ref<Image> back = load_mem_png(bytes.read().ptr(), bytes.size());
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(image_bytes(back), image_bytes(image));

	ReportCapture capture;
	EXPECT_NE(image->save_png("/nonexistent/dir/i.png"), OK);
	EXPECT_TRUE(capture.has_condition("Condition \"err\" is true. Returned: err"));
	Ref<Image> nothing;
	nothing.create_new();
	// An image without pixels cannot be encoded, and the buffer route can signal that only by an
	// empty array and a report.
	EXPECT_EQ(ResourceSaverPNG::save_image_to_buffer(nothing).size(), 0);
	EXPECT_TRUE(capture.has_condition("Condition \"err\" is true. Returned: PoolVector<uint8_t>()"));
}

} // namespace
