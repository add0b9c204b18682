// The counted data block of the compressed streams: copies share one allocation of the
// server, which goes back to it with the last holder, whichever that is.
#include <gtest/gtest.h>

#include <cstring>

#include "servers/audio/audio_data_block.h"
#include "tests/servers/audio/audio_test_support.h"
#include "tests/test_utils.h"

namespace {

const ::testing::Environment *const data_block_classes = ::testing::AddGlobalTestEnvironment(new AudioTestClasses);

class AudioDataBlockTest : public AudioServerFixture {};

TEST_F(AudioDataBlockTest, CopiesShareOneBlockUntilTheLastLetsGo) {
	const uint8_t bytes[5] = { 1, 2, 3, 4, 5 };
	ReportCapture capture;
	AudioDataBlock a = AudioDataBlock::copy_of(bytes, 5);
	ASSERT_FALSE(a.is_null());
	EXPECT_EQ(a.size(), 5u);
	EXPECT_EQ(memcmp(a.ptr(), bytes, 5), 0);
	EXPECT_NE(a.ptr(), bytes);
	EXPECT_EQ(a.holders(), 1u);
	const void *block = a.ptr();
	{
		AudioDataBlock b = a;
		AudioDataBlock c;
		EXPECT_TRUE(c == nullptr);
		c = b;
		c = c; // itself: nothing changes
		EXPECT_EQ(a.holders(), 3u);
		EXPECT_EQ(c.ptr(), block);
		a.unref();
		EXPECT_TRUE(a == nullptr);
		EXPECT_EQ(a.size(), 0u);
		EXPECT_EQ(b.holders(), 2u);
		b = AudioDataBlock::copy_of(bytes, 2);
		EXPECT_EQ(c.holders(), 1u);
		EXPECT_EQ(c.ptr(), block);
		EXPECT_EQ(c.ptr()[4], 5);
	}
	// Each block went back exactly once: a second free would have been reported.
	EXPECT_EQ(capture.count(), 0u);
	// And the server no longer knows the first.
	server->audio_data_free(const_cast<void *>(block));
	EXPECT_EQ(capture.count(), 1u);
}

} // namespace
