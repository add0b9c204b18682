#ifndef ZARVO_TESTS_TEXTURE_FILE_TEST_SUPPORT_H
#define ZARVO_TESTS_TEXTURE_FILE_TEST_SUPPORT_H

// Shared by the texture file tests: little-endian file bytes written by hand, a visual
// server on the dummy back end for the textures the loaders make, and loading bytes
// through a loader from a scratch file.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/print_string.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/resources/texture.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/test_utils.h"

struct FileBytes {
	std::vector<uint8_t> bytes;

	FileBytes &u8(uint8_t p_value) {
		bytes.push_back(p_value);
		return *this;
	}
	FileBytes &u16(uint32_t p_value) {
		return u8(uint8_t(p_value)).u8(uint8_t(p_value >> 8));
	}
	FileBytes &u32(uint32_t p_value) {
		return u16(p_value & 0xffff).u16(p_value >> 16);
	}
	FileBytes &text(const char *p_text) {
		while (*p_text) {
			u8(uint8_t(*p_text++));
		}
		return *this;
	}
	FileBytes &fill(size_t p_count, uint8_t p_value) {
		bytes.insert(bytes.end(), p_count, p_value);
		return *this;
	}
};

inline std::vector<uint8_t> image_bytes(const Ref<Image> &p_image) {
	const PoolVector<uint8_t> data = p_image->get_data();
	PoolVector<uint8_t>::Read r = data.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + data.size());
}

// Collects the plain output lines printed while it lives.
class OutputCapture {
public:
	std::vector<std::string> lines;

	OutputCapture() {
		entry.printfunc = [](void *p_self, const String &p_line, bool p_error) {
			if (!p_error) {
				static_cast<OutputCapture *>(p_self)->lines.push_back(p_line.utf8().get_data());
			}
		};
		entry.userdata = this;
		add_print_handler(&entry);
	}
	~OutputCapture() { remove_print_handler(&entry); }

private:
	PrintHandlerEntry entry;
};

class TextureFileTest : public ::testing::Test {
protected:
	VisualServer *vs = nullptr;

	static void SetUpTestSuite() {
		if (!ClassDB::class_exists("ImageTexture")) {
			ClassDB::register_virtual_class<VisualServer>();
			ClassDB::register_virtual_class<VisualServerRaster>();
			ClassDB::register_class<Image>();
			ClassDB::register_virtual_class<Texture>();
			ClassDB::register_class<ImageTexture>();
		}
	}

	void SetUp() override {
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
	}

	void TearDown() override {
		vs->finish();
		free_object(vs);
	}

	// The bytes as a scratch file with the given extension, loaded by p_loader by path.
	Ref<Resource> load_bytes(ResourceFormatLoader &p_loader, const FileBytes &p_file, const char *p_extension, Error *r_error) {
		std::string path = std::string("/tmp/zarvo_texture_file_") + std::to_string(getpid()) + "." + p_extension;
		FILE *out = fopen(path.c_str(), "wb");
		EXPECT_NE(out, nullptr);
		if (!out) {
			return Ref<Resource>();
		}
		fwrite(p_file.bytes.data(), 1, p_file.bytes.size(), out);
		fclose(out);
		RemovedAtScopeEnd remove{ path };
		return p_loader.load(String::utf8(path.c_str()), String(), r_error);
	}
};

#endif // ZARVO_TESTS_TEXTURE_FILE_TEST_SUPPORT_H
