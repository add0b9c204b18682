// Image reached by name: the methods, defaults, constants and property that the class
// registry holds, and an image stored through a resource file.

#include <gtest/gtest.h>

#include <vector>

#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/image.h"
#include "core/io/resource_format_binary.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/method_bind.h"
#include "core/project_settings.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

// Copies the whole buffer out while the read access is held, so EXPECT_EQ can compare two images
// byte by byte even after either one changes.
std::vector<uint8_t> bytes_in(const Ref<Image> &p_image) {
	PoolVector<uint8_t> data = p_image->get_data();
	PoolVector<uint8_t>::Read r = data.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + data.size());
}

Ref<Image> make_image() {
	Ref<Image> image;
	image.create_new();
	return image;
}

} // namespace

TEST(ImageBind, MethodsAndTheirDefaults) {
	make_image(); // the first image registers the class
	List<MethodSignature> methods;
	// The last argument leaves out inherited methods, so the count covers only what Image itself
	// binds and changes with each method added or removed.
	ClassDB::get_method_list("Image", &methods, true);
	EXPECT_EQ(methods.size(), 56);
	const char *names[] = { "get_width", "get_size", "convert", "resize_to_po2", "resize", "expand_x2_hq2x", "create_from_data",
		"save_exr", "compress", "rgbe_to_srgb", "bumpmap_to_normalmap", "blend_rect_mask", "get_rect", "copy_from", "_set_data",
		"_get_data", "get_pixelv", "set_pixel", "load_bmp_from_buffer" };
	for (const char *name : names) {
		EXPECT_NE(ClassDB::get_method("Image", name), nullptr) << name;
	}
	// This one exists in C++ but is not bound; by name it is reached only through copy_from.
	EXPECT_EQ(ClassDB::get_method("Image", "copy_internals_from"), nullptr);

	struct Default {
		const char *method;
		int arguments;
		// Position in the full argument list from zero, not among the defaults: resize takes 3
		// arguments and its default sits at 2.
		int index;
		Variant value;
	} defaults[] = {
		{ "resize", 3, 2, Variant(1) },
		{ "resize_to_po2", 2, 0, Variant(false) },
		{ "resize_to_po2", 2, 1, Variant(1) },
		{ "generate_mipmaps", 1, 0, Variant(false) },
		{ "save_exr", 2, 1, Variant(false) },
		{ "bumpmap_to_normalmap", 1, 0, Variant(1.0f) },
	};
	for (const Default &d : defaults) {
		MethodBind *bind = ClassDB::get_method("Image", d.method);
		// Stops the test here, since bind is dereferenced next.
		ASSERT_NE(bind, nullptr);
		EXPECT_EQ(bind->get_argument_count(), d.arguments) << d.method;
		const Variant value = bind->get_default_argument(d.index);
		EXPECT_EQ(value.get_type(), d.value.get_type()) << d.method;
		EXPECT_EQ(value, d.value) << d.method;
	}
	EXPECT_EQ(ClassDB::get_method("Image", "compress")->get_default_arguments().size(), 0);
	// The table only compares against whatever type Variant(1.0f) takes; this pins that type to
	// REAL.
	EXPECT_EQ(ClassDB::get_method("Image", "bumpmap_to_normalmap")->get_default_argument(0).get_type(), Variant::REAL);
}

TEST(ImageBind, ConstantsWithoutEnums) {
	// The image is dropped at once; the call keeps this test working when it runs alone or first.
	make_image();
	List<String> constants;
	ClassDB::get_integer_constant_list("Image", &constants, true);
	ASSERT_EQ(constants.size(), 56);
	bool ok = false;
	EXPECT_EQ(ClassDB::get_integer_constant("Image", "FORMAT_RGBA8", &ok), 5);
	EXPECT_TRUE(ok);
	EXPECT_EQ(ClassDB::get_integer_constant("Image", "FORMAT_MAX"), 37);
	EXPECT_EQ(ClassDB::get_integer_constant("Image", "INTERPOLATE_LANCZOS"), 4);
	EXPECT_EQ(ClassDB::get_integer_constant("Image", "MAX_HEIGHT"), 16384);
	// ok is still true from the lookup of FORMAT_RGBA8, so a false afterwards shows that the
	// failed lookup wrote to it.
	ClassDB::get_integer_constant("Image", "COMPRESS_BPTC", &ok);
	EXPECT_FALSE(ok);
	List<StringName> in_enum;
	// The constants are bound as plain integers, so the enum name has nothing listed under it.
	ClassDB::get_enum_constants("Image", "Format", &in_enum);
	EXPECT_EQ(in_enum.size(), 0);
}

