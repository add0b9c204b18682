// Bytes pick a bus effect and its parameters (raw float bits, so NaN, infinities, huge
// and negative values all come up), then eight blocks of audio from the rest. Every
// block must write every frame of the destination and nothing may crash.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "servers/audio/effects/audio_effect_amplify.h"
#include "servers/audio/effects/audio_effect_capture.h"
#include "servers/audio/effects/audio_effect_compressor.h"
#include "servers/audio/effects/audio_effect_distortion.h"
#include "servers/audio/effects/audio_effect_eq.h"
#include "servers/audio/effects/audio_effect_filter.h"
#include "servers/audio/effects/audio_effect_limiter.h"
#include "servers/audio/effects/audio_effect_panner.h"
#include "servers/audio/effects/audio_effect_stereo_enhance.h"
#include "servers/audio_server.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

class FuzzEffectsDriver : public AudioDriver {
	Mutex mutex;

public:
	const char *get_name() const override { return "Fuzz"; }
	Error init() override { return OK; }
	void start() override {}
	int get_mix_rate() const override { return 44100; }
	AudioServer::SpeakerMode get_speaker_mode() const override { return AudioServer::SPEAKER_MODE_STEREO; }
	void lock() override { mutex.lock(); }
	void unlock() override { mutex.unlock(); }
	void finish() override {}
};

FuzzEffectsDriver *driver = nullptr;
AudioServer *server = nullptr;

// A NaN with a payload no effect makes: a frame still holding it was not written.
const uint32_t UNWRITTEN = 0x7fa5a5a5u;

bool unwritten(float p_value) {
	uint32_t bits;
	memcpy(&bits, &p_value, sizeof(bits));
	return bits == UNWRITTEN;
}

struct Reader {
	const uint8_t *data;
	size_t size;
	size_t pos = 0;

	uint8_t byte() { return pos < size ? data[pos++] : 0; }
	float real() {
		uint32_t bits = 0;
		for (int i = 0; i < 4; i++) {
			bits = (bits << 8) | byte();
		}
		float value;
		memcpy(&value, &bits, sizeof(value));
		return value;
	}
};

Ref<AudioEffect> make_effect(Reader &r) {
	const uint8_t kind = r.byte() % 17;
	const float p0 = r.real(), p1 = r.real(), p2 = r.real(), p3 = r.real(), p4 = r.real();
	const int selector = int(int8_t(r.byte()));
	switch (kind) {
		case 0: {
			Ref<AudioEffectAmplify> e(new_object<AudioEffectAmplify>());
			e->set_volume_db(p0);
			return e;
		}
		case 1: {
			Ref<AudioEffectPanner> e(new_object<AudioEffectPanner>());
			e->set_pan(p0);
			return e;
		}
		case 2: {
			Ref<AudioEffectStereoEnhance> e(new_object<AudioEffectStereoEnhance>());
			e->set_pan_pullout(p0);
			e->set_time_pullout(p1);
			e->set_surround(p2);
			return e;
		}
		case 3: {
			Ref<AudioEffectDistortion> e(new_object<AudioEffectDistortion>());
			e->set_mode(AudioEffectDistortion::Mode(selector));
			e->set_pre_gain(p0);
			e->set_post_gain(p1);
			e->set_keep_hf_hz(p2);
			e->set_drive(p3);
			return e;
		}
		case 4: {
			Ref<AudioEffectLimiter> e(new_object<AudioEffectLimiter>());
			e->set_threshold_db(p0);
			e->set_ceiling_db(p1);
			e->set_soft_clip_db(p2);
			e->set_soft_clip_ratio(p3);
			return e;
		}
		case 5: {
			Ref<AudioEffectCapture> e(new_object<AudioEffectCapture>());
			e->set_buffer_length(p0);
			return e;
		}
		case 6: {
			Ref<AudioEffectCompressor> e(new_object<AudioEffectCompressor>());
			e->set_threshold(p0);
			e->set_ratio(p1);
			e->set_gain(p2);
			e->set_attack_us(p3);
			e->set_release_ms(p4);
			e->set_mix(r.real());
			e->set_sidechain(selector & 1 ? "Master" : "");
			return e;
		}
		case 7:
		case 8:
		case 9: {
			Ref<AudioEffectEQ> e;
			if (kind == 7) {
				e = Ref<AudioEffectEQ>(new_object<AudioEffectEQ6>());
			} else if (kind == 8) {
				e = Ref<AudioEffectEQ>(new_object<AudioEffectEQ10>());
			} else {
				e = Ref<AudioEffectEQ>(new_object<AudioEffectEQ21>());
			}
			for (int i = 0; i < e->get_band_count(); i++) {
				e->set_band_gain_db(i, i % 2 ? p0 : p1);
			}
			return e;
		}
		default: {
			Ref<AudioEffectFilter> e;
			switch (kind) {
				case 10: e = Ref<AudioEffectFilter>(new_object<AudioEffectFilter>()); break;
				case 11: e = Ref<AudioEffectFilter>(new_object<AudioEffectHighPassFilter>()); break;
				case 12: e = Ref<AudioEffectFilter>(new_object<AudioEffectBandPassFilter>()); break;
				case 13: e = Ref<AudioEffectFilter>(new_object<AudioEffectNotchFilter>()); break;
				case 14: e = Ref<AudioEffectFilter>(new_object<AudioEffectBandLimitFilter>()); break;
				case 15: e = Ref<AudioEffectFilter>(new_object<AudioEffectLowShelfFilter>()); break;
				default: e = Ref<AudioEffectFilter>(new_object<AudioEffectHighShelfFilter>()); break;
			}
			e->set_cutoff(p0);
			e->set_resonance(p1);
			e->set_gain(p2);
			e->set_db(AudioEffectFilter::FilterDB(selector));
			return e;
		}
	}
}

