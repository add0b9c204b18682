// NoiseTexture: the first generation on the main thread, later ones on one worker, change
// bursts coalesced, the seamless and normal-map images, flags, noise connections and
// destruction while a worker runs.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "modules/opensimplex/noise_texture.h"
#include "tests/servers/visual_server_test_fixture.h"
#include "tests/test_utils.h"

namespace {

class NoiseTextureWatcher : public Object {
	ZARVO_CLASS(NoiseTextureWatcher, Object);

public:
	int changed = 0;
	void on_changed() { changed++; }

protected:
	static void register_methods() { ClassDB::bind_method("on_changed", &NoiseTextureWatcher::on_changed); }
};

class NoiseTextureTest : public DummyVisualServerFixture {
protected:
	MessageQueue *queue = nullptr;
	NoiseTextureWatcher *watcher = nullptr;

	static void SetUpTestSuite() {
		register_classes();
		ClassDB::register_class<OpenSimplexNoise>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<NoiseTexture>();
		ClassDB::register_class<NoiseTextureWatcher>();
	}

	void SetUp() override {
		DummyVisualServerFixture::SetUp();
		queue = new MessageQueue;
		watcher = new_object<NoiseTextureWatcher>();
	}
	void TearDown() override {
		queue->flush();
		free_object(watcher);
		delete queue;
		DummyVisualServerFixture::TearDown();
	}

	Ref<NoiseTexture> texture() {
		Ref<NoiseTexture> t;
		t.create_new();
		t->connect("changed", watcher, "on_changed");
		return t;
	}

	static Ref<OpenSimplexNoise> noise(int p_seed = 0) {
		Ref<OpenSimplexNoise> n;
		n.create_new();
		n->set_seed(p_seed);
		return n;
	}

	// Flushes until no worker is left to collect.
	void settle(const Ref<NoiseTexture> &p_texture) {
		queue->flush();
		while (p_texture->is_generating()) {
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
			queue->flush();
		}
	}

	static std::vector<uint8_t> bytes(const Ref<Image> &p_image) {
		const PoolVector<uint8_t> data = p_image->get_data();
		PoolVector<uint8_t>::Read r = data.read();
		return std::vector<uint8_t>(r.ptr(), r.ptr() + data.size());
	}
};

} // namespace

TEST_F(NoiseTextureTest, WithoutNoiseTheFirstUpdateGivesNoImage) {
	Ref<NoiseTexture> t = texture();
	EXPECT_EQ(t->get_width(), 512);
	EXPECT_EQ(t->get_height(), 512);
	EXPECT_EQ(t->get_flags(), 7u);
	EXPECT_FALSE(t->has_alpha());
	queue->flush();
	EXPECT_EQ(watcher->changed, 1);
	EXPECT_TRUE(t->get_data().is_null());
	EXPECT_FALSE(t->is_generating());
}

// Properties set before the first flush (as a loaded texture has them) give one image,
// made on the main thread from those values; a burst of changes later gives one more.
TEST_F(NoiseTextureTest, FirstImageInlineThenOneWorkerPerBurst) {
	Ref<NoiseTexture> t = texture();
	Ref<OpenSimplexNoise> n = noise(5);
	t->set_width(24);
	t->set_height(8);
	t->set_noise(n);
	queue->flush();
	EXPECT_FALSE(t->is_generating());
	EXPECT_EQ(watcher->changed, 1);
	ASSERT_TRUE(t->get_data().is_valid());
	EXPECT_EQ(t->get_data()->get_width(), 24);
	EXPECT_EQ(t->get_data()->get_format(), Image::FORMAT_L8);
	EXPECT_EQ(bytes(t->get_data()), bytes(n->get_image(24, 8)));

	// Width, height and seamless in one frame: one regeneration, on the worker.
	t->set_width(16);
	t->set_height(4);
	t->set_seamless(true);
	// The changes alone make nothing: the image is made once the frame's calls run.
	EXPECT_EQ(watcher->changed, 1);
	EXPECT_EQ(t->get_data()->get_width(), 24);
	// The worker may be done within the same flush that starts it (its result is a queued
	// call too), so whether it still runs afterwards is not asked.
	settle(t);
	EXPECT_EQ(watcher->changed, 2);
	EXPECT_EQ(bytes(t->get_data()), bytes(n->get_seamless_image(16)));

	// The strength alone changes nothing until the image is a normal map.
	t->set_bump_strength(2.0f);
	queue->flush();
	EXPECT_FALSE(t->is_generating());
	settle(t);
	EXPECT_EQ(watcher->changed, 2);
	t->set_as_normalmap(true);
	settle(t);
	EXPECT_EQ(watcher->changed, 3);
	EXPECT_EQ(t->get_data()->get_format(), Image::FORMAT_RGBA8);
	Ref<Image> expected = n->get_seamless_image(16);
	expected->bumpmap_to_normalmap(2.0f);
	EXPECT_EQ(bytes(t->get_data()), bytes(expected));
}

