// The viewer's eye offsets and off-axis frustum bounds recomputed outside, in numpy's
// float32 with the same narrowing steps, for the default viewer and odd ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "main/input_default.h"
#include "modules/mobile_vr/mobile_vr_interface.h"
#include "servers/arvr_server.h"
#include "tests/core/python_runner.h"

namespace {

// Each input line holds seven numbers and yields five: the eye offset, then the left, right,
// bottom and top bounds of the left eye's frustum. In the script float() widens to double and
// f32() narrows, so moving either one can change the last bit and break the exact comparisons. The
// default viewer gives 0.03, -0.07578125, 0.06015625, -0.06796875 and 0.06796875. Results are
// printed as hexadecimal floats, which lose nothing.
const char *const VIEWER_MODEL = R"PY(
import sys
import numpy as np
f32 = np.float32
for line in sys.stdin:
    iod, width, lens, over, aspect, near, scale = (f32(float(v)) for v in line.split())
    half = f32(float(iod) * 0.01 * 0.5 * float(scale))
    f1 = f32((float(iod) * 0.5) / float(lens))
    f2 = f32((float(f32(width - iod)) * 0.5) / float(lens))
    f3 = f32((float(width) * 0.25) / float(lens))
    add = f32(float(f32(f1 + f2)) * (float(over) - 1.0) * 0.5)
    f1 = f32(f1 + add)
    f2 = f32(f2 + add)
    f3 = f32(f32(f3 * over) / aspect)
    vals = [half, f32(-f2 * near), f32(f1 * near), f32(-f3 * near), f32(f3 * near)]
    print(" ".join(float(v).hex() for v in vals))
)PY";

class ViewerModelClasses : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<ARVRServer>();
		ClassDB::register_virtual_class<ARVRInterface>();
		ClassDB::register_class<MobileVRInterface>();
	}
};

const ::testing::Environment *const viewer_model_classes = ::testing::AddGlobalTestEnvironment(new ViewerModelClasses);

} // namespace

TEST(MobileVRNumpyTest, EyesAndFrustaMatchAFloat32Model) {
	if (!python_available()) {
		GTEST_SKIP() << "python3 with numpy is not installed";
	}
	const struct {
		float iod, width, lens, over, aspect, near, scale;
	} viewers[] = { { 6.0f, 14.5f, 4.0f, 1.5f, 1.0f, 0.05f, 1.0f }, { 6.3f, 13.1f, 4.7f, 1.3f, 1.7777f, 0.1f, 2.0f },
		{ 5.9f, 15.2f, 3.3f, 1.0f, 0.5625f, 0.01f, 0.37f }, { 7.1f, 24.0f, 9.9f, 2.0f, 2.333f, 1.5f, 13.0f } };
	std::ostringstream input;
	// Nine significant digits are enough for a float to survive the trip through text unchanged.
	input.precision(9);
	for (const auto &v : viewers) {
		input << v.iod << " " << v.width << " " << v.lens << " " << v.over << " " << v.aspect << " " << v.near << " " << v.scale << "\n";
	}
	std::string output;
	// One Python run serves all viewers, so the loop below must read the lines in the order they
	// were written.
	ASSERT_TRUE(run_python(VIEWER_MODEL, input.str(), output)) << output;
	std::istringstream lines(output);

	ARVRServer *server = new_object<ARVRServer>();
	Ref<MobileVRInterface> vr;
	vr.create_new();
	// Without this the eye transform would pass the camera through and its x would stay 0.
	vr->initialize();
	for (const auto &v : viewers) {
		std::string hex[5];
		for (std::string &h : hex) {
			lines >> h;
		}
		float model[5];
		for (int i = 0; i < 5; i++) {
			// The values are read as words first because strtof understands hexadecimal floats,
			// which stream extraction may not.
			model[i] = std::strtof(hex[i].c_str(), nullptr);
		}
		vr->set_iod(v.iod);
		vr->set_display_width(v.width);
		vr->set_display_to_lens(v.lens);
		vr->set_oversample(v.over);
		server->set_world_scale(v.scale);
		EXPECT_EQ(vr->get_transform_for_eye(ARVRInterface::EYE_RIGHT, Transform()).origin.x, model[0]) << v.iod;
		CameraMatrix expected;
		// The model has already multiplied the bounds by the near distance, so they go in as they
		// are.
		expected.set_frustum(model[1], model[2], model[3], model[4], v.near, 100.0f);
		const CameraMatrix left = vr->get_projection_for_eye(ARVRInterface::EYE_LEFT, v.aspect, v.near, 100.0f);
		for (int c = 0; c < 4; c++) {
			for (int r = 0; r < 4; r++) {
				EXPECT_EQ(left.matrix[c][r], expected.matrix[c][r]) << v.iod << " " << c << "," << r;
			}
		}
	}
	vr->uninitialize();
	// The reference is dropped before the server is freed, as in the fixture's teardown.
	vr.unref();
	free_object(server);
}
