#ifndef ZARVO_TESTS_IMAGE_FILE_CHECKS_H
#define ZARVO_TESTS_IMAGE_FILE_CHECKS_H

// Shared by the image loader tests: files through one loader, pixels as bytes, and the
// system's tools (python3-pil, ImageMagick, the WebP and SVG tools) writing fixtures and
// reading what the engine wrote.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/image.h"
#include "core/io/image_loader.h"
#include "core/os/file_access.h"
#include "tests/core/io/outside_tool.h"
#include "tests/core/os/temp_dir.h"
#include "tests/core/python_runner.h"

inline std::vector<uint8_t> image_bytes(const Ref<Image> &p_image) {
	const PoolVector<uint8_t> data = p_image->get_data();
	PoolVector<uint8_t>::Read r = data.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + data.size());
}

inline std::string as_string(const std::vector<uint8_t> &p_bytes) {
	return std::string(p_bytes.begin(), p_bytes.end());
}

// The file at p_path through p_loader alone, into p_image. ERR_CANT_OPEN when the file is
// not there.
inline Error load_image_file(ImageFormatLoader &p_loader, const std::string &p_path, Ref<Image> p_image, bool p_force_linear = false,
		float p_scale = 1.0f) {
	FileAccess *f = FileAccess::open(String::utf8(p_path.c_str()), FileAccess::READ);
	if (!f) {
		return ERR_CANT_OPEN;
	}
	const Error err = p_loader.load_image(p_image, f, p_force_linear, p_scale);
	free_object(f);
	return err;
}

// Runs a shell command in p_dir; fails the test with its output when it fails.
inline void run_tool(const TempDir &p_dir, const std::string &p_command) {
	std::string output;
	ASSERT_TRUE(run_outside_tool(p_dir, p_command, output)) << p_command << "\n" << output;
}

// Runs a python3-pil script in p_dir (its first argument).
inline std::string run_pil(const TempDir &p_dir, const std::string &p_script) {
	std::string output;
	const std::string script = "import sys, os\nos.chdir(" + std::string("'") + p_dir.path() + "')\nfrom PIL import Image\n" + p_script;
	EXPECT_TRUE(run_python(script, "", output)) << p_script;
	return output;
}

// The pixels of an image file as PIL reads them, converted to p_mode ("RGBA", "LA"...).
inline std::vector<uint8_t> pil_pixels(const TempDir &p_dir, const std::string &p_name, const std::string &p_mode) {
	const std::string hex = run_pil(p_dir, "sys.stdout.write(Image.open('" + p_name + "').convert('" + p_mode + "').tobytes().hex())\n");
	std::vector<uint8_t> out;
	for (size_t i = 0; i + 1 < hex.size(); i += 2) {
		out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
	}
	return out;
}

#endif // ZARVO_TESTS_IMAGE_FILE_CHECKS_H