// Seeds changed while a worker runs owe exactly one more generation, made from the last
// seed; the worker never sees the seeds in between.
TEST_F(NoiseTextureTest, ChangesDuringAWorkerOweOneMoreFromTheLastState) {
	Ref<NoiseTexture> t = texture();
	Ref<OpenSimplexNoise> n = noise(0);
	// Large enough that the worker is still at it when the next changes come, even on a
	// loaded machine.
	const int size = 512;
	t->set_width(size);
	t->set_height(size);
	t->set_noise(n);
	queue->flush();
	n->set_seed(1);
	queue->flush();
	ASSERT_TRUE(t->is_generating());
	n->set_seed(2);
	n->set_seed(3);
	n->set_seed(4);
	settle(t);
	EXPECT_EQ(watcher->changed, 3); // the first image, the worker's, the one owed
	EXPECT_EQ(bytes(t->get_data()), bytes(noise(4)->get_image(size, size)));

	// Letting go of the noise: the next worker brings back no image, and is still collected.
	t->set_noise(Ref<OpenSimplexNoise>());
	settle(t);
	EXPECT_EQ(watcher->changed, 4);
	EXPECT_TRUE(t->get_data().is_null());
	// The old resource no longer reaches the texture.
	n->set_seed(9);
	queue->flush();
	EXPECT_FALSE(t->is_generating());
	t->set_noise(n);
	settle(t);
	EXPECT_EQ(watcher->changed, 5);
	t->set_noise(n);
	queue->flush();
	EXPECT_FALSE(t->is_generating());
}

// A seamless image is width x width: the server texture is sized as the image it is
// given, while get_height keeps the height property.
TEST_F(NoiseTextureTest, SeamlessImagesAreSquareAtTheServerToo) {
	Ref<NoiseTexture> t = texture();
	t->set_noise(noise());
	t->set_width(256);
	t->set_height(64);
	t->set_seamless(true);
	queue->flush();
	ASSERT_TRUE(t->get_data().is_valid());
	EXPECT_EQ(t->get_data()->get_width(), 256);
	EXPECT_EQ(t->get_data()->get_height(), 256);
	EXPECT_EQ(t->get_height(), 64);
	// The headless server keeps no allocation sizes of its own; what it was handed is the
	// square image.
	const Ref<Image> at_server = vs->texture_get_data(t->get_rid());
	ASSERT_TRUE(at_server.is_valid());
	EXPECT_EQ(at_server->get_width(), 256);
	EXPECT_EQ(at_server->get_height(), 256);

	t->set_flags(Texture::FLAG_FILTER);
	EXPECT_EQ(vs->texture_get_flags(t->get_rid()), uint32_t(Texture::FLAG_FILTER));
	queue->flush();
	EXPECT_FALSE(t->is_generating());
}

// Destroying a texture while its worker runs joins the worker; the _thread_done it queued
// finds no object and is skipped.
TEST_F(NoiseTextureTest, DestructionJoinsARunningWorker) {
	{
		Ref<NoiseTexture> t = texture();
		t->set_noise(noise());
		t->set_width(256);
		t->set_height(256);
		queue->flush();
		t->set_width(300);
		queue->flush();
		ASSERT_TRUE(t->is_generating());
	}
	queue->flush();
	EXPECT_EQ(watcher->changed, 1);
}

TEST_F(NoiseTextureTest, BumpStrengthIsHiddenUnlessANormalMap) {
	Ref<NoiseTexture> t = texture();
	auto usage = [&]() {
		List<PropertyInfo> list;
		t->get_property_list(&list);
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			if (e->get().name == "bump_strength") {
				return e->get().usage;
			}
		}
		return uint32_t(0);
	};
	EXPECT_EQ(usage(), 0x100005u);
	t->set_as_normalmap(true);
	EXPECT_EQ(usage(), uint32_t(PROPERTY_USAGE_DEFAULT));
}