TEST(ImageBind, DataPropertyAndCallsByName) {
	Ref<Image> image = make_image();
	List<PropertyInfo> properties;
	image->get_property_list(&properties);
	const PropertyInfo *data = nullptr;
	bool category = false;
	for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
		if (e->get().name == "data") {
			// Points into the list's own element, so properties must stay alive and unchanged
			// while data is used.
			data = &e->get();
		}
		category = category || (e->get().name == "Image" && e->get().usage == PROPERTY_USAGE_CATEGORY);
	}
	ASSERT_NE(data, nullptr);
	EXPECT_TRUE(category);
	EXPECT_EQ(data->type, Variant::DICTIONARY);
	// Exact equality, not a bit test: the property is saved with the resource but carries no
	// editor flag.
	EXPECT_EQ(data->usage, uint32_t(PROPERTY_USAGE_STORAGE));

	// Two arguments resize bilinearly; po2 without arguments is not square.
	image->call("create", 2, 1, false, int(Image::FORMAT_L8));
	image->call("lock");
	image->call("set_pixel", 1, 0, Color(1, 1, 1));
	image->call("unlock");
	image->call("resize", 4, 1);
	Ref<Image> reference = make_image();
	reference->create(2, 1, false, Image::FORMAT_L8);
	// The image created by name never writes pixel (0, 0), so the byte comparison also requires
	// create to leave it black.
	reference->fill(Color(0, 0, 0));
	reference->lock();
	reference->set_pixel(1, 0, Color(1, 1, 1));
	reference->unlock();
	reference->resize(4, 1, Image::INTERPOLATE_BILINEAR);
	EXPECT_EQ(bytes_in(image), bytes_in(reference));
	image->call("resize_to_po2");
	// 4 and 1 are both powers of two already, so the size stays; a square result would be 4 by 4.
	EXPECT_EQ(image->get_size(), Vector2(4, 1));

	// copy_from runs copy_internals_from: the buffer is shared.
	Ref<Image> copy = make_image();
	copy->call("copy_from", Variant(image));
	EXPECT_EQ(copy->get_data().read().ptr(), image->get_data().read().ptr());
	EXPECT_EQ(int(copy->call("get_format")), int(Image::FORMAT_L8));

	// Script points that name no pixel are refused, not converted.
	ReportCapture capture;
	// Locked first, so that the single report counted below comes from the point and not from a
	// missing lock.
	image->call("lock");
	const Color got = image->call("get_pixelv", Vector2(1e30f, 0));
	image->call("unlock");
	EXPECT_EQ(got, Color());
	EXPECT_EQ(capture.count(), 1u);
	// A NaN width makes every ordered comparison false, so a plain range check could let it
	// through; the count must go from 1 to 2.
	image->call("blit_rect", Variant(copy), Rect2(0, 0, NAN, 1), Vector2(0, 0));
	EXPECT_EQ(capture.count(), 2u);
}

namespace {

class ImageStoredTest : public ::testing::Test {
protected:
	TempDir dir;
	ProjectSettings *settings = nullptr;
	Ref<ResourceFormatLoaderBinary> loader;
	Ref<ResourceFormatSaverBinary> saver;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		settings->set_resource_path(dir.path().c_str());
		loader.create_new();
		saver.create_new();
		ResourceLoader::add_resource_format_loader(loader);
		ResourceSaver::add_resource_format_saver(saver);
	}

	// Unregisters both formats, then drops the fixture's references here, because member
	// destructors would run only after settings is freed.
	void TearDown() override {
		ResourceLoader::remove_resource_format_loader(loader);
		ResourceSaver::remove_resource_format_saver(saver);
		loader.unref();
		saver.unref();
		ClassDB::cleanup_defaults();
		free_object(settings);
	}
};

} // namespace

TEST_F(ImageStoredTest, BinaryResourceGivesTheSameBytesBack) {
	Ref<Image> image = make_image();
	image->create(5, 3, false, Image::FORMAT_RGBA8);
	image->lock();
	for (int y = 0; y < 3; y++) {
		for (int x = 0; x < 5; x++) {
			// Red steps by 0.25 along x and green by 0.5 along y, so no two of the 15 pixels match
			// and a swapped row or column would show. Alpha falls from 1 to 0.5.
			image->set_pixel(x, y, Color(x / 4.0f, y / 2.0f, 0.5f, 1.0f - x / 8.0f));
		}
	}
	image->unlock();
	// Done before saving so that the stored buffer holds the smaller levels too, and the final
	// comparison covers them.
	image->generate_mipmaps();
	ASSERT_EQ(ResourceSaver::save("res://picture.res", image), OK);
	// The last argument bypasses the resource cache, so the bytes come from the file and not from
	// the image still in memory.
	Ref<Image> back = ResourceLoader::load("res://picture.res", "", true);
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(back->get_size(), image->get_size());
	EXPECT_EQ(back->get_format(), Image::FORMAT_RGBA8);
	EXPECT_TRUE(back->has_mipmaps());
	EXPECT_EQ(bytes_in(back), bytes_in(image));
}
