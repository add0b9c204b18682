// The mapping-line fixtures checked against SDL's own parser: every line SDL accepts is
// parsed whole by the input singleton, each of its pairs becoming a binding (or being one
// of the entries the engine skips on purpose), with nothing reported.

#ifdef ZARVO_HAS_SDL2

#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <string>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "main/input_default.h"
#include "tests/test_utils.h"

namespace {

// Between them the lines cover hats, paddles, inverted axes and half axes on either side of a
// pair. They end in a comma, which leaves an empty last field.
const char *const mapping_fixtures[] = {
	"030000005e0400008e02000014010000,X360 Controller,a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
	"dpup:h0.1,guide:b8,leftshoulder:b4,leftstick:b9,lefttrigger:a2,leftx:a0,lefty:a1,rightshoulder:b5,"
	"rightstick:b10,righttrigger:a5,rightx:a3,righty:a4,start:b7,x:b2,y:b3,platform:Linux,",
	"030000004c050000c405000011010000,PS4 Controller,a:b0,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
	"dpup:h0.1,guide:b10,leftshoulder:b4,leftstick:b11,lefttrigger:a2,leftx:a0,lefty:a1,rightshoulder:b5,"
	"rightstick:b12,righttrigger:a5,rightx:a3,righty:a4,start:b9,x:b3,y:b2,touchpad:b13,",
	"03000000de2800000112000001000000,Steam Pad,a:b0,b:b1,x:b2,y:b3,paddle1:b11,paddle2:b12,paddle3:b13,"
	"paddle4:b14,misc1:b15,leftx:a0,lefty:a1~,-rightx:-a3,+rightx:+a3,dpup:-a5,dpdown:+a5,",
	"0300000009120000072f000011010000,Half Axes,lefttrigger:+a2,righttrigger:-a2,leftx:a0~,+lefty:+a1,-lefty:-a1,"
	"dpleft:b14,dpright:b15,",
	"05000000d6200000e589000001000000,Minimal,a:b0,",
};

// Counts the pairs of a line without using the parser under test. It starts at the second comma,
// past the GUID and name, and ignores empty fields. The first fixture has 22 pairs, of which guide
// and platform are skipped, so 20 bindings are expected.
int count_pairs(const std::string &p_line, int *r_skipped) {
	int pairs = 0;
	*r_skipped = 0;
	size_t start = p_line.find(',');
	start = p_line.find(',', start + 1);
	while (start != std::string::npos) {
		size_t end = p_line.find(',', start + 1);
		const std::string field = p_line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
		if (!field.empty()) {
			pairs++;
			const std::string output = field.substr(0, field.find(':'));
			if (output == "platform" || output == "hint" || output == "guide") {
				(*r_skipped)++;
			}
		}
		start = end;
	}
	return pairs;
}

} // namespace

TEST(InputDefaultSdlCheck, LinesSdlAcceptsAreParsedWhole) {
	ClassDB::register_class<InputDefault>();
	// Set before SDL_Init so that SDL can start on a machine without a display.
	setenv("SDL_VIDEODRIVER", "dummy", 1);
	ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
	unsetenv("SDL_GAMECONTROLLERCONFIG");
	InputDefault *input = new_object<InputDefault>();
	int accepted = 0;
	for (const char *line : mapping_fixtures) {
		// SDL returns 1 for a new mapping and 0 for an updated one, so only a negative result
		// means the line was refused.
		if (SDL_GameControllerAddMapping(line) < 0) {
			continue;
		}
		accepted++;
		ReportCapture capture;
		input->parse_mapping(line);
		EXPECT_EQ(capture.count(), 0u) << line << (capture.count() ? "\n" + capture.last().condition : "");
		int skipped = 0;
		const int pairs = count_pairs(line, &skipped);
		const InputDefault::JoyMappingRecord record = input->get_joy_mapping(input->get_joy_mapping_count() - 1);
		EXPECT_EQ(record.bindings.size(), pairs - skipped) << line;
	}
	// Without this, a fixture SDL refuses would be passed over by the loop and the test would
	// check less than it seems to.
	EXPECT_EQ(accepted, int(sizeof(mapping_fixtures) / sizeof(mapping_fixtures[0])));
	free_object(input);
	SDL_Quit();
}

#endif // ZARVO_HAS_SDL2