// What the setup made goes before the process ends, so that the leak check at exit sees
// only what an input left behind.
void release() {
	if (server) {
		server->finish();
		free_object(server);
		server = nullptr;
	}
	delete driver;
	driver = nullptr;
	ClassDB::cleanup_defaults();
	ClassDB::cleanup();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	ClassDB::class_exists("Object");
	atexit(release);
	ClassDB::register_class<Resource>();
	ClassDB::register_class<AudioServer>();
	driver = new FuzzEffectsDriver;
	driver->set_singleton();
	server = new_object<AudioServer>();
	server->init();
	// Every class record is made here, before any input.
	for (int kind = 0; kind < 17; kind++) {
		uint8_t pick = uint8_t(kind);
		Reader r{ &pick, 1 };
		Ref<AudioEffect> e = make_effect(r);
		Ref<AudioEffectInstance> ins = e->instance();
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const int frames = 1024;
	std::vector<AudioFrame> src(frames), dst(frames);
	{
		Reader r{ p_data, p_size };
		Ref<AudioEffect> effect = make_effect(r);
		Ref<AudioEffectInstance> ins = effect->instance();
		if (ins.is_null()) {
			return 0; // a capture whose length gives no ring
		}
		for (int block = 0; block < 8; block++) {
			for (int i = 0; i < frames; i++) {
				src[size_t(i)] = AudioFrame(r.real(), r.real());
				if (r.pos >= p_size) {
					r.pos = p_size > 40 ? 40 : p_size; // replay the audio part
				}
				if (unwritten(src[size_t(i)].l) || unwritten(src[size_t(i)].r)) {
					src[size_t(i)] = AudioFrame();
				}
				float mark;
				memcpy(&mark, &UNWRITTEN, sizeof(mark));
				dst[size_t(i)] = AudioFrame(mark, mark);
			}
			server->lock();
			ins->process(src.data(), dst.data(), frames);
			server->unlock();
			for (int i = 0; i < frames; i++) {
				FUZZ_CHECK(!unwritten(dst[size_t(i)].l) && !unwritten(dst[size_t(i)].r));
			}
		}
	}
	return 0;
}
