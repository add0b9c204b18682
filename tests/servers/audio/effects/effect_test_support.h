#ifndef ZARVO_EFFECT_TEST_SUPPORT_H
#define ZARVO_EFFECT_TEST_SUPPORT_H

// Effects run on a real bus: Master holds [capture A, effect, capture B] and a mix
// callback feeds it a signal given frame by frame. A sees exactly the input, B the
// effect's output.

#include <vector>

#include "servers/audio/effects/audio_effect_capture.h"
#include "tests/servers/audio/audio_test_support.h"

// Writes the next block of its signal into Master, silence once the signal ends.
struct SignalFeeder {
	AudioServer *server = nullptr;
	std::vector<AudioFrame> signal;
	size_t position = 0;
	int bus = 0;

	static void mix(void *p_userdata) {
		SignalFeeder *self = static_cast<SignalFeeder *>(p_userdata);
		AudioFrame *buf = self->server->thread_get_channel_mix_buffer(self->bus, 0);
		for (uint32_t i = 0; i < self->server->get_mix_buffer_size(); i++) {
			if (self->position < self->signal.size()) {
				buf[i] += self->signal[self->position];
			}
			self->position++;
		}
	}
};

class AudioEffectChainFixture : public AudioServerFixture {
protected:
	SignalFeeder feeder;
	Ref<AudioEffectCapture> capture_in;
	Ref<AudioEffectCapture> capture_out;

	void SetUp() override {
		AudioServerFixture::SetUp();
		feeder.server = server;
		server->add_mix_callback(&SignalFeeder::mix, &feeder);
	}

	void TearDown() override {
		server->remove_mix_callback(&SignalFeeder::mix, &feeder);
		AudioServerFixture::TearDown();
	}

	// Puts p_effect between the two captures on bus p_bus, which the feeder then feeds.
	void chain(const Ref<AudioEffect> &p_effect, int p_bus = 0) {
		feeder.bus = p_bus;
		capture_in.create_new();
		capture_out.create_new();
		capture_in->set_buffer_length(1.0f);
		capture_out->set_buffer_length(1.0f);
		server->add_bus_effect(p_bus, capture_in);
		server->add_bus_effect(p_bus, p_effect);
		server->add_bus_effect(p_bus, capture_out);
	}

	// Feeds p_signal through the chain, whole blocks, and returns what came out; the input
	// capture must equal the signal.
	std::vector<AudioFrame> run(const std::vector<AudioFrame> &p_signal) {
		feeder.signal = p_signal;
		feeder.position = 0;
		checked_in = 0;
		const int blocks = int((p_signal.size() + 1023) / 1024);
		std::vector<AudioFrame> out;
		for (int b = 0; b < blocks; b++) {
			driver.run_steps(1);
			append(capture_in, nullptr);
			append(capture_out, &out);
		}
		out.resize(p_signal.size());
		return out;
	}

	// A constant frame for p_frames frames.
	static std::vector<AudioFrame> constant(float p_l, float p_r, size_t p_frames) {
		return std::vector<AudioFrame>(p_frames, AudioFrame(p_l, p_r));
	}

private:
	size_t checked_in = 0;

	void append(const Ref<AudioEffectCapture> &p_capture, std::vector<AudioFrame> *r_out) {
		const int n = p_capture->get_frames_available();
		PoolVector2Array got = p_capture->get_buffer(n);
		for (int i = 0; i < got.size(); i++) {
			const AudioFrame f(got[i].x, got[i].y);
			if (r_out) {
				r_out->push_back(f);
			} else {
				const AudioFrame expected = checked_in < feeder.signal.size() ? feeder.signal[checked_in] : AudioFrame();
				EXPECT_TRUE(f == expected) << "input frame " << checked_in;
				checked_in++;
			}
		}
	}
};

#endif // ZARVO_EFFECT_TEST_SUPPORT_H
